// Shots of the debug windows over a simulator with some memory, registers and history.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTreeView>
#include <QtTest>

#include "ComposeMain.h"
#include "DebugCommands.h"
#include "RenderRegistry.h"
#include "unIntermObj.h"
#include "unAVRSimulator.h"
#include "unEditRegisters.h"
#include "OptionsStore.h"
#include "frmMain.h"
#include "unHistory.h"
#include "unViewBreakPoints.h"
#include "unWatchClock.h"
#include "unWatchRAM.h"
#include "unEditWatch.h"
#include "unWatchValues.h"

namespace {

// Builds debug windows over prepared data, so that their pictures need no debugging session. Most
// shots here share this one simulator, filled on the first call and returned as it stands on later
// ones, so a change made by one shot shows in those drawn after it. The array shot has a simulator
// of its own, and the main window shot goes the long way: it builds a project and steps through
// it. The makers only set windows up; the tool that calls them grabs and deletes what they return.
TAVRSimulator& ShotSimulator() {
  static TAVRSimulator sim;
  static bool ready = false;
  if (!ready) {
    ready = true;
    const char text[] = "Hello, kestrel!";
    // The text has 15 characters, so the sixteenth byte copied is its terminating zero.
    for (int i = 0; i < 16; ++i) sim.Data[size_t(0x100 + i)] = uint8_t(text[i]);
    for (int r = 0; r < 32; ++r) sim.Data[size_t(r)] = uint8_t(r * 7);
    sim.Data[ADDR_SREG] = 0x83;
    sim.Changed[24] = 2;
    sim.CycleCount = 16001;
    sim.PC = 0x2A;
    auto add = [&](const char* name, const char* decorated, int address, int size, int rep) {
      auto w = std::make_unique<TWatchClass>();
      w->Name = name;
      w->DecoratedName = decorated;
      w->Address = w->DisplayAddress = address;
      w->Size = uint8_t(size);
      // Sizes 1, 2 and 4 give classes 0, 1 and 2: 1 / 2 is 0, 2 / 2 is 1, and 4 / 2 is over 1 and
      // so is held at 2.
      w->SizeClass = uint8_t(size / 2 > 1 ? 2 : size / 2);
      w->Representation = uint8_t(rep);
      sim.Variables().Add(decorated, std::move(w));
    };
    add("greeting", "main_global_greeting", 0x100, 1, 4);
    // The addresses from 0x10 to 0x18 lie in the register file, which AVR maps to the bottom of
    // data memory: counter is R16 and R17, total R20 to R23, and flags R24, the register the small
    // program below works on.
    add("counter", "main_global_counter", 0x10, 2, 0);
    add("flags", "main_global_flags", 0x18, 1, 2);
    add("total", "main_global_total", 0x14, 4, 1);
    sim.Changed[0x10] = 1;
    // Execution history: a few steps of a tiny program.
    std::vector<TProgramRecord> recs;
    // The three tables go together by index, which is also the program address: entry 1 is word
    // 0xE28A with the operands r24 and 42. A row added to one needs its partner in the others and
    // a new loop bound.
    const uint16_t words[] = {0xC000, 0xE28A, 0x9583, 0x0000, 0x9601, 0xCFFF};
    const int numbers[] = {29, 69, 18, 134, 3, 29};
    const char* ops[][2] = {{"L1", ""}, {"r24", "42"}, {"r24", ""}, {"", ""}, {"r24", "1"}, {"L2", ""}};
    for (int a = 0; a < 6; ++a) {
      TProgramRecord r;
      r.Kind = 210;
      r.Number = numbers[a];
      r.Address = a;
      r.Line = a + 1;
      r.FileIndex = 0;
      r.Word1 = words[a];
      r.OpcodeValid = true;
      r.Op1 = ops[a][0];
      r.Op2 = ops[a][1];
      recs.push_back(r);
    }
    sim.LoadProgram(recs, {"main.apas"});
    sim.SetHistoryEnabled(true);
    // History is switched on before the steps so that they are recorded. Five steps from address 0
    // run words 0 to 4 and stop short of the last one, CFFF, which jumps to itself. The PC then
    // goes back to the value meant for the pictures.
    sim.PC = 0;
    for (int i = 0; i < 5; ++i) sim.Step();
    sim.PC = 0x2A;
    const char text2[] = "Hello, kestrel!";
    // Written again after the load and the steps, so that the picture shows this text whatever
    // they did to memory.
    for (int i = 0; i < 16; ++i) sim.Data[size_t(0x100 + i)] = uint8_t(text2[i]);
    // Low byte first: 0xE8 and 0x03 make 0x03E8, so counter reads 1000.
    sim.Data[0x10] = 0xE8;
    sim.Data[0x11] = 0x03;
    // A row of control codes: the widest ASCII text the grid shows.
    for (int i = 0; i < 16; ++i) sim.Data[size_t(0x40 + i)] = uint8_t(i + 1);
  }
  return sim;
}

}  // namespace

