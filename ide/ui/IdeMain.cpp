#include "IdeMain.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>
#include <cstdio>

#include "SingleInstance.h"
#include "IdeShell.h"

int RunIde(int argc, char** argv, const MainWindowComposer& compose) {
  // Without a display the windows cannot open: say so instead of aborting in Qt.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::fprintf(stderr,
                 "kestrel: no display to open the windows on; \"kestrel --build PROJECT.app\" builds without one.\n");
    return 2;
  }
  QApplication app(argc, argv);
  // No display name: on X, Qt appends it to every window title it passes on, and the titles
  // are the windows' own.
  QApplication::setApplicationName("kestrel");
  QStringList files;
  for (int i = 1; i < argc; ++i) files << QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath();
  // A second start hands its files to the running one and ends.
  const QString name = qEnvironmentVariableIsSet("KESTREL_INSTANCE") ? qEnvironmentVariable("KESTREL_INSTANCE")
                                                                    : DefaultInstanceName();
  if (SendToRunningInstance(name, files, 1000)) return 0;
  TStartOptions start;
  start.Files = files;
  start.InstanceName = name;
  const std::unique_ptr<QWidget> main = compose(start);
  return app.exec();
}
