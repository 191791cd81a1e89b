#pragma once
// The IDE's options as the rest of the program reads them: the stored options, the code
// templates and the user tools, loaded from the user's settings folder (shipped defaults
// from the program folder when the user has none), and the listeners told after every
// applied options dialog. The options dialog writes it; the main window, the editor pages
// and their highlighters read it. One store serves the running IDE (IdeOptionsStore()).
//
// Editor pages: take Options.Editor (font, tab width, right edge, insert mode, undo depth,
// word wrap, options), ReloadModeOf(Flags()), and the ofHighlightBeginEnd and
// ofHighlightBrackets bits, and the colours of the scheme highlighter of their language
// (TSchemeHighlighters); Subscribe() to hear of every change.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CodeTemplates.h"
#include "IdeClasses.h"
#include "IdeOptions.h"

class TSynCustomHighlighter;

class TOptionsStore {
public:
  std::string ExeDir;     // the program folder (shipped defaults)
  std::string ConfigDir;  // the user's settings folder (everything written)
  TIdeOptions Options;
  std::vector<TCodeTemplate> Templates;
  std::vector<TTool> Tools;  // at most five

  // The folders: ConfigDir defaults to $XDG_CONFIG_HOME/kestrel.
  void SetFolders(const std::string& exeDir, const std::string& configDir = "");
  // Reads "options.ini", "AutoComplete.act" and "Tools.ini".
  void Load();
  uint32_t Flags() const { return ComputeOptionFlags(Options); }
  // The user's file of that name (written by the dialog).
  std::string UserFile(const std::string& name) const;
  // A file to read: the user's, else the shipped one.
  std::string ReadFile(const std::string& name) const;
  // The current scheme's file ("" when there is none).
  std::string SchemeFile() const;
  // Loads the current scheme into the highlighters; false when there is no scheme file.
  bool LoadColorSchemeInto(const std::vector<TSynCustomHighlighter*>& highlighters) const;

  int Subscribe(std::function<void()> listener);
  void Unsubscribe(int id);
  // Tells every listener that the options changed.
  void NotifyApplied();

private:
  std::map<int, std::function<void()>> listeners_;
  int nextId_ = 1;
};

TOptionsStore& IdeOptionsStore();

// The highlighters that hold the current colour scheme, one per language: Pascal, Basic,
// AVR assembly and C. Editor pages copy their colours from the one of their language, so a
// page opened later and a page open when the scheme changes look the same.
class TSchemeHighlighters {
public:
  TSchemeHighlighters();
  ~TSchemeHighlighters();
  // Back to the scanners' own attributes, then the store's scheme when it has one; the
  // assembly special comment takes the colours of the Pascal strings. False when no scheme
  // file was read.
  bool Load(const TOptionsStore& store);
  TSynCustomHighlighter& Pascal() const { return *all_[0]; }
  // The highlighter of the language of `scanner` (by language name); null when none.
  const TSynCustomHighlighter* Like(const TSynCustomHighlighter& scanner) const;
  const std::vector<std::unique_ptr<TSynCustomHighlighter>>& All() const { return all_; }

private:
  std::vector<std::unique_ptr<TSynCustomHighlighter>> all_;
};

// The running IDE's scheme highlighters.
TSchemeHighlighters& IdeSchemeHighlighters();

// The assembly highlighter's special comments take the colours of the Pascal highlighter's
// strings (both found by their stored names; nothing happens when either is missing).
void CopySpecialCommentColours(TSynCustomHighlighter& assembly, const TSynCustomHighlighter& pascal);

// Auto-correct: the correction of a word typed (compared without regard to case), or
// nullptr when the list has none.
const std::string* AutoCorrection(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& word);
