#pragma once
// "Edit Value": the value of one watched variable in a chosen representation, and the
// representation and signedness the watch window shows it with. The texts and parsing live
// in TEditValueModel; this dialog binds them to its controls.
#include <QDialog>
#include <QLineEdit>

#include "EditValue.h"

class QCheckBox;
class QPushButton;
class QRadioButton;

// The value field: letters shown in upper case, and at most MaxTypedLength characters may be
// typed or pasted. Texts set by the program (a 40-character binary value) are never cut; an
// edit that would make such a text longer is refused.
class TLimitedEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit TLimitedEdit(int maxTyped, QWidget* parent = nullptr);

protected:
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;

private:
  void Guard(const std::function<void()>& edit);
  int MaxTyped;
};

class TfrmEditWatch : public QDialog {
  Q_OBJECT
public:
  explicit TfrmEditWatch(QWidget* parent = nullptr);

  // Fills the dialog from a watch (its value read from memory) before it is shown.
  void Open(const TWatchClass* watch, const TAbstractDebuger& sim);
  TEditValueModel& Model() { return Values; }
  // -1 after Cancel or a failed parse.
  int ResultRepresentation() const { return Values.ResultRepresentation; }

  QLineEdit* JvEdit1() const { return Field; }
  QRadioButton* Choice(int representation) const { return Choices[representation]; }
  QCheckBox* SignedBox() const { return SignedCheck; }
  QPushButton* OkButton() const { return Button2; }
  QPushButton* CancelButton() const { return Button3; }

  // Parses the field; on an error shows its box. True on success.
  bool ParseField();

protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  void ShowValue();
  void Choose(int choice);
  TEditValueModel Values;
  TLimitedEdit* Field;
  QRadioButton* Choices[5]{};
  QCheckBox* SignedCheck;
  QPushButton* Button2;
  QPushButton* Button3;
  bool Showing = false;
};
