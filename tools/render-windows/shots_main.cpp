// Shots of the main window.
#include "RenderRegistry.h"
#include "frmMain.h"

KESTREL_SHOT("frmMain-empty") {
  auto* w = new TfrmMain;
  w->resize(1000, 700);
  return w;
}
