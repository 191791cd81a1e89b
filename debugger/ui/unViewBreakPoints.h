#pragma once
// "Breakpoints": the breakpoint list that the simulator tests, kept across debugging runs.
#include <QWidget>
#include <functional>
#include <string>

#include "unDebugger.h"

class QTreeWidget;

class TfrmViewBreakPoints : public QWidget {
  Q_OBJECT
public:
  explicit TfrmViewBreakPoints(QWidget* parent = nullptr);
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
