#pragma once
// "Clock": cycle counts and simulated times since the start, the last action and a reset.
#include <QWidget>
#include <functional>

#include "DebugViews.h"
#include "IDebugView.h"

class QLineEdit;
class QPushButton;

class TfrmWatchClock : public QWidget, public IDebugView {
  Q_OBJECT
public:
  explicit TfrmWatchClock(QWidget* parent = nullptr);
  // ---- IDebugView: a new simulator counts from zero; each run or step is an action ----
  QWidget* Widget() override { return this; }
  TDebugViewCommand Command() const override;
  void JoinSession(IDebugViewHost& host) override;
  void AttachSimulator(TAVRSimulator* sim) override;
  void RunEnded() override;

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
