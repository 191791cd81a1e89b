/*
 * Holds the IDE's settings and passes colour schemes on to the syntax highlighters. SetFolders
 * must run before Load, because the file paths are built from the two folders. After a change,
 * NotifyApplied calls the subscribed listeners. TSchemeHighlighters keeps one highlighter per
 * language, coloured from the store's current scheme, for others to copy from.
 */
#include "OptionsStore.h"

#include "ColorScheme.h"
#include "Paths.h"
#include "Registry.h"
#include "SynEditHighlighter.h"
#include "SynHighlighterAvrAsm.h"
#include "SynHighlighterCpp.h"
#include "SynHighlighterPas.h"
#include "SynHighlighterVB.h"
#include "ToolsFile.h"

void TOptionsStore::SetFolders(const std::string& exeDir, const std::string& configDir) {
  // Both folders get their trailing separator here, because the other methods simply append a file
  // name to them.
  ExeDir = platform::IncludeTrailingSeparator(exeDir);
  ConfigDir = platform::IncludeTrailingSeparator(configDir.empty() ? platform::UserConfigDir("kestrel") : configDir);
}

std::string TOptionsStore::UserFile(const std::string& name) const { return ConfigDir + name; }

std::string TOptionsStore::ReadFile(const std::string& name) const {
  // When neither folder has the file, the result is still the user's path, so a caller may be
  // given a file that does not exist.
  if (platform::FileExists(ConfigDir + name) || ExeDir.empty()) return ConfigDir + name;
  if (platform::FileExists(ExeDir + name)) return ExeDir + name;
  return ConfigDir + name;
}

void TOptionsStore::Load() {
  // The options and the tools are read from the user's folder alone; the templates can fall back
  // to the program folder. Listeners are not told here.
  Options = LoadIdeOptions(UserFile("options.ini"));
  Templates = LoadCodeTemplates(ReadFile("AutoComplete.act"));
  Tools = ReadToolsFile(UserFile("Tools.ini"));
}

std::string TOptionsStore::SchemeFile() const { return FindSchemeFile(ConfigDir, ExeDir, Options.ColorScheme); }

bool TOptionsStore::LoadColorSchemeInto(const std::vector<TSynCustomHighlighter*>& highlighters) const {
  const std::string file = SchemeFile();
  if (file.empty()) return false;
  // Null entries are skipped. The result tells whether a scheme file was found, not how reading it
  // went.
  for (TSynCustomHighlighter* h : highlighters)
    if (h) ReadColorScheme(file, *h);
  return true;
}

int TOptionsStore::Subscribe(std::function<void()> listener) {
  // The number handed out is the one just used as the key. Numbers rise from 1 and are not reused,
  // so an old one cannot remove a later listener.
  listeners_[nextId_] = std::move(listener);
  return nextId_++;
}

void TOptionsStore::Unsubscribe(int id) { listeners_.erase(id); }

void TOptionsStore::NotifyApplied() {
  // A listener may unsubscribe while being told.
  const auto copy = listeners_;
  // The count test skips a listener that an earlier one removed during this round. One that
  // subscribes during the round is not in the copy and is first called next time.
  for (const auto& [id, l] : copy)
    if (l && listeners_.count(id)) l();
}

TOptionsStore& IdeOptionsStore() {
  static TOptionsStore store;
  return store;
}

TSchemeHighlighters::TSchemeHighlighters() {
  // The order is fixed: Pascal() and Load reach the Pascal entry as 0 and the assembly entry as 2.
  all_.push_back(std::make_unique<TSynPasSyn>());
  all_.push_back(std::make_unique<TSynVBSyn>());
  all_.push_back(std::make_unique<TSynAvrAsmSyn>());
  all_.push_back(std::make_unique<TSynCppSyn>());
}

TSchemeHighlighters::~TSchemeHighlighters() = default;

bool TSchemeHighlighters::Load(const TOptionsStore& store) {
  // Fresh scanners: an attribute the new scheme does not name loses the old scheme's colour.
  TSchemeHighlighters fresh;
  // Both sets come from the same constructor, so equal indexes mean the same language. The
  // existing objects are updated rather than replaced, which keeps pointers obtained from Like
  // valid.
  for (size_t i = 0; i < all_.size(); ++i) CopyAttributes(*fresh.all_[i], *all_[i]);
  std::vector<TSynCustomHighlighter*> targets;
  for (const auto& h : all_) targets.push_back(h.get());
  const bool loaded = store.LoadColorSchemeInto(targets);
  // This must follow the scheme load, or the assembly comments would take the Pascal string
  // colours from before it.
  CopySpecialCommentColours(*all_[2], *all_[0]);
  return loaded;
}

const TSynCustomHighlighter* TSchemeHighlighters::Like(const TSynCustomHighlighter& scanner) const {
  const std::string language = scanner.GetLanguageName();
  for (const auto& h : all_)
    if (h->GetLanguageName() == language) return h.get();
  return nullptr;
}

TSchemeHighlighters& IdeSchemeHighlighters() {
  static TSchemeHighlighters set;
  return set;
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
  // The first matching pair wins. The pointer leads into the caller's list and is good only while
  // that list stays unchanged.
  for (const auto& [from, to] : pairs)
    if (platform::SameText(from, word)) return &to;
  return nullptr;
}
