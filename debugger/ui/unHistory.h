#pragma once
// "History": the newest 500 executed instructions. The text is read from the simulator's
// ring after each run or step, never per instruction.
#include <QWidget>

class QPlainTextEdit;
class TAVRSimulator;

class TfrmHistory : public QWidget {
  Q_OBJECT
public:
  explicit TfrmHistory(QWidget* parent = nullptr);
  void SetSimulator(TAVRSimulator* sim);
  // Shows the simulator's ring.
  void Refresh();
  void Clear1Click();
  QPlainTextEdit* Editor() const { return mHistory; }

private:
  TAVRSimulator* Sim = nullptr;
  QPlainTextEdit* mHistory;
};
