// The main window's debug commands over small hand-made programs and the built sample:
// starting, stepping and running in slices, pausing, breakpoints, the execution point, the
// debug windows refreshed after each operation, the watch list and its file.
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <functional>
#include <string>
#include <vector>

#include "shell_fixture.h"
#include "AvrInstructionTable.h"
#include "ActionIcons.h"
#include "DebugCommands.h"
#include "IniFile.h"
#include "NumberText.h"
#include "WatchFormat.h"
#include "UlbRecords.h"
#include "unAVRSimulator.h"
#include "unEditRegisters.h"
#include "unEditWatch.h"
#include "unULBFile.h"
#include "unViewBreakPoints.h"
#include "unWatchRAM.h"
#include "unWatchValues.h"

using namespace shell_fixture;

namespace {

struct Ins {
  int number;
  int line;
  uint16_t word;
  int second = -1;  // the second word of a two-word instruction
  int file = 0;     // index into the program's source files
};

struct Var {
  const char* name;
  const char* decorated;
  int type;
  int size;
  int address;
  const char* extra = "";  // "A" by reference, a pointer's target size
};

void WriteDbg(const QString& path, const std::vector<Ins>& code, const std::vector<Var>& vars,
              const std::vector<std::string>& files) {
  TULBFile f;
  int address = 0;
  for (const Ins& i : code) {
    const UlbInstruction r(*f.Add(MakeUlbInstruction(i.number, {}, {}, i.line, i.file)));
    r.SetAddress(address);
    r.SetWord(platform::IntToHex(i.word, 4));
    if (i.second >= 0) r.SetWord2(platform::IntToHex(uint16_t(i.second), 4));
    address += i.second >= 0 ? 2 : 1;
  }
  for (const Var& v : vars) {
    f.Add(MakeUlbDebugVariable({.typeCode = v.type,
                                .size = v.size,
                                .address = v.address,
                                .displayName = v.name,
                                .asmName = v.decorated,
                                .pointee = v.extra}));
  }
  for (const std::string& s : files) f.Add(MakeUlbSourceFile(s));
  QVERIFY(f.SaveToFile(path.toStdString()) == 0);
}

uint16_t Ldi(int d, int k) { return uint16_t(0xE000 | (k & 0xF0) << 4 | (d - 16) << 4 | (k & 15)); }
uint16_t Sts(int r) { return uint16_t(0x9200 | r << 4); }
uint16_t Inc(int d) { return uint16_t(0x9403 | d << 4); }
uint16_t In(int d, int a) { return uint16_t(0xB000 | (a & 0x30) << 5 | d << 4 | (a & 15)); }
uint16_t Sbrs(int r, int b) { return uint16_t(0xFE00 | r << 4 | b); }
uint16_t Rjmp(int k) { return uint16_t(0xC000 | (k & 0xFFF)); }

// The fixture program "fix.apas": a reset jump, a global set to 2A, a word global set to
// 2B, then a loop that waits for a timer flag that never comes (no peripherals), and the
// end loop.
const char* kSource =
    "program fix;\n"            // 1
    "begin\n"                   // 2
    "  counter := $2A;\n"       // 3
    "  {store}\n"               // 4
    "  total := counter + 1;\n" // 5
    "  {wait}\n"                // 6
    "  while TIFR.0 = 0 do;\n"  // 7
    "  {end}\n"                 // 8
    "end.\n";                   // 9

std::vector<Ins> FixtureCode() {
  return {{aiRJMP, 1, Rjmp(0)},          {aiLDI, 3, Ldi(24, 0x2A)}, {aiSTS, 4, Sts(24), 0x60},
          {aiINC, 5, Inc(24)},           {aiSTS, 5, Sts(24), 0x61}, {aiIN, 7, In(16, 0x38)},
          {aiSBRS, 7, Sbrs(16, 0)},      {aiRJMP, 7, Rjmp(-3)},     {aiRJMP, 9, Rjmp(-1)}};
}

std::vector<Var> FixtureVars() {
  return {{"counter", "fix_main_global_counter", otByte, 1, 0x60},
          {"total", "fix_main_global_total", otWord, 2, 0x61},
          {"p", "fix_main_global_p", otPointer, 2, 0x64, "1"}};
}

// A project "fix.app" (16 MHz) with its source and ".dbg" in `dir`.
QString WriteFixture(const QString& dir, double mhz = 16) {
  Write(dir + "/fix.apas", kSource);
  WriteDbg(dir + "/fix.dbg", FixtureCode(), FixtureVars(), {"fix.apas"});
  return Write(dir + "/fix.app", QString("[DeviceName]\nValue=ATMEGA16\n[DeviceClock]\nValue=%1\n[MainUnit]\n"
                                         "Value=fix.apas\n[ProjectFiles]\nCount=1\nValue0=fix.apas\n")
                                     .arg(mhz)
                                     .toUtf8());
}

// A page that records the debug marks the commands give it.
struct MarkLog {
  std::vector<int> breakpoints, executable;
  int execution = 0;
};

class MarkingPage final : public QObject {
public:
  static std::map<QWidget*, MarkLog>& Logs() {
    static std::map<QWidget*, MarkLog> logs;
    return logs;
  }
};

class RecordingPage : public IEditorPage {
public:
  explicit RecordingPage(std::unique_ptr<IEditorPage> inner) : Inner(std::move(inner)) {}
  QWidget* Widget() override { return Inner->Widget(); }
  bool LoadFile(const QString& p) override { return Inner->LoadFile(p); }
  bool SaveFile(const QString& p) override { return Inner->SaveFile(p); }
  QString LastError() const override { return Inner->LastError(); }
  void SetFileName(const QString& p) override { Inner->SetFileName(p); }
  QString FileName() const override { return Inner->FileName(); }
  QString ShortName() const override { return Inner->ShortName(); }
  void NewText(bool u) override { Inner->NewText(u); }
  QString Text() const override { return Inner->Text(); }
  void SetText(const QString& t) override { Inner->SetText(t); }
  bool Modified() const override { return Inner->Modified(); }
  void SetModified(bool m) override { Inner->SetModified(m); }
  bool ReadOnly() const override { return Inner->ReadOnly(); }
  void SetReadOnly(bool r) override { Inner->SetReadOnly(r); }
  bool InsertMode() const override { return Inner->InsertMode(); }
  void UseAssemblyHighlighter() override { Inner->UseAssemblyHighlighter(); }
  void SetReloadMode(int m) override { Inner->SetReloadMode(m); }
  void SetHighlightPairs(bool on) override { Inner->SetHighlightPairs(on); }
  void SetHighlightBrackets(bool on) override { Inner->SetHighlightBrackets(on); }
  void CheckFileChanged() override { Inner->CheckFileChanged(); }
  int CaretLine() const override { return Inner->CaretLine(); }
  int CaretColumn() const override { return Inner->CaretColumn(); }
  void GotoLineColumn(int l, int c) override { Inner->GotoLineColumn(l, c); }
  QString WordAtCursor() const override { return Inner->WordAtCursor(); }
  QString SelectedText() const override { return Inner->SelectedText(); }
  bool HasSelection() const override { return Inner->HasSelection(); }
  void SetErrorLine(int l) override { Inner->SetErrorLine(l); }
  int ErrorLine() const override { return Inner->ErrorLine(); }
  bool CanUndo() const override { return Inner->CanUndo(); }
  bool CanRedo() const override { return Inner->CanRedo(); }
  bool CanPaste() const override { return Inner->CanPaste(); }
  void Undo() override { Inner->Undo(); }
  void Redo() override { Inner->Redo(); }
  void Cut() override { Inner->Cut(); }
  void Copy() override { Inner->Copy(); }
  void Paste() override { Inner->Paste(); }
  void DeleteSelection() override { Inner->DeleteSelection(); }
  void SelectAll() override { Inner->SelectAll(); }
  void CommentCode() override { Inner->CommentCode(); }
  void UncommentCode() override { Inner->UncommentCode(); }
  void GotoPairWord() override { Inner->GotoPairWord(); }
  void SelectPairWord() override { Inner->SelectPairWord(); }
  void ShowSearchDialog(bool r, const QString& t) override { Inner->ShowSearchDialog(r, t); }
  void DoSearchReplace(bool r, bool b) override { Inner->DoSearchReplace(r, b); }
  void IncrementalSearchStep() override { Inner->IncrementalSearchStep(); }
  void SetBreakpointLines(const std::vector<int>& l) override { Log().breakpoints = l; }
  void SetExecutableLines(const std::vector<int>& l) override { Log().executable = l; }
  void SetExecutionLine(int l) override { Log().execution = l; }
  MarkLog& Log() { return MarkingPage::Logs()[Inner->Widget()]; }

private:
  std::unique_ptr<IEditorPage> Inner;
};

MarkLog& LogOf(IEditorPage* e) { return MarkingPage::Logs()[e->Widget()]; }

struct Session {
  std::unique_ptr<TfrmMain> main = MakeMain();
  TDebugCommands* debug = nullptr;
  Session() {
    main->SetEditorPageFactory(
        [](QWidget* parent) -> std::unique_ptr<IEditorPage> { return std::make_unique<RecordingPage>(CreatePlainEditorPage(parent)); });
    JoinDebugWindows(*main);
    debug = DebugCommandsOf(*main);
  }
  TAVRSimulator& sim() { return *debug->Simulator(); }
};

// A debug window of the tests' own, joined after the listed ones: it records what the
// commands ask of it, in order.
class ProbeView final : public QWidget, public IDebugView {
public:
  explicit ProbeView(QWidget* parent) : QWidget(parent) { setObjectName("frmProbe"); }
  QWidget* Widget() override { return this; }
  TDebugViewCommand Command() const override {
    return {"actViewProbe", "mnuDebugWindows", "&Probe", "Ctrl+Alt+F6", 3, Qt::RightDockWidgetArea};
  }
  bool CommandEnabled(const IDebugViewHost& host) const override { return host.Debugging() && Enabled; }
  void JoinSession(IDebugViewHost& host) override {
    Host = &host;
    Calls << "join";
  }
  void AttachSimulator(TAVRSimulator* sim) override {
    Sim = sim;
    Calls << (sim ? "attach" : "detach");
  }
  void DebugStarted() override { Calls << "started"; }
  void DebugStopped() override { Calls << "stopped"; }
  void RunBegins() override { Calls << "run"; }
  void RunEnded() override { Calls << QString("shown %1").arg(Sim ? Sim->CurrentLine() : -1); }
  void EditBegins() override { Calls << "edit"; }
  void EditEnded() override { Calls << "edited"; }
  QStringList Take() {
    QStringList c;
    c.swap(Calls);
    return c;
  }
  IDebugViewHost* Host = nullptr;
  TAVRSimulator* Sim = nullptr;
  bool Enabled = true;

private:
  QStringList Calls;
};

// The texts of a menu's rows ("-" for a separator).
QStringList Texts(QMenu* m) {
  QStringList t;
  for (QAction* a : m->actions()) t << (a->isSeparator() ? QString("-") : a->text());
  return t;
}

}  // namespace

