#pragma once
// "Edit Registers": R0..R31 as editable boxes, the status register as a line of flags.
#include <QWidget>
#include <array>
#include <functional>

#include "DebugViews.h"
#include "IDebugView.h"

class QLabel;
class QLineEdit;

class TfrmEditRegisters : public QWidget, public IDebugView {
  Q_OBJECT
public:
  explicit TfrmEditRegisters(QWidget* parent = nullptr);
  // ---- IDebugView: a register edit is an edit the other views follow ----
  QWidget* Widget() override { return this; }
  TDebugViewCommand Command() const override;
  void JoinSession(IDebugViewHost& host) override;
  void AttachSimulator(TAVRSimulator* sim) override;
  void RunEnded() override { UpdateRegisters(); }
  void EditEnded() override { UpdateRegisters(); }

  void SetSimulator(TAbstractDebuger* sim) { Sim = sim; }
  void UpdateRegisters();
  QLineEdit* Box(int r) const { return Boxes.at(size_t(r)); }
  QLabel* StatusLabel() const { return SRLabel; }
  // Called around a register write: the watch and RAM windows' BeginRun and EndRun, and the
  // RAM grid's repaint.
  std::function<void()> OnBeginEdit, OnEndEdit;

private:
  void BoxEdited(int r, const QString& text);
  TAbstractDebuger* Sim = nullptr;
  TRegisterModel Model;
  std::array<QLineEdit*, 32> Boxes{};
  QLabel* SRLabel;
};
