/*
 * Keeps the breakpoints in a list and mirrors them in a two-column tree. Adding, removing and
 * clearing change the list first and then rebuild the tree from it; a change made through List()
 * shows only at the next rebuild. A double click sends the row's file and line to the host.
 */
#include "unViewBreakPoints.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Paths.h"

TDebugViewCommand TfrmViewBreakPoints::Command() const {
  return {"actViewBreakpoints", "Run", "&View Breakpoints", "Shift+F4", 1, Qt::BottomDockWidgetArea};
}

void TfrmViewBreakPoints::JoinSession(IDebugViewHost& host) {
  // The host is held by reference and must live as long as rows can be double-clicked.
  OnGotoBreakpoint = [&host](const std::string& f, int l) { host.GotoSource(f, l); };
}

TfrmViewBreakPoints::TfrmViewBreakPoints(QWidget* parent) : QWidget(parent) {
  setObjectName("frmViewBreakPoints");
  setWindowTitle("Breakpoints");
  ListView1 = new QTreeWidget(this);
  ListView1->setObjectName("ListView1");
  ListView1->setHeaderLabels({"Unit", "Line Number"});
  ListView1->setRootIsDecorated(false);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setColumnWidth(0, 150);
  ListView1->setColumnWidth(1, 100);
  connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
    if (!item) return;
    // File and line are read from the row's shown texts, so a change to the captions or columns
    // also changes what the host is asked to open.
    const std::string file = item->text(0).toStdString();
    if (!platform::Trim(file).empty() && OnGotoBreakpoint) OnGotoBreakpoint(file, item->text(1).toInt());
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ListView1);
  resize(280, 200);
}

void TfrmViewBreakPoints::AddBreakpoint(int line, const std::string& fileName) {
  Breakpoints.Add(fileName, line);
  Rebuild();
}

void TfrmViewBreakPoints::RemoveBreakpoint(int line, const std::string& fileName) {
  // A pair that is not in the list leaves the tree alone, with its selection and scroll position.
  if (Breakpoints.Remove(fileName, line)) Rebuild();
}

void TfrmViewBreakPoints::ClearAll() {
  Breakpoints.Clear();
  Rebuild();
}

void TfrmViewBreakPoints::Rebuild() {
  ListView1->clear();
  for (int i = 0; i < Breakpoints.Count(); ++i)
    new QTreeWidgetItem(ListView1, {QString::fromStdString(Breakpoints.Caption(i)), QString::number(Breakpoints.Line(i))});
}
