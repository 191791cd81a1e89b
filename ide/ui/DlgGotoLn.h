#pragma once
// "GotoLine": asks for a line number; Result() is the line, or -1 after Cancel.
#include <QDialog>

class QLineEdit;

class TfrmGotoLine : public QDialog {
  Q_OBJECT
public:
  explicit TfrmGotoLine(QWidget* parent = nullptr);
  int Result() const { return result_; }
  // The active editor's line count, for the range check of OK (0: unknown).
  void SetLineCount(int lines) { lineCount_ = lines; }
  QLineEdit* LineBox() const { return JvEdit1; }

public slots:
  void accept() override;
  void reject() override;

protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QLineEdit* JvEdit1;
  int result_ = -1;
  int lineCount_ = 0;
};
