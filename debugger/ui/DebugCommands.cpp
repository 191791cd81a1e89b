#include "DebugCommands.h"

#include <QAction>
#include <QDockWidget>
#include <QEvent>
#include <QFileInfo>
#include <QMainWindow>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

#include "Cp1252Text.h"
#include "EditorPage.h"
#include "Paths.h"
#include "Prompter.h"
#include "TextLines.h"
#include "WatchFormat.h"
#include "frmMain.h"
#include "frmProgress.h"
#include "DebugViewList.h"
#include "unAVRSimulator.h"
#include "unHistory.h"
#include "unViewBreakPoints.h"
#include "unWatchValues.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

TDebugCommands*& Joined() {
  static TDebugCommands* joined = nullptr;
  return joined;
}

// The number of lines of a page's text, as the editor shows them (CR, LF or CR LF ends one).
int LineCount(IEditorPage* e) { return int(platform::CountLineBreaks(e->Text().toStdString())) + 1; }

std::vector<int> InsidePage(std::vector<int> lines, IEditorPage* e) {
  const int count = LineCount(e);
  lines.erase(std::remove_if(lines.begin(), lines.end(), [count](int l) { return l < 1 || l > count; }), lines.end());
  return lines;
}


// A view's command joins the main window through the shell: its menu row and its enabled
// rule. The one place that knows how a debug window's command is registered.
// The rule holds while the commands do (the view, a child of the window, lives as long as
// the rule).
QAction* AddDebugViewCommand(IIdeShell& shell, IDebugView& view, TDebugCommands& commands) {
  const TDebugViewCommand c = view.Command();
  QAction* a = shell.AddAction(c.Menu, c.Action, c.Text, QKeySequence(c.Key));
  shell.SetActionEnabledRule(c.Action, [&view, host = QPointer<TDebugCommands>(&commands)] {
    return host && view.CommandEnabled(*host);
  });
  return a;
}

// The width a dock asks for: its window's size hint and the dock's own frame.
int WantedWidth(const QDockWidget* d) { return d->widget()->sizeHint().width() + d->width() - d->widget()->width(); }

// Makes `dock`, docked in the top or bottom area, as wide as its window asks. The docks
// beside it give the width up: first what each holds beyond its own wish, then, when that is
// not enough, in proportion to what is left of them.
void TakeWantedWidth(QMainWindow& main, QDockWidget* dock) {
  const Qt::DockWidgetArea area = main.dockWidgetArea(dock);
  if (dock->isFloating() || (area != Qt::TopDockWidgetArea && area != Qt::BottomDockWidgetArea)) return;
  const int need = WantedWidth(dock) - dock->width();
  if (need <= 0) return;
  QList<QDockWidget*> row{dock};
  QList<int> widths{dock->width() + need};
  std::vector<int> spare{0};
  int spareSum = 0, keptSum = 0;
  for (QDockWidget* d : main.findChildren<QDockWidget*>()) {
    if (d == dock || !d->isVisible() || d->isFloating() || main.dockWidgetArea(d) != area) continue;
    row << d;
    widths << d->width();
    spare.push_back(std::max(0, d->width() - WantedWidth(d)));
    spareSum += spare.back();
    keptSum += d->width() - spare.back();
  }
  if (row.size() == 1) return;
  const int fromSpare = std::min(need, spareSum), fromKept = need - fromSpare;
  for (int i = 1; i < row.size(); ++i) {
    int give = spareSum > 0 ? fromSpare * spare[size_t(i)] / spareSum : 0;
    if (keptSum > 0) give += fromKept * (widths[i] - spare[size_t(i)]) / keptSum;
    widths[i] = std::max(1, widths[i] - give);
  }
  main.resizeDocks(row, widths, Qt::Horizontal);
}

}  // namespace

