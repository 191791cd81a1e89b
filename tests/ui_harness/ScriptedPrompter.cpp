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
  answers_.emplace_back(InputAnswer{value});
  return *this;
}

QStringList ScriptedPrompter::Messages() const {
  QStringList out;
  for (const auto& r : log_)
    if (r.type == PromptRecord::Type::Message) out << r.text;
  return out;
}

void ScriptedPrompter::Clear() {
  answers_.clear();
  log_.clear();
  unexpected_ = 0;
}

template <class T>
bool ScriptedPrompter::Take(T& out) {
  if (answers_.empty() || !std::holds_alternative<T>(answers_.front())) {
    ++unexpected_;
    return false;
  }
  out = std::get<T>(answers_.front());
  answers_.pop_front();
  return true;
}

PromptButton ScriptedPrompter::Message(PromptKind kind, const QString& caption, const QString& text,
                                       const PromptButtons& buttons) {
  log_.append({PromptRecord::Type::Message, kind, caption, text, buttons});
  // A box with only OK needs no answer.
  if (buttons.size() <= 1 && (answers_.empty() || !std::holds_alternative<PromptButton>(answers_.front())))
    return buttons.isEmpty() ? PromptButton::Ok : buttons.first();
  if (default_ != PromptButton::None &&
      (answers_.empty() || !std::holds_alternative<PromptButton>(answers_.front())))
    return default_;
  PromptButton b = PromptButton::Cancel;
  if (!Take(b)) return buttons.contains(PromptButton::Cancel) ? PromptButton::Cancel : buttons.last();
  return b;
}

QString ScriptedPrompter::OpenFileName(const QString& caption, const QString& folder, const QString&) {
  log_.append({PromptRecord::Type::OpenFile, PromptKind::Information, caption, folder, {}});
  QString s;
  Take(s);
  return s;
}

QStringList ScriptedPrompter::OpenFileNames(const QString& caption, const QString& folder, const QString&) {
  log_.append({PromptRecord::Type::OpenFiles, PromptKind::Information, caption, folder, {}});
  QStringList s;
  if (!answers_.empty() && std::holds_alternative<QString>(answers_.front())) {
    QString one;
    Take(one);
    return {one};
  }
  Take(s);
  return s;
}

QString ScriptedPrompter::SaveFileName(const QString& caption, const QString& suggested, const QString&) {
  log_.append({PromptRecord::Type::SaveFile, PromptKind::Information, caption, suggested, {}});
  QString s;
  Take(s);
  return s;
}

QString ScriptedPrompter::FolderName(const QString& caption, const QString& folder) {
  log_.append({PromptRecord::Type::Folder, PromptKind::Information, caption, folder, {}});
  QString s;
  Take(s);
  return s;
}

bool ScriptedPrompter::InputText(const QString& caption, const QString& label, QString& value) {
  log_.append({PromptRecord::Type::Input, PromptKind::Information, caption, label, {}});
  InputAnswer a;
  if (!Take(a) || a.value.isEmpty()) return false;
  value = a.value;
  return true;
}
