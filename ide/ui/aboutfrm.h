#pragma once
// The about box: the description and three links, each with "Copy link to clipboard".
#include <QDialog>
#include <string>

class TQLActiveLabel;
class QPlainTextEdit;

class TAboutF : public QDialog {
  Q_OBJECT
public:
  explicit TAboutF(QWidget* parent = nullptr);
  TQLActiveLabel* EmailLink() const { return email_; }
  TQLActiveLabel* WebLink() const { return web_; }
  TQLActiveLabel* ForumLink() const { return forum_; }
  QPlainTextEdit* Description() const { return memo_; }
  // Reads the three addresses ("About" section of the settings file; neutral placeholders
  // when absent).
  void LoadAddresses(const std::string& settingsFile);

protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TQLActiveLabel* AddLink(const QString& caption, class QGridLayout* grid, int row);

  QWidget* image_;
  QPlainTextEdit* memo_;
  TQLActiveLabel* email_;
  TQLActiveLabel* web_;
  TQLActiveLabel* forum_;
};
