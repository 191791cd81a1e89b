/*
 * Shows cycle counts and times in three rows, computed by Counters from the simulator's cycle
 * count. UpdateCounters fills the boxes and is reached from the end of a run, the reset button and
 * the showing of the window. Boxes are numbered 1 to 6 in an order that differs from their rows,
 * so each access goes through the two row tables.
 */
#include "unWatchClock.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "unAVRSimulator.h"
#include "unDebugger.h"

TfrmWatchClock::TfrmWatchClock(QWidget* parent) : QWidget(parent) {
  setObjectName("frmWatchClock");
  setWindowTitle("Clock");
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Cycles:", this), 0, 1);
  grid->addWidget(new QLabel("Time:", this), 0, 2);
  const char* rows[3] = {"Current Count:", "Delta:", "Stopwatch:"};
  // Edit numbers by row: cycles 1, 3, 2 and times 4, 6, 5.
  const int cycleBox[3] = {1, 3, 2}, timeBox[3] = {4, 6, 5};
  // Indexed by box number, which starts at 1; the empty first entry only fills place 0.
  const char* hints[7] = {"",
                          "Total count of cycles since the Debugger was started",
                          "Count since the last reset",
                          "Count change since the last Debugger action",
                          "Cumulative count since the debugger was started",
                          "Difference in count since the last reset to zero",
                          "Difference in count since the last debugger action"};
  for (int r = 0; r < 3; ++r) {
    grid->addWidget(new QLabel(rows[r], this), r + 1, 0);
    for (int k = 0; k < 2; ++k) {
      // For the Delta row, r = 1, the time column k = 1 gives n = 6: Edit6 stands in grid row 2,
      // column 2 and is kept in Edits[5].
      const int n = k == 0 ? cycleBox[r] : timeBox[r];
      auto* e = new QLineEdit(this);
      e->setObjectName(QString("Edit%1").arg(n));
      e->setReadOnly(true);
      e->setToolTip(hints[n]);
      e->setMinimumWidth(130);
      grid->addWidget(e, r + 1, k + 1);
      Edits[n - 1] = e;
    }
  }
  Button = new QPushButton("Reset To &Zero", this);
  grid->addWidget(Button, 4, 1, 1, 2);
  connect(Button, &QPushButton::clicked, this, [this] {
    if (Sim) Counters.ResetToZero(Sim->CycleCount);
    UpdateCounters();
  });
}

TDebugViewCommand TfrmWatchClock::Command() const {
  return {"actViewClock", "mnuDebugWindows", "View &Clock", "Ctrl+F6", 4, Qt::RightDockWidgetArea};
}

void TfrmWatchClock::JoinSession(IDebugViewHost& host) {
  // Both values are asked of the host at each update and not copied, so the host must outlive this
  // use.
  Debugging = [&host] { return host.Debugging(); };
  ClockMHz = [&host] { return host.ClockMHz(); };
}

void TfrmWatchClock::AttachSimulator(TAVRSimulator* sim) {
  SetSimulator(sim);
  // Letting go of a simulator with null keeps the counters and the numbers on screen, so the last
  // counts can still be read.
  if (sim) ResetCounters();
}

void TfrmWatchClock::RunEnded() {
  // The mark goes in before the update, so that this update counts as an action.
  SetMarkAction(true);
  UpdateCounters();
}

QLineEdit* TfrmWatchClock::Box(int n) const { return n >= 1 && n <= 6 ? Edits[n - 1] : nullptr; }

void TfrmWatchClock::UpdateCounters() {
  if (!Sim) return;
  TClockCounters::Texts t;
  // Without a joined session the clock counts as 0 MHz and debugging as off. When Update returns
  // false the boxes keep their texts.
  if (!Counters.Update(Sim->CycleCount, ClockMHz ? ClockMHz() : 0.0, Debugging && Debugging(), t)) return;
  // Must match the tables in the constructor, or numbers land in boxes with another label and
  // hint.
  const int cycleBox[3] = {1, 3, 2}, timeBox[3] = {4, 6, 5};
  for (int r = 0; r < 3; ++r) {
    Edits[cycleBox[r] - 1]->setText(QString::fromStdString(t.Cycles[r]));
    Edits[timeBox[r] - 1]->setText(QString::fromStdString(t.Times[r]));
  }
}

void TfrmWatchClock::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // No action is marked here, as opening the window is not a run or step.
  UpdateCounters();
}
