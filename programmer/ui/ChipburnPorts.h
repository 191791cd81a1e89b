#pragma once
// The programmer core's user-interface ports over Qt: message boxes (real ones, or answers
// from a script that also prints each box), the gauge with its label, the status panels of
// the main window, the event pump of long operations and the poster of window messages.
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <deque>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "Ports.h"
#include "Pump.h"

class QMessageBox;
class QWidget;

namespace chipburn {

// The message box as QtUi shows it (No is the default of a Yes/No box).
std::unique_ptr<QMessageBox> MakeMessageBox(const std::string& text, const std::string& caption, BoxIcon icon,
                                            BoxButtons buttons, QWidget* parent);

class QtUi final : public IUi {
public:
  BoxResult MessageBox(const std::string& text, const std::string& caption, BoxIcon icon,
                       BoxButtons buttons) override;

  // Scripted answers: while `scripted` is on, no box is shown; each is logged (and printed
  // to standard output when `print` is on) and a Yes/No box takes the next answer (No when
  // none is left).
  bool scripted = false;
  bool print = false;
  std::deque<BoxResult> answers;
  struct Box {
    std::string text, caption;
    BoxIcon icon;
    BoxButtons buttons;
    BoxResult answer;
  };
  std::vector<Box> log;
  std::vector<std::string> Texts() const;
  // Parses "yes,no,..." into answers.
  void SetAnswers(const std::string& list);
  // The main window: a box asked outside any modal dialog waits over it (null: no parent).
  QPointer<QWidget> parent;
};

// The gauge keeps every value inside its range.
class QtProgress final : public IProgress {
public:
  QtProgress(QProgressBar* gauge, QLabel* label) : gauge_(gauge), label_(label) {}
  void SetRange(long minimum, long maximum) override;
  void SetPosition(long position) override;
  void SetVisible(bool visible) override;

private:
  QPointer<QProgressBar> gauge_;
  QPointer<QLabel> label_;
};

class QtStatus final : public IStatus {
public:
  // The labels of the three bars' panels, by bar and panel (missing ones are null).
  std::function<QLabel*(StatusBar, int)> panel;
  void SetPanel(StatusBar bar, int panel, const std::string& text) override;
};

// Runs pending events after showing what the operation changed (`beforeEvents`).
class QtPump final : public platform::IPump {
public:
  std::function<void()> beforeEvents;
  void ProcessMessages() override;
};

// Queues a message to `dispatch` on the event loop.
class QtPoster final : public IPoster {
public:
  QPointer<QWidget> receiver;
  std::function<void(int)> dispatch;
  std::function<void(int)> beforePost;
  void Post(int message) override;
};

}  // namespace chipburn