TDebugCommands::TDebugCommands(TfrmMain& main, std::vector<IDebugView*> views) : Main(main), ViewList(std::move(views)) {
  for (IDebugView* v : ViewList) {
    if (!Watch) Watch = dynamic_cast<TfrmWatchValues*>(v);
    if (!Breakpoints) Breakpoints = dynamic_cast<TfrmViewBreakPoints*>(v);
    v->JoinSession(*this);
  }
  Watch->OnClosed = [this] { StopDebugger(); };
  QList<QAction*> bar;
  for (const char* n : {"actStartDebugger", "actPauseDebugger", "actStopDebugger", "", "actStepOver", "actStepOut",
                        "actRunToCursor", "actStepInto"})
    bar << (*n ? Main.Action(n) : nullptr);
  Watch->SetToolbarActions(bar);

  // The commands in their menus' order, the docks in the list's.
  std::vector<IDebugView*> byMenu = ViewList;
  std::stable_sort(byMenu.begin(), byMenu.end(),
                   [](IDebugView* a, IDebugView* b) { return a->Command().MenuOrder < b->Command().MenuOrder; });
  IIdeShell& shell = Main;
  std::map<IDebugView*, QAction*> commands;
  for (IDebugView* v : byMenu) commands[v] = AddDebugViewCommand(shell, *v, *this);
  for (IDebugView* v : ViewList) {
    QDockWidget* dock = shell.AddDockWindow(v->Widget(), v->Command().Area, commands[v]);
    dock->hide();
    Docks.emplace_back(v->Widget(), dock);
    // Without a stored layout a dock that opens beside another in the top or bottom area
    // gets what is left of the width: the first time it shows it takes the width its window
    // asks for. A stored layout keeps the width the user gave it.
    auto first = std::make_shared<QMetaObject::Connection>();
    *first = connect(dock, &QDockWidget::visibilityChanged, this, [this, dock, first](bool visible) {
      if (!visible) return;
      disconnect(*first);
      QTimer::singleShot(0, dock, [this, dock] {
        if (!Main.DockLayoutRestored()) TakeWantedWidth(Main, dock);
      });
    });
  }
  // Closing the watch window's dock ends debugging, as closing the window does.
  Dock(Watch)->installEventFilter(this);
}

bool TDebugCommands::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::Close && o == Dock(Watch) && DebuggingFlag)
    QTimer::singleShot(0, this, [this] { StopDebugger(); });
  return QObject::eventFilter(o, e);
}

TDebugCommands::~TDebugCommands() {
  if (Sim) Sim->Running = false;
  if (Joined() == this) Joined() = nullptr;
  // The windows outlive this object by a moment (they are the main window's children).
  AttachViews(nullptr);
  Watch->OnClosed = nullptr;
}

void TDebugCommands::AttachViews(TAVRSimulator* sim) {
  for (IDebugView* v : ViewList) v->AttachSimulator(sim);
}

QDockWidget* TDebugCommands::Dock(QWidget* window) const {
  for (const auto& [w, d] : Docks)
    if (w == window) return d;
  return nullptr;
}

std::string TDebugCommands::LowerName(IEditorPage* e) {
  return e ? platform::LowerCase(e->ShortName().toStdString()) : std::string();
}

// ---------------------------------------------------------------------------------------
// Starting and stopping

bool TDebugCommands::PrepareDebugger() {
  TProjectInfo& project = Main.ProjectInfo();
  if (project.Clock == 0) {
    Prompter().Error("Device clock cannot be zero.");
    return false;
  }
  if (project.DbgFile.empty() || !platform::FileExists(project.DbgFile)) {
    Prompter().Warning("Could not start debugger. .dbg file was not found.");
    return false;
  }
  IEditorPage* e = Main.ActiveEditor();
  if (!e) return false;
  Marked.clear();
  if (DebuggingFlag) StopDebugger();
  Dock(Watch)->hide();

  auto sim = std::make_unique<TAVRSimulator>(&Main.McuInfo);
  if (sim->LoadDebugInfo(project.DbgFile) != 0) {
    Prompter().Error(Q(sim->LoadError().empty() ? "The debug file could not be loaded." : sim->LoadError()));
    return false;
  }
  // The windows let go of the old simulator before it is freed.
  AttachViews(nullptr);
  Sim = std::move(sim);
  Sim->SetBreakpointList(&Breakpoints->List());
  Sim->OnError = [this](const std::string& text) {
    if (std::find(Errors.begin(), Errors.end(), text) == Errors.end()) Errors.push_back(text);
  };
  Sim->OnInformation = [this](const std::string& text) {
    if (std::find(Informations.begin(), Informations.end(), text) == Informations.end()) Informations.push_back(text);
  };
  e->SetExecutableLines({});

  AttachViews(Sim.get());
  // Each start loads the current project's watches; they are saved only back there.
  const std::string wch = platform::ChangeFileExt(project.DbgFile, ".wch");
  Storage.Bind(wch);
  Watch->LoadWatches(wch);
  ShowWatchWindow();
  return PrepareRun() != nullptr;
}

