#pragma once
// The progress window of a build: a label, a percentage bar and Cancel (also Esc), which
// sets the build's cancel flag. QtPump lets the event loop run from inside the build.
#include <QDialog>

#include "Pump.h"

class QLabel;
class QProgressBar;
class QPushButton;

class TfrmProgress : public QDialog {
  Q_OBJECT
public:
  TfrmProgress(platform::CancelFlag& cancel, QWidget* parent = nullptr);
  void ShowProgress(const QString& text, int percent);
  QString Text() const;
  int Percent() const;
  bool Cancelled() const { return cancel_.Cancelled(); }
  // Presses Cancel.
  void CancelBuild();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

private:
  platform::CancelFlag& cancel_;
  QLabel* label_;
  QProgressBar* bar_;
  QPushButton* cancelButton_;
};

// Runs the events waiting in the queue once; counts the calls (tests read Calls()).
class QtPump final : public platform::IPump {
public:
  void ProcessMessages() override;
  int Calls() const { return calls_; }

private:
  int calls_ = 0;
};
