#pragma once
// "Breakpoints": the breakpoint list that the simulator tests, kept across debugging runs.
#include <QWidget>
#include <functional>
#include <string>

#include "IDebugView.h"
#include "unDebugger.h"

class QTreeWidget;

class TfrmViewBreakPoints : public QWidget, public IDebugView {
  Q_OBJECT
public:
  explicit TfrmViewBreakPoints(QWidget* parent = nullptr);
  // ---- IDebugView: the list outlives the simulators; a double click shows the line ----
  QWidget* Widget() override { return this; }
  TDebugViewCommand Command() const override;
  void JoinSession(IDebugViewHost& host) override;
  void AttachSimulator(TAVRSimulator*) override {}

  TBreakpointList& List() { return Breakpoints; }
  void AddBreakpoint(int line, const std::string& fileName);
  void RemoveBreakpoint(int line, const std::string& fileName);
  // Empties the whole list, also the entries of files without an open page.
  void ClearAll();
  std::function<void(const std::string&, int)> OnGotoBreakpoint;
  QTreeWidget* ListView() const { return ListView1; }

private:
  void Rebuild();
  TBreakpointList Breakpoints;
  QTreeWidget* ListView1;
};
