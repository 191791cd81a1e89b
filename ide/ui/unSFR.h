#pragma once
// "SFR": meant to group a device's special function registers by peripheral. It is created
// at start-up and never shown (its command is always disabled); its six pages are empty.
#include <QWidget>

class QToolBox;

class TfrmSFR : public QWidget {
  Q_OBJECT
public:
  explicit TfrmSFR(QWidget* parent = nullptr);
  QToolBox* Pane() const { return pane_; }
  int Theme() const { return theme_; }
  void SetTheme(int theme);

private:
  QToolBox* pane_;
  int theme_ = 0;
};

// "Time": the library and compile times (labels only).
class TfrmTime : public QWidget {
  Q_OBJECT
public:
  explicit TfrmTime(QWidget* parent = nullptr);
};