void TDebugCommands::StartDebugger() {
  if (InLoop) {
    AfterRun([this] { StartDebugger(); });
    return;
  }
  Errors.clear();
  Informations.clear();
  if (PrepareDebugger()) {
    IEditorPage* e = Main.ActiveEditor();
    Sim->Reset();
    DebuggingFlag = true;
    for (IDebugView* v : ViewList) v->DebugStarted();
    ShowExecutionPoint(e);
  }
  Main.CommandStatesChanged();
  ShowMessages();
}

void TDebugCommands::StopDebugger() {
  if (!Sim) return;
  Sim->Running = false;
  for (int i = 0; i < Main.PageCount(); ++i) {
    IEditorPage* p = Main.Page(i);
    p->SetExecutableLines({});
    p->SetExecutionLine(0);
  }
  ExecFile.clear();
  ExecLine = 0;
  Marked.clear();
  DebuggingFlag = false;
  for (IDebugView* v : ViewList) v->DebugStopped();
  Dock(Watch)->hide();
  Main.CommandStatesChanged();
}

void TDebugCommands::ShowWatchWindow() {
  QDockWidget* d = Dock(Watch);
  d->show();
  d->raise();
}

// ---------------------------------------------------------------------------------------
// Running and stepping

IEditorPage* TDebugCommands::PrepareRun() {
  IEditorPage* e = Main.ActiveEditor();
  if (!e || !Sim) return nullptr;
  Sim->Running = true;
  for (IDebugView* v : ViewList) v->RunBegins();
  Sim->ClearChangeMarks();
  // The line where the run starts stops being the execution point, in whichever page shows
  // it (another file's page may be in front).
  e->SetExecutionLine(0);
  for (int i = 0; i < Main.PageCount(); ++i)
    if (IEditorPage* p = Main.Page(i); p != e && !ExecFile.empty() && LowerName(p) == ExecFile) p->SetExecutionLine(0);
  ExecLine = 0;
  return e;
}

void TDebugCommands::Operate(Operation op) {
  if (InLoop) {
    AfterRun([this, op] { Operate(op); });
    return;
  }
  if (!DebuggingFlag || !Sim) return;
  IEditorPage* e = PrepareRun();
  if (!e) return;
  Errors.clear();
  Informations.clear();
  std::function<int()> step;
  TAVRSimulator* sim = Sim.get();
  switch (op) {
    case Operation::StepInto: step = [sim] { return sim->StepInto(); }; break;
    case Operation::StepOver: step = [sim] { return sim->StepOver(); }; break;
    case Operation::StepOut: step = [sim] { return sim->StepOut(); }; break;
    case Operation::Run: step = [sim] { return sim->Run(); }; break;
    case Operation::RunToCursor: {
      const std::string file = LowerName(e);
      const int line = e->CaretLine();
      step = [sim, file, line] { return sim->RunToCursor(file, line); };
      break;
    }
  }
  InLoop = true;
  Slices = 0;
  Main.CommandStatesChanged();
  try {
    // Pause clears Running between slices; the operation then ends after its next
    // instruction. The simulator stays alive: nothing that runs between slices frees it.
    // A slice takes a few microseconds and a pass of the event loop several, so the loop
    // runs about every 20 ms: the windows and Pause still answer at once to a person.
    Slices = sim->Drive(step, &Main.Pump(), std::chrono::milliseconds(20));
  } catch (...) {
  }
  InLoop = false;
  // A Run ends on the page that is active then; the other operations on their own.
  IEditorPage* shown = op == Operation::Run ? Main.ActiveEditor() : e;
  bool pageAlive = false;
  for (int i = 0; i < Main.PageCount(); ++i) pageAlive = pageAlive || Main.Page(i) == shown;
  ShowExecutionPoint(pageAlive ? shown : nullptr);
  Main.CommandStatesChanged();
  ShowMessages();
  RunDeferred();
}

void TDebugCommands::StepInto() { Operate(Operation::StepInto); }
void TDebugCommands::StepOver() { Operate(Operation::StepOver); }
void TDebugCommands::StepOut() { Operate(Operation::StepOut); }
void TDebugCommands::RunToCursor() { Operate(Operation::RunToCursor); }

void TDebugCommands::RunOrPause() {
  if (InLoop) {
    if (Sim) Sim->Running = false;  // pause: the loop ends after the current slice
    return;
  }
  Operate(Operation::Run);
}

void TDebugCommands::AfterRun(std::function<void()> command) {
  if (!InLoop) {
    command();
    return;
  }
  if (Sim) Sim->Running = false;
  Deferred.push_back(std::move(command));
}

