#pragma once
// "Recursive Build": builds every project file found under a folder, or the current project
// once for every device, and writes a log. The runner is TBatchHooks / RunBatchOver...; this
// window binds it to the main window's builds and to the file scanner.
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TFindFiles;
class IIdeShell;

class TfrmRecursiveBuild : public QDialog {
  Q_OBJECT
public:
  explicit TfrmRecursiveBuild(IIdeShell& shell, QWidget* parent = nullptr);
  ~TfrmRecursiveBuild() override;

  void Button1Click();  // Start
  void Button2Click();  // Stop
  bool Busy() const { return busy_; }

  QLineEdit* Edit1() const { return edit1_; }
  QLineEdit* Edit2() const { return edit2_; }
  QLineEdit* Edit3() const { return edit3_; }
  QCheckBox* CheckBox1() const { return check1_; }
  QPushButton* StartButton() const { return button1_; }
  QPushButton* StopButton() const { return button2_; }
  QPlainTextEdit* Memo1() const { return memo1_; }
  QString StatusText() const;

protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

private:
  void RunBatch();
  void SetBusy(bool busy);
  void Done();

  IIdeShell& shell_;
  QLineEdit* edit1_;
  QLineEdit* edit2_;
  QLineEdit* edit3_;
  QCheckBox* check1_;
  QPushButton* button1_;
  QPushButton* button2_;
  QPlainTextEdit* memo1_;
  QLabel* status_;
  std::vector<std::string> projects_;
  std::unique_ptr<TFindFiles> finder_;
  bool stop_ = false;
  bool busy_ = false;
};