class DebugCommandsTest : public QObject {
  Q_OBJECT
  ScriptedPrompter prompter;
  PrompterScope scope{prompter};

private slots:
  // The tool bars show images with the texts as tool tips, so the watch window's eight
  // commands take a small part of its width, not a whole row.
  void toolBarsShowImages() {
    Session s;
    // The tool bar commands have pictures (which commands have one: ide_ui's composed tests).
    for (const char* n : {"actNew", "actFileOpen", "actSave", "actSaveAll", "actOpenProject", "actBuild", "actBuildAll",
                          "actBuildAndProgram", "actStartDebugger", "actPauseDebugger", "actStopDebugger", "actStepInto",
                          "actStepOver", "actStepOut", "actRunToCursor", "actToggleBreakpoint"})
      QVERIFY2(HasOwnActionIcon(n), n);
    s.main->show();
    QVERIFY(QTest::qWaitForWindowExposed(s.main.get()));
    auto* debugBar = s.main->findChild<QToolBar*>("DebuggerToolBar");
    QVERIFY(debugBar);
    QCOMPARE(debugBar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    TfrmWatchValues* watch = s.debug->WatchWindow();
    watch->show();
    QVERIFY(QTest::qWaitForWindowExposed(watch));
    QToolBar* bar = watch->ToolBar();
    QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    int buttons = 0;
    for (QAction* a : bar->actions()) {
      if (a->isSeparator()) continue;
      auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a));
      QVERIFY(b);
      QVERIFY2(b->sizeHint().width() <= 40, qPrintable(a->objectName() + " " + QString::number(b->sizeHint().width())));
      QCOMPARE(b->toolTip(), a->toolTip());
      QVERIFY(!a->toolTip().isEmpty());
      ++buttons;
    }
    QCOMPARE(buttons, 7);
    QVERIFY(bar->sizeHint().width() < 300);
    // The tool tip of an image is the command's text.
    QCOMPARE(s.main->Action("actStepOver")->toolTip(), QString("Step Over"));
  }

  void init() {
    prompter.Clear();
    MarkingPage::Logs().clear();
  }

  void startAndStepRefreshTheWindows() {
    QTemporaryDir dir;
    Session s;
    s.main->Projects().OpenProject(WriteFixture(dir.path()));
    IEditorPage* e = s.main->ActiveEditor();
    QVERIFY(e);
    s.main->Debug().StartDebugger();
    QVERIFY(s.main->Debugging());
    QCOMPARE(prompter.Messages(), QStringList());
    // Reset ran the reset jump: execution stands on the first line of code.
    QCOMPARE(s.sim().CurrentLine(), 3);
    QCOMPARE(s.debug->ExecutionLine(e), 3);
    QCOMPARE(LogOf(e).execution, 3);
    QCOMPARE(LogOf(e).executable, (std::vector<int>{1, 3, 4, 5, 7, 9}));
    QCOMPARE(e->CaretLine(), 3);
    QVERIFY(s.debug->Dock(s.debug->WatchWindow())->isVisibleTo(s.main.get()));
    QVERIFY(s.debug->WatchWindow()->AddWatchByName("counter"));
    TWatchTreeModel* tree = s.debug->WatchWindow()->TreeModel();
    const QModelIndex value = tree->index(0, 1);
    QCOMPARE(value.data().toString(), QString("0x00"));

    // LDI R24: only R24 turns red.
    s.main->Debug().StepOver();
    QCOMPARE(int(s.sim().Data[24]), 0x2A);
    for (int r = 0; r < 32; ++r)
      QCOMPARE(s.debug->View<TfrmEditRegisters>()->Box(r)->palette().color(QPalette::Text) == QColor(Qt::red), r == 24);
    QCOMPARE(s.debug->View<TfrmWatchRAM>()->GridModel()->data(s.debug->View<TfrmWatchRAM>()->GridModel()->index(1, 8), Qt::ForegroundRole)
                 .value<QColor>(),
             QColor(Qt::red));  // R24 is data address 0x18: row 1, column 8
    QCOMPARE(s.debug->ExecutionLine(e), 4);
    // STS: the watched global turns red with its new value.
    s.main->Debug().StepOver();
    QCOMPARE(value.data().toString(), QString("0x2A"));
    QCOMPARE(value.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    QCOMPARE(s.debug->View<TfrmWatchRAM>()->GridModel()->data(s.debug->View<TfrmWatchRAM>()->GridModel()->index(6, 0), Qt::DisplayRole)
                 .toString(),
             QString("2A"));
    QCOMPARE(s.main->Debug().ValueHint("counter"), QString("counter = 0x2A"));
    QCOMPARE(s.main->Debug().ValueHint("nothing"), QString());
    // The next step leaves the global alone: it is no longer red.
    s.main->Debug().StepOver();
    QVERIFY(value.data(Qt::ForegroundRole).value<QColor>() != QColor(Qt::red));
    QCOMPARE(s.debug->WatchWindow()->StatusText(0), QString("PC= 0x000007"));
    QVERIFY(s.debug->WatchWindow()->IsLive());
  }

  void gutterBreakpointStopsRun() {
    QTemporaryDir dir;
    Session s;
    s.main->Projects().OpenProject(WriteFixture(dir.path()));
    IEditorPage* e = s.main->ActiveEditor();
    e->OnGutterClick(5);
    QCOMPARE(s.debug->BreakpointsWindow()->List().Count(), 1);
    QCOMPARE(LogOf(e).breakpoints, std::vector<int>{5});
    s.main->Debug().StartDebugger();
    s.main->Debug().RunOrPause();
    QCOMPARE(s.sim().CurrentLine(), 5);
    QCOMPARE(LogOf(e).execution, 5);
    QCOMPARE(int(s.sim().Data[0x60]), 0x2A);
    // A second click removes it; toggling twice leaves nothing.
    e->GotoLineColumn(5, 1);
    s.main->Debug().ToggleBreakpoint();
    QCOMPARE(s.debug->BreakpointsWindow()->List().Count(), 0);
    QCOMPARE(LogOf(e).breakpoints, std::vector<int>{});
    // A breakpoint past the file's end is kept in the list but marks no line.
    e->OnGutterClick(3);
    s.debug->BreakpointsWindow()->AddBreakpoint(400, "fix.apas");
    s.main->Debug().PageChanged(e);
    QCOMPARE(LogOf(e).breakpoints, std::vector<int>{3});
    // Clear empties the whole list, entries of files without a page included.
    s.debug->BreakpointsWindow()->AddBreakpoint(7, "other.apas");
    s.main->Debug().ClearBreakpoints();
    QCOMPARE(s.debug->BreakpointsWindow()->List().Count(), 0);
  }

  // A run started while another file's page is in front: the line where it started stops
  // being the execution line as soon as the run moves on, whichever page shows it; after the
  // run only the line where it stopped is marked.
  void runLeavesNoMarkOnTheLineWhereItStarted() {
    QTemporaryDir dir;
    Session s;
    Write(dir.path() + "/two.apas", "program two;\nbegin\n  work;\nend.\n");
    Write(dir.path() + "/lib.apas", "unit lib;\nimplementation\nprocedure work;\nbegin\n  inc(x);\nend;\nend.\n");
    WriteDbg(dir.path() + "/two.dbg",
             {{aiRJMP, 1, Rjmp(0)}, {aiLDI, 3, Ldi(24, 1)}, {aiINC, 4, Inc(24), -1, 1}, {aiINC, 5, Inc(24), -1, 1},
              {aiRJMP, 4, Rjmp(-1)}},
             {}, {"two.apas", "lib.apas"});
    s.main->Projects().OpenProject(Write(dir.path() + "/two.app", "[DeviceName]\nValue=ATMEGA16\n[DeviceClock]\nValue=16\n"
                                                       "[MainUnit]\nValue=two.apas\n"));
    IEditorPage* main = s.main->ActiveEditor();
    QVERIFY(main);
    s.main->Debug().StartDebugger();
    QCOMPARE(LogOf(main).execution, 3);
    s.main->OpenFile(dir.path() + "/lib.apas");
    IEditorPage* lib = s.main->ActiveEditor();
    QVERIFY(lib != main);
    lib->OnGutterClick(5);
    s.main->Debug().RunOrPause();
    QCOMPARE(s.sim().CurrentLine(), 5);
    QCOMPARE(s.main->ActiveEditor(), lib);
    QCOMPARE(LogOf(lib).execution, 5);
    QCOMPARE(LogOf(main).execution, 0);
    QCOMPARE(prompter.Messages(), QStringList());
  }

  void runOnTheTimerLoopStaysResponsiveAndPauses() {
    QTemporaryDir dir;
    Session s;
    s.main->Projects().OpenProject(WriteFixture(dir.path()));
    s.main->Debug().StartDebugger();
    int ticks = 0;
    QString status;
    bool ranInside = false;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(5);
    QTimer::singleShot(200, [&] {
      ranInside = s.debug->InRun();
      status = s.debug->WatchWindow()->StatusText(1);
      s.main->Debug().RunOrPause();  // pause
    });
    s.main->Debug().RunOrPause();
    QVERIFY(ranInside);
    QVERIFY(ticks > 3);
    QVERIFY(s.debug->LastSlices() > 1);
    QVERIFY(status.startsWith("Time= "));
    QVERIFY(!s.debug->InRun());
    QVERIFY(!s.sim().Running);
    QCOMPARE(s.sim().CurrentLine(), 7);
    QCOMPARE(LogOf(s.main->ActiveEditor()).execution, 7);
    QCOMPARE(prompter.Messages(), QStringList());
  }

  void commandsDuringARunWaitForTheLoop() {
    QTemporaryDir dir;
    Session s;
    s.main->Projects().OpenProject(WriteFixture(dir.path()));
    s.main->Debug().StartDebugger();
    TAVRSimulator* before = s.debug->Simulator();
    bool startedInside = false;
    QTimer::singleShot(100, [&] {
      // Start again: the loop is paused first, the new simulator comes after it unwound.
      s.main->Debug().StartDebugger();
      startedInside = s.debug->Simulator() == before && s.debug->InRun();
    });
    s.main->Debug().RunOrPause();
    QVERIFY(startedInside);
    QVERIFY(s.debug->Simulator() != before);
    QVERIFY(s.main->Debugging());
    QCOMPARE(s.sim().CurrentLine(), 3);

    // A step given during a run pauses it and then steps; on the one-line wait loop the step
    // runs until it is paused in turn.
    bool stepping = false;
    uint64_t before2 = 0;
    QTimer::singleShot(100, [&] {
      before2 = s.sim().InstructionCount;
      s.main->Debug().StepInto();
    });
    QTimer::singleShot(300, [&] {
      stepping = s.debug->InRun() && s.sim().InstructionCount > before2;
      s.main->Debug().RunOrPause();
    });
    s.main->Debug().RunOrPause();
    QVERIFY(stepping);
    QCOMPARE(s.sim().CurrentLine(), 7);
    QVERIFY(!s.debug->InRun());

    // Closing the project during a run stops it and saves the watches.
    s.debug->WatchWindow()->AddWatchByName("total");
    QTimer::singleShot(100, [&] { s.main->Action("actCloseProject")->trigger(); });
    s.main->Debug().RunOrPause();
    QVERIFY(!s.main->Debugging());
    QCOMPARE(s.main->PageCount(), 0);
    platform::IniFile wch((dir.path() + "/fix.wch").toStdString());
    QCOMPARE(QString::fromStdString(wch.ReadString("frmWatchValues", "Name1", "")), QString("fix_main_global_total"));
  }

  void watchesSavedAtCloseAndReloaded() {
    QTemporaryDir dir;
    Session s;
    const QString app = WriteFixture(dir.path());
    s.main->Projects().OpenProject(app);
    s.main->Debug().StartDebugger();
    TfrmWatchValues* w = s.debug->WatchWindow();
    QVERIFY(w->AddWatchByName("total"));
    QVERIFY(w->AddWatchByName("counter"));
    s.sim().Variables().Objects(0)->Representation = 0;  // counter as Dec
    s.sim().Variables().Objects(0)->Signed = true;
    QCOMPARE(s.main->CloseProject(), 0);
    QVERIFY(!s.main->Debugging());
    QVERIFY(!s.debug->Dock(w)->isVisibleTo(s.main.get()));
    s.main->Projects().OpenProject(app);
    s.main->Debug().StartDebugger();
    TWatchTreeModel* tree = w->TreeModel();
    QCOMPARE(tree->TopCount(), 2);
    QCOMPARE(QString::fromStdString(tree->Top(0)->Watch->Name), QString("total"));
    QCOMPARE(QString::fromStdString(tree->Top(1)->Watch->Name), QString("counter"));
    QCOMPARE(int(tree->Top(1)->Watch->Representation), 0);
    QVERIFY(tree->Top(1)->Watch->Signed);

    // Another project never gets these watches, nor saves over their file.
    QTemporaryDir other;
    QDir().mkpath(other.path());
    const QString app2 = WriteFixture(other.path());
    QCOMPARE(s.main->CloseProject(), 0);
    s.main->Projects().OpenProject(app2);
    s.main->Debug().StartDebugger();
    QCOMPARE(tree->TopCount(), 0);
    QCOMPARE(s.debug->WatchStorage().File(), (other.path() + "/fix.wch").toStdString());
  }

  void editsWriteMemory() {
    QTemporaryDir dir;
    Session s;
    s.main->Projects().OpenProject(WriteFixture(dir.path()));
    s.main->Debug().StartDebugger();
    TfrmWatchValues* w = s.debug->WatchWindow();
    QVERIFY(w->AddWatchByName("total"));
    QVERIFY(w->AddWatchByName("p"));
    TWatchTreeModel* tree = w->TreeModel();
    // In place: 0x1234 into the word.
    QVERIFY(tree->setData(tree->index(0, 1), "0x1234", Qt::EditRole));
    QCOMPARE(int(s.sim().Data[0x61]), 0x34);
    QCOMPARE(int(s.sim().Data[0x62]), 0x12);
    QVERIFY(!tree->setData(tree->index(0, 1), "12a", Qt::EditRole));
    QCOMPARE(prompter.Messages().last(), QString("Not a valid input number: 12a"));
    // The pointer writes its own two bytes and shows address[target].
    QVERIFY(tree->setData(tree->index(1, 1), "0x0061", Qt::EditRole));
    QCOMPARE(int(s.sim().Data[0x64]), 0x61);
    QCOMPARE(int(s.sim().Data[0x65]), 0x00);
    QCOMPARE(int(s.sim().Data[0x66]), 0x00);
    QCOMPARE(tree->index(1, 1).data().toString(), QString("0x0061[0x34]"));
    // Properties: Dec, -5 on the word.
    w->Tree()->setCurrentIndex(tree->index(0, 0));
    QTimer::singleShot(0, [&] {
      TfrmEditWatch* d = w->EditDialog();
      d->Choice(0)->click();
      d->JvEdit1()->setText("-5");
      d->OkButton()->click();
    });
    w->EditWatchValue();
    QCOMPARE(int(s.sim().Data[0x61]), 0xFB);
    QCOMPARE(int(s.sim().Data[0x62]), 0xFF);
    QCOMPARE(int(tree->Top(0)->Watch->Representation), 0);
    // A RAM cell and a register box.
    TRamModel* ram = s.debug->View<TfrmWatchRAM>()->GridModel();
    QVERIFY(ram->setData(ram->index(6, 3), "7f", Qt::EditRole));
    QCOMPARE(int(s.sim().Data[0x63]), 0x7F);
    s.debug->View<TfrmEditRegisters>()->Box(5)->setText(" 00");
    emit s.debug->View<TfrmEditRegisters>()->Box(5)->textEdited("3c");
    QCOMPARE(int(s.sim().Data[5]), 0x3C);
  }

  void startRefusalsAndLoadErrors() {
    QTemporaryDir dir;
    Session s;
    // No page: nothing happens and nothing is asked.
    const QString app = WriteFixture(dir.path());
    s.main->Projects().OpenProject(app);
    while (s.main->PageCount() > 0) s.main->Files().CloseActivePage();
    s.main->Debug().StartDebugger();
    QVERIFY(!s.main->Debugging());
    QCOMPARE(prompter.Messages(), QStringList());
    s.main->OpenFile(dir.path() + "/fix.apas");
    // A ".dbg" whose records cannot form a program: the loader's reason.
    WriteDbg(dir.path() + "/fix.dbg", {{aiNOP, 1, 0}, {aiNOP, 1, 0}}, {}, {"fix.apas"});
    TULBFile f;
    f.LoadFromFile((dir.path() + "/fix.dbg").toStdString());
    UlbInstruction(f[1]).SetAddress(0);  // a duplicate address
    f.SaveToFile((dir.path() + "/fix.dbg").toStdString());
    s.main->Debug().StartDebugger();
    QVERIFY(!s.main->Debugging());
    QCOMPARE(prompter.Messages().size(), 1);
    QVERIFY(prompter.Messages().last().contains("out of order or duplicated"));
    QFile::remove(dir.path() + "/fix.dbg");
    s.main->Debug().StartDebugger();
    QCOMPARE(prompter.Messages().last(), QString("Could not start debugger. .dbg file was not found."));
    QTemporaryDir zero;
    s.main->CloseProject();
    s.main->Projects().OpenProject(WriteFixture(zero.path(), 0));
    s.main->Debug().StartDebugger();
    QCOMPARE(prompter.Messages().last(), QString("Device clock cannot be zero."));
  }

  void simulatorBoxesOncePerOperation() {
    QTemporaryDir dir;
    Session s;
    const QString app = WriteFixture(dir.path());
    // A loop that reads program memory beyond the program: the simulator reports it at every
    // read, the user sees it once.
    WriteDbg(dir.path() + "/fix.dbg",
             {{aiRJMP, 1, Rjmp(0)},
              {aiLDI, 3, Ldi(30, 0xFE)},
              {aiLDI, 3, Ldi(31, 0x7F)},
              {aiLPM, 5, 0x95C8},
              {aiRJMP, 5, Rjmp(-2)}},
             {}, {"fix.apas"});
    s.main->Projects().OpenProject(app);
    s.main->Debug().StartDebugger();
    QTimer::singleShot(100, [&] { s.main->Debug().RunOrPause(); });
    s.main->Debug().RunOrPause();
    QCOMPARE(prompter.Messages().size(), 1);
    QCOMPARE(prompter.Messages().first(), QString(TAVRSimulator::FlashInfoText));
    // A jump into no man's land: "Simulator Error: 2" and where, once, after the run.
    prompter.Clear();
    WriteDbg(dir.path() + "/fix.dbg", {{aiRJMP, 1, Rjmp(0)}, {aiRJMP, 3, Rjmp(5)}, {aiNOP, 4, 0}}, {}, {"fix.apas"});
    TULBFile f;
    f.LoadFromFile((dir.path() + "/fix.dbg").toStdString());
    UlbInstruction(f[2]).SetAddress(9);
    f.SaveToFile((dir.path() + "/fix.dbg").toStdString());
    s.main->Debug().StartDebugger();
    s.main->Debug().RunOrPause();
    QCOMPARE(prompter.Messages(), QStringList{"Simulator Error: 2 - no instruction starts at 0x000007 (a jump to an "
                                              "address without code, or into the middle of a two-word instruction)"});
  }

  // A source whose lines end in a lone CR, or in every kind of line end in turn, has the
  // lines the editor shows: the marks and the execution line stand on them.
  void aSourceWithCarriageReturnLineEndsShowsItsLines() {
    const std::vector<std::vector<const char*>> variants = {{"\r"}, {"\r", "\n", "\r\n"}};
    for (const std::vector<const char*>& ends : variants) {
      QTemporaryDir dir;
      Session s;
      const QString app = WriteFixture(dir.path());
      QByteArray source;
      int line = 0;
      for (char c : std::string(kSource)) {
        if (c == '\n') source += ends[size_t(line++) % ends.size()];
        else source += c;
      }
      Write(dir.path() + "/fix.apas", source);
      s.main->Projects().OpenProject(app);
      IEditorPage* e = s.main->ActiveEditor();
      QVERIFY(e);
      s.main->Debug().StartDebugger();
      QVERIFY(s.main->Debugging());
      QCOMPARE(LogOf(e).executable, (std::vector<int>{1, 3, 4, 5, 7, 9}));
      QCOMPARE(LogOf(e).execution, 3);
      s.main->Debug().StepOver();
      QCOMPARE(s.debug->ExecutionLine(e), 4);
      QCOMPARE(e->CaretLine(), 4);
    }
  }

  // A ".dbg" older than a source that was cut short runs as it stands: marks and the
  // execution line past the file's end are dropped, nothing else changes.
  void aDebugFileOfALongerSourceRunsAsItStands() {
    QTemporaryDir dir;
    Session s;
    const QString app = WriteFixture(dir.path());
    Write(dir.path() + "/fix.apas", "program fix;\nbegin\n  counter := $2A;\n  {store}");  // 4 lines now
    s.main->Projects().OpenProject(app);
    IEditorPage* e = s.main->ActiveEditor();
    QVERIFY(e);
    s.main->Debug().StartDebugger();
    QVERIFY(s.main->Debugging());
    QCOMPARE(LogOf(e).executable, (std::vector<int>{1, 3, 4}));
    QCOMPARE(LogOf(e).execution, 3);
    s.main->Debug().StepOver();
    QCOMPARE(LogOf(e).execution, 4);
    s.main->Debug().StepOver();  // line 5 of the old source
    QCOMPARE(s.sim().CurrentLine(), 5);
    QCOMPARE(LogOf(e).execution, 0);
    QCOMPARE(s.debug->ExecutionLine(e), 0);
    QCOMPARE(int(s.sim().Data[0x60]), 0x2A);
    QCOMPARE(prompter.Messages(), QStringList());
  }

  void stopClosesTheWatchWindowAndClosingItStops() {
    QTemporaryDir dir;
    Session s;
    s.main->show();
    s.main->Projects().OpenProject(WriteFixture(dir.path()));
    s.main->Debug().StartDebugger();
    QDockWidget* dock = s.debug->Dock(s.debug->WatchWindow());
    QVERIFY(dock->isVisible());
    s.main->Action("actStopDebugger")->setEnabled(true);
    s.main->Action("actStopDebugger")->trigger();
    QVERIFY(!s.main->Debugging());
    QVERIFY(!dock->isVisible());
    QCOMPARE(LogOf(s.main->ActiveEditor()).execution, 0);
    QCOMPARE(LogOf(s.main->ActiveEditor()).executable, std::vector<int>{});
    s.main->Debug().StartDebugger();
    QVERIFY(s.main->Debugging());
    dock->close();
    QTRY_VERIFY(!s.main->Debugging());
  }

  void builtSampleStartsAndSteps() {
    QTemporaryDir dir;
    Session s;
    s.main->OpenFile(CopyBlink(dir.path()));
    s.main->Build();
    QVERIFY(s.main->Builds().Compiled);
    IEditorPage* e = s.main->ActiveEditor();
    s.main->Debug().StartDebugger();
    QVERIFY(s.main->Debugging());
    QCOMPARE(prompter.Messages(), QStringList());
    QCOMPARE(s.debug->ExecutionLine(e), s.sim().CurrentLine());
    QVERIFY(!LogOf(e).executable.empty());
    const int first = s.sim().CurrentLine();
    s.main->Debug().StepOver();
    QVERIFY(s.sim().CurrentLine() != first);
    QCOMPARE(s.debug->ExecutionLine(e), s.sim().CurrentLine());
    // Build while debugging starts debugging again on the new file.
    s.main->Build();
    QVERIFY(s.main->Debugging());
    QCOMPARE(s.sim().CurrentLine(), first);
  }

  void builtFixtureShowsRecordsArraysPointersAndVarParameters() {
    QTemporaryDir dir;
    Session s;
    const QByteArray source =
        "program watched;\n"
        "\n"
        "type\n"
        "  TPoint = record\n"
        "    x, y: integer;\n"
        "    tag: byte;\n"
        "  end;\n"
        "\n"
        "var\n"
        "  pt: TPoint;\n"
        "  pts: array[3] of TPoint;\n"
        "  p: ^byte;\n"
        "  target: byte;\n"
        "  count: byte;\n"
        "\n"
        "procedure Bump(var c: byte);\n"
        "begin\n"
        "  c := c + 1;\n"
        "end;\n"
        "\n"
        "begin\n"
        "  pt.x := -3;\n"
        "  pt.y := 40;\n"
        "  pt.tag := 7;\n"
        "  pts[2].x := 11;\n"
        "  pts[2].tag := 9;\n"
        "  target := 99;\n"
        "  p := @target;\n"
        "  count := 5;\n"
        "  Bump(count);\n"
        "  while (TIFR and 1) = 0 do begin end;\n"
        "end.\n";
    Write(dir.path() + "/watched.apas", source);
    const QString app = Write(dir.path() + "/watched.app",
                              "[DeviceName]\nValue=ATMEGA16\n[DeviceClock]\nValue=8\n[MainUnit]\nValue=watched.apas\n"
                              "[ProjectFiles]\nCount=1\nValue0=watched.apas\n");
    s.main->OpenFile(app);
    s.main->Build();
    QVERIFY2(s.main->Builds().Compiled, qPrintable(prompter.Messages().join("|")));
    IEditorPage* e = s.main->ActiveEditor();
    const QStringList lines = QString(source).split('\n');
    const int bumpLine = int(lines.indexOf("  Bump(count);")) + 1;
    const int waitLine = int(lines.indexOf("  while (TIFR and 1) = 0 do begin end;")) + 1;
    e->OnGutterClick(bumpLine);
    s.main->Debug().StartDebugger();
    QVERIFY(s.main->Debugging());
    s.main->Debug().RunOrPause();
    QCOMPARE(s.sim().CurrentLine(), bumpLine);

    TfrmWatchValues* w = s.debug->WatchWindow();
    QVERIFY(w->AddWatchByName("pt"));
    QVERIFY(w->AddWatchByName("pts"));
    QVERIFY(w->AddWatchByName("p"));
    TWatchTreeModel* tree = w->TreeModel();
    const QModelIndex pt = tree->index(0, 0), pts = tree->index(1, 0);
    QCOMPARE(tree->index(0, 1).data().toString(), QString("{...}"));
    QCOMPARE(tree->rowCount(pt), 3);
    auto child = [&](const QModelIndex& parent, int row, int column) {
      return tree->index(row, column, parent).data().toString();
    };
    QCOMPARE(child(pt, 0, 0), QString("x"));
    QCOMPARE(child(pt, 0, 1), QString("0xFFFD"));
    QCOMPARE(child(pt, 1, 1), QString("0x0028"));
    QCOMPARE(child(pt, 2, 0), QString("tag"));
    QCOMPARE(child(pt, 2, 1), QString("0x07"));
    QCOMPARE(tree->rowCount(pts), 3);
    const QModelIndex second = tree->index(2, 0, pts);
    QCOMPARE(second.data().toString(), QString("[2]"));
    QCOMPARE(child(second, 0, 1), QString("0x000B"));
    QCOMPARE(child(second, 2, 1), QString("0x09"));
    QCOMPARE(tree->index(1, 1, pts).data().toString(), QString("{...}"));
    // The pointer as address[target].
    const QString pointer = tree->index(2, 1).data().toString();
    QVERIFY2(pointer.endsWith("[0x63]"), qPrintable(pointer));

    // Into Bump: the var parameter shows the value it refers to.
    s.main->Debug().StepInto();
    QVERIFY(s.sim().CurrentLine() != bumpLine);
    QCOMPARE(s.main->Debug().ValueHint("c"), QString("c = 0x05"));
    s.main->Debug().StepOut();
    const TWatchClass* count = FindHoverWatch(s.sim(), "count", "watched.apas");
    QVERIFY(count);
    QCOMPARE(int(s.sim().Data[size_t(count->Address)]), 6);

    // The wait for the timer flag runs until Pause.
    QTimer::singleShot(200, [&] { s.main->Debug().RunOrPause(); });
    s.main->Debug().RunOrPause();
    QCOMPARE(s.sim().CurrentLine(), waitLine);
  }
  // Each listed debug window brings its command: its menu row and shortcut, checkable, with
  // an image, enabled only while debugging, showing and hiding the window's dock. The
  // windows of today keep their places, keys and order in the menus.
  void everyDebugWindowJoinsWithItsCommand() {
    QTemporaryDir dir;
    Session s;
    struct Row {
      const char* name;
      const char* place;
      const char* key;
      const char* window;
    };
    const Row known[] = {
        {"actViewWatchValues", "View/Debug Windows", "", "frmWatchValues"},
        {"actViewRam", "View/Debug Windows", "Ctrl+Shift+F6", "frmWatchRAM"},
        {"actHistory", "View/Debug Windows", "", "frmHistory"},
        {"actViewClock", "View/Debug Windows", "Ctrl+F6", "frmWatchClock"},
        {"actEditRegisters", "View/Debug Windows", "Shift+F6", "frmEditRegisters"},
        {"actViewBreakpoints", "Run", "Shift+F4", "frmViewBreakPoints"},
    };
    for (const Row& r : known) {
      QAction* a = s.main->Action(r.name);
      QVERIFY2(a, r.name);
      QCOMPARE(PlaceOf(*s.main, a), QString(r.place));
      QCOMPARE(a->shortcut(), QKeySequence(r.key));
      QVERIFY2(s.main->findChild<QWidget*>(r.window) == s.debug->Dock(s.main->findChild<QWidget*>(r.window))->widget(),
               r.window);
    }
    // The known rows in their order (a new window may stand between them).
    auto inOrder = [](const QStringList& texts, const QStringList& wanted) {
      qsizetype at = 0;
      for (const QString& w : wanted)
        if ((at = texts.indexOf(w, at)) < 0) return false;
      return true;
    };
    QVERIFY(inOrder(Texts(s.main->Menu("mnuDebugWindows")),
                    {"View &Watch", "View &RAM", "&History", "View &Clock", "&Edit Registers"}));
    QVERIFY(inOrder(Texts(s.main->Menu("Run")), {"&Clear Breakpoints", "&View Breakpoints"}));

    auto command = [&](IDebugView* v) { return s.main->Action(v->Command().Action); };
    s.main->UpdateActions();
    for (IDebugView* v : s.debug->Views()) {
      const TDebugViewCommand c = v->Command();
      QAction* a = command(v);
      QVERIFY2(a, c.Action);
      QVERIFY2(s.main->Menu(c.Menu)->actions().contains(a), c.Action);
      QCOMPARE(a->text(), QString(c.Text));
      QCOMPARE(a->shortcut(), QKeySequence(c.Key));
      QVERIFY2(a->isCheckable() && !a->isEnabled(), c.Action);
      QVERIFY2(!a->icon().isNull(), c.Action);
      QVERIFY2(s.debug->Dock(v->Widget()) && s.debug->Dock(v->Widget())->isHidden(), c.Action);
    }
    s.main->show();
    s.main->Projects().OpenProject(WriteFixture(dir.path()));
    s.main->Debug().StartDebugger();
    s.main->UpdateActions();
    for (IDebugView* v : s.debug->Views()) {
      QAction* a = command(v);
      QVERIFY2(a->isEnabled(), v->Command().Action);
      QDockWidget* dock = s.debug->Dock(v->Widget());
      const bool shown = dock->isVisible();
      QCOMPARE(a->isChecked(), shown);
      a->trigger();
      QCOMPARE(dock->isVisible(), !shown);
      QCOMPARE(a->isChecked(), !shown);
    }
    s.main->Debug().StopDebugger();
    s.main->UpdateActions();
    for (IDebugView* v : s.debug->Views()) QVERIFY2(!command(v)->isEnabled(), v->Command().Action);
  }

  // A window joined through the list is served by it alone: its command and rule, the
  // simulator handed over and taken back, the refresh around every run or step, the edits of
  // the other windows, the start and the end of debugging.
  void aListedWindowIsServedThroughTheList() {
    QTemporaryDir dir;
    auto main = MakeMain();
    main->SetEditorPageFactory(
        [](QWidget* parent) -> std::unique_ptr<IEditorPage> { return std::make_unique<RecordingPage>(CreatePlainEditorPage(parent)); });
    auto* probe = new ProbeView(main.get());
    JoinDebugWindowsWith(*main, {probe});
    TDebugCommands* debug = DebugCommandsOf(*main);
    QVERIFY(debug && debug->View<ProbeView>() == probe);
    QCOMPARE(probe->Take(), QStringList({"join"}));
    QCOMPARE(probe->Host, static_cast<IDebugViewHost*>(debug));
    // Its command stands after History in the Debug Windows menu; its dock is hidden.
    QCOMPARE(Texts(main->Menu("mnuDebugWindows")),
             QStringList({"View &Watch", "View &RAM", "&History", "&Probe", "View &Clock", "&Edit Registers"}));
    QAction* command = main->Action("actViewProbe");
    QVERIFY(command);
    QCOMPARE(command->shortcut(), QKeySequence("Ctrl+Alt+F6"));
    QVERIFY(debug->Dock(probe) && debug->Dock(probe)->isHidden());
    QCOMPARE(main->dockWidgetArea(debug->Dock(probe)), Qt::RightDockWidgetArea);
    main->UpdateActions();
    QVERIFY(!command->isEnabled());

    main->Projects().OpenProject(WriteFixture(dir.path()));
    main->Debug().StartDebugger();
    TAVRSimulator* first = debug->Simulator();
    QCOMPARE(probe->Sim, first);
    QCOMPARE(probe->Take(), QStringList({"detach", "attach", "run", "started", "shown 3"}));
    main->UpdateActions();
    QVERIFY(command->isEnabled());
    probe->Enabled = false;
    main->UpdateActions();
    QVERIFY(!command->isEnabled());
    probe->Enabled = true;

    main->Debug().StepOver();
    QCOMPARE(probe->Take(), QStringList({"run", "shown 4"}));
    // A register box and a RAM cell: the other windows stop reading, then show the change.
    debug->View<TfrmEditRegisters>()->Box(5)->setText(" 00");
    emit debug->View<TfrmEditRegisters>()->Box(5)->textEdited("3c");
    TRamModel* ram = debug->View<TfrmWatchRAM>()->GridModel();
    QVERIFY(ram->setData(ram->index(6, 3), "7f", Qt::EditRole));
    QCOMPARE(int(first->Data[0x63]), 0x7F);
    QCOMPARE(probe->Take(), QStringList({"edit", "edited", "edit", "edited"}));

    main->Debug().StopDebugger();
    QCOMPARE(probe->Take(), QStringList({"stopped"}));
    // A new start lets go of the old simulator before it is freed.
    main->Debug().StartDebugger();
    QVERIFY(debug->Simulator() != first);
    QCOMPARE(probe->Sim, debug->Simulator());
    QCOMPARE(probe->Take(), QStringList({"detach", "attach", "run", "started", "shown 3"}));
    // The commands go before the windows: they let go of the simulator on their way.
    main->SetDebugOperations(nullptr);
    QCOMPARE(probe->Take(), QStringList({"detach"}));
    QVERIFY(!probe->Sim);
    main->UpdateActions();
    QVERIFY(!command->isEnabled());
  }
};

KESTREL_QTEST_MAIN(DebugCommandsTest)
#include "debug_commands_test.moc"