void TDebugCommands::RunDeferred() {
  // Commands given during the run, in order, now that the loop has unwound.
  std::vector<std::function<void()>> pending;
  pending.swap(Deferred);
  for (auto& c : pending) c();
}

void TDebugCommands::ShowMessages() {
  // The simulator's boxes, once per operation, after the slices.
  std::vector<std::string> errors, infos;
  errors.swap(Errors);
  infos.swap(Informations);
  for (const std::string& m : errors) Prompter().Error(Q(m));
  for (const std::string& m : infos) Prompter().Info(Q(m));
}

void TDebugCommands::ShowExecutionPoint(IEditorPage* e) {
  for (IDebugView* v : ViewList) v->RunEnded();
  if (Sim) Sim->Running = false;
  if (e && Sim) {
    const std::string current = Sim->CurrentFile();
    const std::string path = current.empty() ? std::string() : Main.ProjectInfo().FindInSearchPath(current);
    if (path.empty()) {
      // A file that is not on the search path shows no execution line in another file.
      if (!platform::SameText(LowerName(e), current)) e = nullptr;
    } else if (!platform::SameText(e->FileName().toStdString(), path)) {
      Main.OpenFile(Q(path));
      e = Main.ActiveEditor();
      if (e && !platform::SameText(e->FileName().toStdString(), path)) e = nullptr;
    }
    if (e) {
      if (!Marked.count(LowerName(e))) MarkExecutableLines(e);
      ShowBreakpointMarks(e);
      const int line = Sim->CurrentLine();
      if (DebuggingFlag && line >= 1 && line <= LineCount(e)) {
        ExecFile = LowerName(e);
        ExecLine = line;
        e->SetExecutionLine(line);
        e->GotoLineColumn(line, 1);
        // The user goes on from the execution line: stepping again, or typing there.
        e->Widget()->setFocus(Qt::OtherFocusReason);
      }
      e->Widget()->update();
    }
  }
}

// ---------------------------------------------------------------------------------------
// Marks

std::vector<int> TDebugCommands::ExecutableLines(IEditorPage* e) const {
  std::vector<int> lines;
  if (!e || !Sim || !Marked.count(LowerName(e))) return lines;
  const std::string name = LowerName(e);
  for (const TExecutableLine& l : Sim->ExecutableLines())
    if (platform::SameText(l.FileName, name)) lines.push_back(l.Line);
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  return InsidePage(std::move(lines), e);
}

std::vector<int> TDebugCommands::BreakpointLines(IEditorPage* e) const {
  if (!e) return {};
  return InsidePage(Breakpoints->List().LinesOf(e->ShortName().toStdString()), e);
}

int TDebugCommands::ExecutionLine(IEditorPage* e) const {
  return e && DebuggingFlag && ExecLine > 0 && LowerName(e) == ExecFile ? ExecLine : 0;
}

void TDebugCommands::MarkExecutableLines(IEditorPage* e) {
  if (!e || !Sim) return;
  Marked.insert(LowerName(e));
  e->SetExecutableLines(ExecutableLines(e));
}

void TDebugCommands::ShowBreakpointMarks(IEditorPage* e) {
  if (e) e->SetBreakpointLines(BreakpointLines(e));
}

void TDebugCommands::PageChanged(IEditorPage* page) {
  auto mark = [this](IEditorPage* e) {
    if (DebuggingFlag && !Marked.count(LowerName(e)) && !e->FileName().isEmpty()) MarkExecutableLines(e);
    ShowBreakpointMarks(e);
  };
  mark(page);
  // A page that opens a file becomes active before its text is loaded: look again after.
  QPointer<QWidget> widget = page->Widget();
  QTimer::singleShot(0, this, [this, widget, mark] {
    if (!widget) return;
    for (int i = 0; i < Main.PageCount(); ++i)
      if (Main.Page(i)->Widget() == widget) mark(Main.Page(i));
  });
}

// ---------------------------------------------------------------------------------------
// Breakpoints

void TDebugCommands::GutterClicked(IEditorPage* page, int line) {
  if (!page || line < 1) return;
  const std::string name = page->ShortName().toStdString();
  const std::vector<int> listed = Breakpoints->List().LinesOf(name);
  // The list is the one store: a file's listed breakpoints are its marks, so a page opened
  // again never adds a second entry for the same line.
  if (std::find(listed.begin(), listed.end(), line) != listed.end())
    Breakpoints->RemoveBreakpoint(line, name);
  else
    Breakpoints->AddBreakpoint(line, name);
  ShowBreakpointMarks(page);
}

