#pragma once
// The debug windows as the debug commands see them. Each window implements IDebugView and is
// listed once (DebugViewList.cpp); the commands make every listed view, join it to the main
// window with its command, menu row, enabled rule and dock, and walk the list to hand the
// views the simulator and to refresh them around each run or step. A new debug window needs
// nothing more than its class and its line in the list.
#include <Qt>
#include <string>

class QWidget;
class TAVRSimulator;
class IDebugView;

// What a view may ask of the debug session it joined.
class IDebugViewHost {
public:
  virtual ~IDebugViewHost() = default;
  virtual bool Debugging() const = 0;
  // The project's clock in MHz.
  virtual double ClockMHz() const = 0;
  // A person wrote a byte of data memory in `view` (the RAM grid).
  virtual void WriteData(int address, int value) = 0;
  // `view` is about to change, or has changed, the simulator's registers or memory; the other
  // views stop reading it meanwhile and show the new state after.
  virtual void BeginEdit(IDebugView& view) = 0;
  virtual void EndEdit(IDebugView& view) = 0;
  // Shows `line` of the open page of `fileName`.
  virtual void GotoSource(const std::string& fileName, int line) = 0;
};

// The command that shows and hides a view: its row in a menu and its dock.
struct TDebugViewCommand {
  const char* Action;  // object name of the command ("actViewRam")
  const char* Menu;    // the menu it is listed in ("mnuDebugWindows", "Run")
  const char* Text;    // its menu text
  const char* Key;     // its shortcut ("" for none)
  // Where the command stands among the debug views' commands of its menu (ascending); the
  // docks keep the order of the list.
  int MenuOrder;
  Qt::DockWidgetArea Area;  // the dock's first place
};

class IDebugView {
public:
  virtual ~IDebugView() = default;
  virtual QWidget* Widget() = 0;
  virtual TDebugViewCommand Command() const = 0;
  // Whether the command is enabled; by default while debugging.
  virtual bool CommandEnabled(const IDebugViewHost& host) const { return host.Debugging(); }
  // Joins the session: the view keeps `host` for what it asks.
  virtual void JoinSession(IDebugViewHost& host) { (void)host; }
  // The simulator to show; null lets go of the old one before it is freed.
  virtual void AttachSimulator(TAVRSimulator* sim) = 0;
  // The simulator was reset at the start of debugging.
  virtual void DebugStarted() {}
  // Debugging ended.
  virtual void DebugStopped() {}
  // A run or step begins: the view stops reading the simulator until RunEnded.
  virtual void RunBegins() {}
  // The run or step ended: the view shows the simulator's state.
  virtual void RunEnded() {}
  // Another view is about to change, or changed, registers or memory (see
  // IDebugViewHost::BeginEdit).
  virtual void EditBegins() {}
  virtual void EditEnded() {}
};
