#include "IdeMain.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>
#include <cstdio>

#include "SingleInstance.h"
#include "IdeShell.h"

namespace {
// How long a later start waits for the running instance at each step of the hand-over.
constexpr int kHandOverWaitMs = 5000;
}  // namespace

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
  switch (HandOver(name, files, kHandOverWaitMs)) {
    case HandOverResult::Acknowledged: return 0;
    case HandOverResult::NotAcknowledged:
      // A stopped instance still holds its socket, and a busy one may take the files late:
      // a window of our own could then open them a second time. So nothing opens here.
      std::fprintf(stderr,
                   "kestrel: the running kestrel did not confirm within %d seconds that it took the files (it may "
                   "be stopped or busy); this start opens nothing.\n",
                   kHandOverWaitMs / 1000);
      for (const QString& f : files) std::fprintf(stderr, "  not opened here: %s\n", f.toLocal8Bit().constData());
      return 1;
    case HandOverResult::ForeignServer:
      std::fprintf(stderr, "kestrel: %s belongs to another user; this start stays on its own.\n",
                   name.toLocal8Bit().constData());
      break;
    case HandOverResult::NoInstance: break;
  }
  TStartOptions start;
  start.Files = files;
  start.InstanceName = name;
  const std::unique_ptr<QWidget> main = compose(start);
  return app.exec();
}
