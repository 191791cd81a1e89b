#pragma once
// The main window's debug commands over the simulator: starting and stopping debugging, the
// run and step commands driven in slices with the user interface pumped between them, the
// execution point, executable-line and breakpoint marks of the pages, the value hints, the
// watch list and the debug windows, which join the main window as dockable windows.
//
// The debug windows are the views of DebugViewList.cpp (see IDebugView.h): the commands make
// each, join it to the main window with its command, and walk the list to hand the views the
// simulator and to refresh them. Two of them also serve commands of their own: the watch
// window holds the watch list, the breakpoints window the breakpoint list.
//
// Only one run loop exists at a time. While it runs, Pause and Stop act at once; any other
// command that needs the simulator (start, steps, builds, closing the project) clears
// Running and is carried out once the loop has unwound, so nothing frees the simulator
// under a running slice.
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "IDebugView.h"
#include "ShellSeams.h"
#include "WatchFile.h"

class QDockWidget;
class TAVRSimulator;
class TfrmMain;
class TfrmViewBreakPoints;
class TfrmWatchValues;

class TDebugCommands final : public QObject, public IDebugOperations, public IDebugViewHost {
  Q_OBJECT
public:
  // Joins `views` (made with `main` as their parent) to `main`; among them a watch window and
  // a breakpoints window.
  TDebugCommands(TfrmMain& main, std::vector<IDebugView*> views);
  ~TDebugCommands() override;

  // ---- IDebugOperations ----
  bool Debugging() const override { return DebuggingFlag; }
  void StartDebugger() override;
  void RunOrPause() override;
  void StopDebugger() override;
  void StepInto() override;
  void StepOver() override;
  void StepOut() override;
  void RunToCursor() override;
  void ToggleBreakpoint() override;
  void ClearBreakpoints() override;
  void AddWatch() override;
  void GutterClicked(IEditorPage* page, int line) override;
  QString ValueHint(const QString& word) override;
  void PageChanged(IEditorPage* page) override;
  void ProjectClosing(const std::string& dbgFile) override;
  void BuildEnded(int result, bool restart) override;

  // ---- the rest of the Run menu ----
  void AddAll();
  void ClearHistory();
  void GotoBreakpoint(const std::string& fileName, int line);

  // ---- IDebugViewHost ----
  double ClockMHz() const override;
  void WriteData(int address, int value) override;
  void BeginEdit(IDebugView& view) override;
  void EndEdit(IDebugView& view) override;
  void GotoSource(const std::string& fileName, int line) override { GotoBreakpoint(fileName, line); }
  // Runs `command` now, or, while a run loop is active, pauses it and runs `command` once
  // the loop has unwound.
  void AfterRun(std::function<void()> command);

  // ---- state ----
  TAVRSimulator* Simulator() const { return Sim.get(); }
  bool InRun() const { return InLoop; }
  // Slices of the last run or step operation.
  int LastSlices() const { return Slices; }
  // The marks a page shows: its file's listed breakpoints, its executable lines while
  // debugging, and the execution line (0: none).
  std::vector<int> BreakpointLines(IEditorPage* page) const;
  std::vector<int> ExecutableLines(IEditorPage* page) const;
  int ExecutionLine(IEditorPage* page) const;
  const std::set<std::string>& MarkedFiles() const { return Marked; }
  const TWatchStorage& WatchStorage() const { return Storage; }

  const std::vector<IDebugView*>& Views() const { return ViewList; }
  // The view of class W, or null.
  template <class W>
  W* View() const {
    for (IDebugView* v : ViewList)
      if (auto* w = dynamic_cast<W*>(v)) return w;
    return nullptr;
  }
  TfrmWatchValues* WatchWindow() const { return Watch; }
  TfrmViewBreakPoints* BreakpointsWindow() const { return Breakpoints; }
  QDockWidget* Dock(QWidget* window) const;
  TfrmMain& MainWindow() const { return Main; }

protected:
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  enum class Operation { StepInto, StepOver, StepOut, RunToCursor, Run };
  bool PrepareDebugger();
  IEditorPage* PrepareRun();
  void Operate(Operation op);
  void ShowExecutionPoint(IEditorPage* e);
  void MarkExecutableLines(IEditorPage* e);
  void ShowBreakpointMarks(IEditorPage* e);
  void ShowMessages();
  void RunDeferred();
  void ShowWatchWindow();
  void AttachViews(TAVRSimulator* sim);
  static std::string LowerName(IEditorPage* e);

  TfrmMain& Main;
  std::unique_ptr<TAVRSimulator> Sim;
  bool DebuggingFlag = false;
  bool InLoop = false;
  int Slices = 0;
  std::set<std::string> Marked;
  std::string ExecFile;  // the page file (lower-case name) and line of the execution point
  int ExecLine = 0;
  TWatchStorage Storage;
  std::vector<std::string> Errors, Informations;
  std::vector<std::function<void()>> Deferred;

  std::vector<IDebugView*> ViewList;
  TfrmWatchValues* Watch = nullptr;
  TfrmViewBreakPoints* Breakpoints = nullptr;
  std::vector<std::pair<QWidget*, QDockWidget*>> Docks;
};

// Joins the debug windows of DebugViewList.cpp and the debug commands to the main window.
// Register with AddShellExtension(JoinDebugWindows).
void JoinDebugWindows(TfrmMain& main);
// The same with `extra` views after the listed ones (made with `main` as their parent).
void JoinDebugWindowsWith(TfrmMain& main, std::vector<IDebugView*> extra);
// The debug commands joined to `main`, or null.
TDebugCommands* DebugCommandsOf(TfrmMain& main);
