// Shots of the tool windows.
#include <QLineEdit>
#include <QTest>

#include "DlgGotoLn.h"
#include "EEDump.h"
#include "RenderRegistry.h"
#include "frmAscii.h"
#include "frmConvertor.h"
#include "seg7display.h"

KESTREL_SHOT("frmConvertor") {
  auto* w = new TfrmConvertor;
  w->show();
  QLineEdit* f = w->Box(4);
  f->setFocus();
  f->selectAll();
  QTest::keyClicks(f, "-1.5");
  return w;
}

KESTREL_SHOT("frmAscii") { return new TfrmAscii; }

KESTREL_SHOT("OK7seg") {
  auto* w = new TOK7seg;
  w->show();
  for (int bit : {0, 1, 2, 3, 6}) QTest::mouseClick(w->Segment(bit), Qt::LeftButton);
  return w;
}

KESTREL_SHOT("frmGotoLine") { return new TfrmGotoLine; }

KESTREL_SHOT("Form_EEPROM") {
  auto* w = new TForm_EEPROM;
  w->SetEedFile((ShotContext().scratch + "/shot.eed").toStdString());
  return w;
}
