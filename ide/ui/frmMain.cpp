#include "frmMain.h"

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName("frmMain");
  setWindowTitle("Kestrel");
  resize(1000, 700);
}

TfrmMain::~TfrmMain() = default;
