#include "IdeMain.h"

#include <QApplication>

#include "frmMain.h"

int RunIde(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("kestrel");
  QApplication::setApplicationDisplayName("Kestrel");
  TfrmMain main;
  main.show();
  return app.exec();
}
