/*
 * Plays queued answers back to code that asks questions. The answer methods queue values whose
 * variant type marks the sort of prompt they fit, and Ask logs the request before Take matches it
 * against the front of that queue. Order across sorts matters: a file answer in front blocks a
 * button answer behind it.
 */
#include "ScriptedPrompter.h"

ScriptedPrompter& ScriptedPrompter::Answer(PromptButton button) {
  answers_.emplace_back(button);
  return *this;
}

ScriptedPrompter& ScriptedPrompter::AnswerFile(const QString& path) {
  answers_.emplace_back(path);
  return *this;
}

ScriptedPrompter& ScriptedPrompter::AnswerFiles(const QStringList& paths) {
  answers_.emplace_back(paths);
  return *this;
}

ScriptedPrompter& ScriptedPrompter::AnswerInput(const QString& value) {
  // The wrapper keeps typed text apart from a path, which is a bare QString in the variant.
  answers_.emplace_back(InputAnswer{value});
  return *this;
}

QStringList ScriptedPrompter::Messages() const {
  QStringList out;
  for (const auto& r : log_)
    if (r.type == PromptRecord::Type::Message) out << r.text;
  return out;
}

// The default button stays set.
void ScriptedPrompter::Clear() {
  answers_.clear();
  log_.clear();
  unexpected_ = 0;
}

template <class T>
bool ScriptedPrompter::Take(T& out) {
  // A front answer of another type stays queued, and `out` keeps its value.
  if (answers_.empty() || !std::holds_alternative<T>(answers_.front())) {
    ++unexpected_;
    return false;
  }
  out = std::get<T>(answers_.front());
  answers_.pop_front();
  return true;
}

PromptAnswer ScriptedPrompter::Ask(const PromptRequest& r) {
  log_.append(r);
  PromptAnswer a;
  const bool buttonNext = !answers_.empty() && std::holds_alternative<PromptButton>(answers_.front());
  const bool fileNext = !answers_.empty() && std::holds_alternative<QString>(answers_.front());
  using T = PromptRequest::Type;
  switch (r.type) {
    // last() needs a non-empty list: with no buttons, either the first branch answers or Take
    // succeeds.
    case T::Message:
      // A box with only OK needs no answer.
      if (r.buttons.size() <= 1 && !buttonNext)
        a.button = r.buttons.isEmpty() ? PromptButton::Ok : r.buttons.first();
      else if (default_ != PromptButton::None && !buttonNext)
        a.button = default_;
      else if (!Take(a.button))
        a.button = r.buttons.contains(PromptButton::Cancel) ? PromptButton::Cancel : r.buttons.last();
      break;
    case T::OpenFiles:
      if (!fileNext) {
        Take(a.files);
        break;
      }
      [[fallthrough]];  // one scripted file answers a dialog for several too
    case T::OpenFile:
    case T::SaveFile:
    case T::Folder: {
      QString s;
      // An empty path is used up but leaves files empty.
      if (Take(s) && !s.isEmpty()) a.files = QStringList{s};
      break;
    }
    case T::Input: {
      InputAnswer in;
      a.accepted = Take(in) && !in.value.isEmpty();
      a.value = in.value;
      break;
    }
  }
  return a;
}
