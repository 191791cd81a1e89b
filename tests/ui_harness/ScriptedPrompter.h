#pragma once
// A prompter whose answers a test scripts in advance. Every box and dialog asked is logged
// (kind, caption, text) so the test can check the exact texts. A question with no scripted
// answer left is logged as unexpected and answered Cancel (or an empty file name), so a test
// that forgot one fails on Unexpected() instead of hanging on a modal box.
#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <variant>

#include "Prompter.h"

// What the test sees of each question: the request as asked.
using PromptRecord = PromptRequest;

class ScriptedPrompter final : public IPrompter {
public:
  // Scripted answers, taken in order by the next prompt of the matching sort.
  ScriptedPrompter& Answer(PromptButton button);
  ScriptedPrompter& AnswerFile(const QString& path);  // open, save and folder dialogs
  ScriptedPrompter& AnswerFiles(const QStringList& paths);
  ScriptedPrompter& AnswerInput(const QString& value);  // an empty string: cancelled
  // Answers every message box with no scripted answer by this button (None: do not).
  void SetDefaultAnswer(PromptButton button) { default_ = button; }

  const QList<PromptRecord>& Log() const { return log_; }
  // Texts of the message boxes shown, in order.
  QStringList Messages() const;
  // Prompts that found no scripted answer.
  int Unexpected() const { return unexpected_; }
  // Answers not used up.
  int Pending() const { return static_cast<int>(answers_.size()); }
  void Clear();

  PromptAnswer Ask(const PromptRequest& request) override;

private:
  struct InputAnswer { QString value; };
  using AnswerItem = std::variant<PromptButton, QString, QStringList, InputAnswer>;
  template <class T> bool Take(T& out);

  std::deque<AnswerItem> answers_;
  QList<PromptRecord> log_;
  int unexpected_ = 0;
  PromptButton default_ = PromptButton::None;
};
