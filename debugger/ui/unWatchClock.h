#pragma once
// "Clock": cycle counts and simulated times since the start, the last action and a reset.
#include <QWidget>
#include <functional>

#include "DebugViews.h"

class QLineEdit;
class QPushButton;

class TfrmWatchClock : public QWidget {
  Q_OBJECT
public:
  explicit TfrmWatchClock(QWidget* parent = nullptr);
  void SetSimulator(TAbstractDebuger* sim) { Sim = sim; }
  // Whether debugging runs and the project clock in MHz, asked at every update.
  std::function<bool()> Debugging;
  std::function<double()> ClockMHz;
  void UpdateCounters();
  void ResetCounters() { Counters.Reset(); }
  void SetMarkAction(bool on) { Counters.MarkAction = on; }
  QLineEdit* Box(int n) const;  // Edit1 .. Edit6
  QPushButton* ResetButton() const { return Button; }

protected:
  void showEvent(QShowEvent* e) override;

private:
  TAbstractDebuger* Sim = nullptr;
  TClockCounters Counters;
  QLineEdit* Edits[6]{};
  QPushButton* Button;
};
