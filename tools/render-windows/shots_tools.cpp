// Shots of the tool windows.
#include <QLineEdit>
#include <QTest>

#include "DlgGotoLn.h"
#include "aboutfrm.h"
#include "EEDump.h"
#include "RenderRegistry.h"
#include "frmAscii.h"
#include "frmConvertor.h"
#include "frmProcList.h"
#include "frmStatistics.h"
#include "UlbRecords.h"
#include "unULBFile.h"
#include <QTabWidget>
#include "seg7display.h"

KESTREL_SHOT("frmConvertor") {
  auto* w = new TfrmConvertor;
  // Shown before the focus and key calls, since a hidden widget can't take the keyboard focus.
  w->show();
  QLineEdit* f = w->Box(4);
  f->setFocus();
  // With the old content selected, the typed keys replace it instead of adding to it. Key events
  // also raise textEdited, which setText does not.
  f->selectAll();
  QTest::keyClicks(f, "-1.5");
  return w;
}

KESTREL_SHOT("frmAscii") { return new TfrmAscii; }

KESTREL_SHOT("OK7seg") {
  auto* w = new TOK7seg;
  w->show();
  // Real clicks run the widget's own mouse handling for these five segments, so the picture shows
  // what a user would get.
  for (int bit : {0, 1, 2, 3, 6}) QTest::mouseClick(w->Segment(bit), Qt::LeftButton);
  return w;
}

KESTREL_SHOT("frmGotoLine") { return new TfrmGotoLine; }

KESTREL_SHOT("Form_EEPROM") {
  auto* w = new TForm_EEPROM;
  w->SetEedFile((ShotContext().scratch + "/shot.eed").toStdString());
  return w;
}

KESTREL_SHOT("frmProcsList") {
  auto* w = new TfrmProcsList;
  // The callback is empty, so choosing a routine in this shot leads nowhere.
  w->SetElements({{"Init", 3}, {"ReadSensor", 18}, {"MyInit", 40}, {"Main", 77}}, w, [](int) {});
  return w;
}

// Both statistics shots draw the same window; the second shows another page of it.
static TfrmStatistics* MakeStatisticsShot() {
  // The window reads its data from a file, so a small one is built and saved in the scratch folder
  // before SetDbgFile is given its path.
  const std::string path = (ShotContext().scratch + "/shot.dbg").toStdString();
  TULBFile f;
  int addr = 0;
  for (const char* name : {"Main", "InitPorts", "ReadAdc", "Delay_ms"}) {
    UlbRoutineStart(*f.Add(MakeUlbRoutineStart(name))).SetAddress(addr);
    // The size grows with the address reached so far: from 0, 4, 9 and 16 the four routines get 4,
    // 5, 7 and 9 instructions, which leaves addr at 25 for the memory summary.
    const int count = 4 + addr / 3;
    for (int i = 0; i < count; ++i) {
      const UlbInstruction r(*f.Add(MakeUlbInstruction(0, "R16")));
      // The address runs on across routines, so they lie one after another without gaps.
      r.SetAddress(addr++);
      r.SetWord("E000");
    }
    f.Add(MakeUlbRoutineEnd(name));
  }
  f.Add(MakeUlbMemorySummary(0x80, 0x45F, addr, 4096));
  f.Add(MakeUlbSourceFile("main.pas"));
  f.SaveToFile(path);
  auto* w = new TfrmStatistics;
  w->SetDbgFile(path);
  w->SetDeviceName("ATmega8");
  return w;
}

KESTREL_SHOT("frmStatistics") { return MakeStatisticsShot(); }

// The shot list is only complete after every file has registered its shots, so a shot
// never finds another by its place in that list.
KESTREL_SHOT("frmStatistics-places") {
  auto* w = MakeStatisticsShot();
  // Page indexes start at 0, so this is the third page.
  w->Pages()->setCurrentIndex(2);
  return w;
}

KESTREL_SHOT("AboutF") { return new TAboutF; }

#include <QPlainTextEdit>

#include "frmMain.h"
#include "frmRecursiveBuild.h"
#include "unSFR.h"

KESTREL_SHOT("frmRecursiveBuild") {
  static TStartOptions start;
  // Both options must be off before the main window below is built from them.
  start.ShowSplash = false;
  start.JoinExtensions = false;
  // Built on the first call and kept for the rest of the run, because the build window works with
  // it by reference.
  static TfrmMain* main = new TfrmMain(start);
  auto* w = new TfrmRecursiveBuild(*main);
  w->Edit2()->setText("/home/user/projects/");
  w->Memo1()->setPlainText("Searching for files...\nProcessing...\nCompiling /home/user/projects/blink/blink.app...\n"
                           "Success: /home/user/projects/blink/blink.app\n");
  return w;
}

KESTREL_SHOT("frmSFR") { return new TfrmSFR; }
KESTREL_SHOT("frmTime") { return new TfrmTime; }

#include "frmTerminal.h"

KESTREL_SHOT("frmTerminal") {
  auto* w = new TfrmTerminal;
  // The memo is filled by hand, so the sample traffic needs no device.
  w->RcvMemo->setPlainText("Connected to /dev/ttyUSB0\nSent: 65 (as number)\nReceived: 0x0D 0x41 ");
  return w;
}
