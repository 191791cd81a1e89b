#pragma once
// The IDE's main window.
#include <QMainWindow>

class TfrmMain : public QMainWindow {
  Q_OBJECT
public:
  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;
};
