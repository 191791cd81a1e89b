#include "OptionsStore.h"

#include "ColorScheme.h"
#include "Paths.h"
#include "Registry.h"
#include "SynEditHighlighter.h"
#include "ToolsFile.h"

void TOptionsStore::SetFolders(const std::string& exeDir, const std::string& configDir) {
  ExeDir = platform::IncludeTrailingSeparator(exeDir);
  ConfigDir = platform::IncludeTrailingSeparator(configDir.empty() ? platform::UserConfigDir("kestrel") : configDir);
}

std::string TOptionsStore::UserFile(const std::string& name) const { return ConfigDir + name; }

std::string TOptionsStore::ReadFile(const std::string& name) const {
  if (platform::FileExists(ConfigDir + name) || ExeDir.empty()) return ConfigDir + name;
  if (platform::FileExists(ExeDir + name)) return ExeDir + name;
  return ConfigDir + name;
}

void TOptionsStore::Load() {
  Options = LoadIdeOptions(UserFile("options.ini"));
  Templates = LoadCodeTemplates(ReadFile("AutoComplete.act"));
  Tools = ReadToolsFile(UserFile("Tools.ini"));
}

std::string TOptionsStore::SchemeFile() const { return FindSchemeFile(ConfigDir, ExeDir, Options.ColorScheme); }

bool TOptionsStore::LoadColorSchemeInto(const std::vector<TSynCustomHighlighter*>& highlighters) const {
  const std::string file = SchemeFile();
  if (file.empty()) return false;
  for (TSynCustomHighlighter* h : highlighters)
    if (h) ReadColorScheme(file, *h);
  return true;
}

int TOptionsStore::Subscribe(std::function<void()> listener) {
  listeners_[nextId_] = std::move(listener);
  return nextId_++;
}

void TOptionsStore::Unsubscribe(int id) { listeners_.erase(id); }

void TOptionsStore::NotifyApplied() {
  // A listener may unsubscribe while being told.
  const auto copy = listeners_;
  for (const auto& [id, l] : copy)
    if (l && listeners_.count(id)) l();
}

TOptionsStore& IdeOptionsStore() {
  static TOptionsStore store;
  return store;
}

void CopySpecialCommentColours(TSynCustomHighlighter& assembly, const TSynCustomHighlighter& pascal) {
  TSynHighlighterAttributes* special = assembly.FindAttribute("Special Comment");
  const TSynHighlighterAttributes* str = pascal.FindAttribute("String");
  if (!special || !str) return;
  special->SetBackground(str->Background());
  special->SetForeground(str->Foreground());
}

const std::string* AutoCorrection(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& word) {
  if (word.empty()) return nullptr;
  for (const auto& [from, to] : pairs)
    if (platform::SameText(from, word)) return &to;
  return nullptr;
}