KESTREL_SHOT("frmWatchRAM") {
  auto* w = new TfrmWatchRAM;
  w->SetSimulator(&ShotSimulator());
  w->resize(1320, 360);
  return w;
}

KESTREL_SHOT("frmEditRegisters") {
  auto* w = new TfrmEditRegisters;
  w->SetSimulator(&ShotSimulator());
  w->UpdateRegisters();
  return w;
}

KESTREL_SHOT("frmWatchClock") {
  auto* w = new TfrmWatchClock;
  w->SetSimulator(&ShotSimulator());
  // With no main window here to answer, these callbacks report a debugging session at 16 MHz. They
  // are set before UpdateCounters, which fills the window.
  w->Debugging = [] { return true; };
  w->ClockMHz = [] { return 16.0; };
  w->UpdateCounters();
  return w;
}

KESTREL_SHOT("frmHistory") {
  auto* w = new TfrmHistory;
  w->SetSimulator(&ShotSimulator());
  return w;
}

// In the shipped dark scheme, as the options hand it over.
KESTREL_SHOT("frmHistory-vessa") {
  // Static because the window is given the scheme's address and is drawn after this body has
  // returned.
  static TOptionsStore store;
  static TSchemeHighlighters scheme;
  store.SetFolders(std::string(KESTREL_SOURCE_DIR) + "/ide/shipped/", ShotContext().scratch.toStdString());
  store.Options.ColorScheme = "vessa";
  scheme.Load(store);
  auto* w = new TfrmHistory(nullptr, &scheme);
  w->SetSimulator(&ShotSimulator());
  return w;
}

namespace {

TfrmWatchValues* WatchWindowShot() {
  auto* w = new TfrmWatchValues;
  TAVRSimulator& sim = ShotSimulator();
  w->SetSimulator(&sim);
  w->SetClock(16.0);
  w->SetVariables(&sim.Variables());
  w->AddAll();
  // The tool bar holds the main window's debug commands, as when the debug windows join it.
  static TfrmMain* main = new TfrmMain;
  // An empty name puts a null action in the list at that place. The main window is never shown
  // here; it is kept for the whole run because the bar borrows its actions, and both shots of this
  // window use them.
  QList<QAction*> bar;
  for (const char* n : {"actStartDebugger", "actPauseDebugger", "actStopDebugger", "", "actStepOver", "actStepOut",
                        "actRunToCursor", "actStepInto"})
    bar << (*n ? main->Action(n) : nullptr);
  w->SetToolbarActions(bar);
  return w;
}

}  // namespace

KESTREL_SHOT("frmWatchValues") { return WatchWindowShot(); }

// A click on a watch: selected, its value editor open, the focus with the tree (Remove on).
KESTREL_SHOT("frmWatchValues-clicked") {
  TfrmWatchValues* w = WatchWindowShot();
  // The click needs real geometry, so the window is shown here already rather than left to the
  // tool. The results of both waits are ignored: without a window manager to activate it, the shot
  // goes on after a second.
  w->show();
  (void)QTest::qWaitForWindowExposed(w);
  w->activateWindow();
  (void)QTest::qWaitForWindowActive(w, 1000);
  // Row 1 is the second watch. Its rectangle is in viewport coordinates, which is why the click
  // goes to the viewport and not to the tree.
  const QRect row = w->Tree()->visualRect(w->TreeModel()->index(1, 0));
  QTest::mouseClick(w->Tree()->viewport(), Qt::LeftButton, {}, row.center());
  return w;
}