void TDebugCommands::ToggleBreakpoint() {
  if (IEditorPage* e = Main.ActiveEditor()) GutterClicked(e, e->CaretLine());
}

void TDebugCommands::ClearBreakpoints() {
  // Every entry goes, also those of files without an open page.
  Breakpoints->ClearAll();
  for (int i = 0; i < Main.PageCount(); ++i) ShowBreakpointMarks(Main.Page(i));
}

void TDebugCommands::GotoBreakpoint(const std::string& fileName, int line) {
  for (int i = 0; i < Main.PageCount(); ++i)
    if (platform::SameText(Main.Page(i)->ShortName().toStdString(), fileName)) {
      Main.SetActivePage(i);
      Main.Page(i)->GotoLineColumn(line, 1);
      return;
    }
}

// ---------------------------------------------------------------------------------------
// Watches, hints, memory

void TDebugCommands::AddWatch() {
  IEditorPage* e = Main.ActiveEditor();
  if (!e) return;
  Watch->AddWatchByName(e->WordAtCursor());
  if (Dock(Watch)->isHidden()) ShowWatchWindow();
  e->Widget()->setFocus();
}

void TDebugCommands::AddAll() {
  if (!Sim) return;
  Watch->AddAll();
}

void TDebugCommands::ClearHistory() {
  if (auto* history = View<TfrmHistory>()) history->Clear1Click();
}

// ---------------------------------------------------------------------------------------
// What the views ask

double TDebugCommands::ClockMHz() const { return Main.ProjectInfo().Clock; }

void TDebugCommands::WriteData(int address, int value) {
  if (Sim) Sim->WriteData(address, value);
}

void TDebugCommands::BeginEdit(IDebugView& view) {
  for (IDebugView* v : ViewList)
    if (v != &view) v->EditBegins();
}

void TDebugCommands::EndEdit(IDebugView& view) {
  for (IDebugView* v : ViewList)
    if (v != &view) v->EditEnded();
}

QString TDebugCommands::ValueHint(const QString& word) {
  IEditorPage* e = Main.ActiveEditor();
  if (!DebuggingFlag || !Sim || word.isEmpty() || !e) return {};
  return Cp1252ToQString(HoverHintText(*Sim, word.toStdString(), e->ShortName().toStdString()));
}

// ---------------------------------------------------------------------------------------
// Project and build

void TDebugCommands::ProjectClosing(const std::string& dbgFile) {
  if (Sim) Sim->Running = false;
  StopDebugger();
  if (dbgFile.empty()) return;
  const std::string wch = platform::ChangeFileExt(dbgFile, ".wch");
  if (Storage.MaySaveTo(wch)) Watch->SaveWatches(wch);
}

void TDebugCommands::BuildEnded(int, bool restart) {
  if (restart) StartDebugger();
}

// ---------------------------------------------------------------------------------------
// Joining

TDebugCommands* DebugCommandsOf(TfrmMain& main) {
  TDebugCommands* c = Joined();
  return c && &c->MainWindow() == &main ? c : nullptr;
}

void JoinDebugWindows(TfrmMain& main) { JoinDebugWindowsWith(main, {}); }

void JoinDebugWindowsWith(TfrmMain& main, std::vector<IDebugView*> extra) {
  std::vector<IDebugView*> views = MakeDebugViews(&main);
  views.insert(views.end(), extra.begin(), extra.end());
  auto commands = std::make_unique<TDebugCommands>(main, std::move(views));
  TDebugCommands* c = commands.get();
  Joined() = c;
  main.SetDebugOperations(std::move(commands));
  main.SetActionHandler("actAddAll", [c] { c->AddAll(); });
  main.SetActionHandler("actClearHistory", [c] { c->ClearHistory(); });
  // Commands that replace what the simulator runs wait for a run loop to unwind.
  for (const char* name : {"actBuild", "actBuildAll", "actBuildAndProgram"}) {
    const QString n = name;
    main.SetActionHandler(n, [c, &main, n] {
      c->AfterRun([&main, n] {
        if (n == "actBuild") main.Build();
        else if (n == "actBuildAll") main.BuildAll();
        else main.BuildAndProgram();
      });
    });
  }
  main.SetActionHandler("actCloseProject", [c, &main] {
    c->AfterRun([&main] {
      if (!main.Building()) main.CloseProject();
    });
  });
}
