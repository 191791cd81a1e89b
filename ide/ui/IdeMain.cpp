#include "IdeMain.h"

#include <QApplication>
#include <cstdio>

#include "frmMain.h"

int RunIde(int argc, char** argv) {
  // Without a display the windows cannot open: say so instead of aborting in Qt.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::fprintf(stderr,
                 "kestrel: no display to open the windows on; \"kestrel --build PROJECT.app\" builds without one.\n");
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("kestrel");
  QApplication::setApplicationDisplayName("Kestrel");
  TfrmMain main;
  main.show();
  return app.exec();
}