KESTREL_SHOT("frmEditWatch") {
  auto* w = new TfrmEditWatch;
  TAVRSimulator& sim = ShotSimulator();
  // Index 3 is total, the fourth watch added. It has representation 2 only while the editor opens
  // on it, then gets its own 1 back, because the watch list shots show the same object.
  TWatchClass* total = sim.Variables().Objects(3);
  total->Representation = 2;
  w->Open(total, sim);
  total->Representation = 1;
  return w;
}

KESTREL_SHOT("frmViewBreakPoints") {
  auto* w = new TfrmViewBreakPoints;
  w->AddBreakpoint(12, "main.apas");
  w->AddBreakpoint(40, "lcd.apas");
  return w;
}

// An array of bytes, expanded, with the read-only value editor open on it.
KESTREL_SHOT("frmWatchValues-array") {
  static TAVRSimulator sim;
  static std::vector<std::unique_ptr<TIntermObj>> types;
  static bool ready = false;
  if (!ready) {
    ready = true;
    // The vector owns the types, and the watch holds a plain pointer to one, so they are static
    // like the simulator. Growing the vector moves the unique_ptrs but not the objects, so vals
    // stays valid when the element type is added.
    auto type = [](int code, int size, const char* name) {
      types.push_back(std::make_unique<TIntermObj>());
      types.back()->TypeCode = code;
      types.back()->Size = size;
      types.back()->DisplayName = name;
      return types.back().get();
    };
    TIntermObj* vals = type(otArray, 4, "samples");
    vals->Dimensions = {4};
    vals->Child = type(otByte, 1, "");
    auto w = std::make_unique<TWatchClass>();
    w->Name = "samples";
    w->DecoratedName = "main_global_samples";
    w->Address = w->DisplayAddress = 0x60;
    w->Size = 4;
    w->SizeClass = 2;
    w->TypeInfo = vals;
    // Copied out first, since w is given away in the same call that needs the key.
    const std::string key = w->DecoratedName;
    sim.Variables().Add(key, std::move(w));
    for (int i = 0; i < 4; ++i) sim.Data[size_t(0x60 + i)] = uint8_t(0x10 * (i + 1));
  }
  auto* w = new TfrmWatchValues;
  w->SetSimulator(&sim);
  w->SetClock(16.0);
  w->SetVariables(&sim.Variables());
  w->AddAll();
  w->show();
  w->Tree()->setCurrentIndex(w->TreeModel()->index(0, 0));
  return w;
}

// The main window as kestrel-ide composes it, debugging the blink sample two steps in, with
// every debug window shown in its dock.
KESTREL_SHOT("frmMain-debugging") {
  TStartOptions start;
  start.ExeDir = ShotContext().sourceDir.toStdString() + "/";
  start.ShowSplash = false;
  TfrmMain* w = ComposeMainWindow(start).release();
  w->resize(1400, 980);
  w->StartUp();
  // The build works on copies in the scratch folder, so what it writes beside the project stays
  // out of the source tree.
  for (const char* f : {"blink.app", "blink.apas"})
    QFile::copy(ShotContext().sourceDir + "/examples/blink/" + f, ShotContext().scratch + "/" + f);
  w->Projects().OpenProject(ShotContext().scratch + "/blink.app");
  w->Build();
  w->Debug().StartDebugger();
  w->Debug().StepOver();
  w->Debug().StepOver();
  w->UpdateActions();
  w->Action("actAddAll")->trigger();
  // Every debug window the list has, in its order.
  if (TDebugCommands* debug = DebugCommandsOf(*w))
    for (IDebugView* v : debug->Views())
      if (QAction* a = w->Action(v->Command().Action); a && !a->isChecked()) a->trigger();
  w->UpdateActions();
  // The code explorer's tree comes from a parse in the background.
  QElapsedTimer parse;
  parse.start();
  while (parse.elapsed() < 1500) QApplication::processEvents(QEventLoop::AllEvents, 50);
  return w;
}
