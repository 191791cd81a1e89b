#pragma once
// The project model: the device and its clock, the project file with the output files derived
// from it, the project's own files, and the search path on which every tool of the build looks
// for units, sources and compiled-unit files.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TProjectInfo {
public:
  std::string DeviceName;
  double Clock = 0;          // MHz
  std::string ProjectFile;   // full path of the ".app" file
  std::string ProjectDir;    // its folder with a trailing separator (derived)
  std::string HexFile;       // the project file with ".hex" (derived)
  std::string AsmFile;       // ... ".asm"
  std::string LstFile;       // ... ".lst"
  std::string DbgFile;       // ... ".dbg"
  std::string ProjectName;   // the project file name without folder and extension
  std::string MainUnit;      // the main unit's file name, relative to the project folder
  std::string Description;
  std::vector<std::string> ProjectFiles;
  std::vector<std::string> OtherFiles;
  std::vector<std::string> SearchPath;  // folders, each with a trailing separator, in order
  std::string AppDir;        // the program folder with a trailing separator
  bool EepromUsed = false;
  int ActiveTab = 0;
  bool Modified = false;

  // An empty model: the output names are those of an empty project file name.
  TProjectInfo();

  // Sets ProjectFile ("\" read as "/") and derives ProjectDir and the four output names: same
  // folder and base name, only the extension of the file name replaced.
  void SetProjectFile(const std::string& path);
  // Set the value; Modified becomes true when it differs from the previous one.
  void SetDevice(const std::string& name);
  void SetClock(double mhz);

  // The first search-path folder under which the file exists gives that folder's path of it
  // (names compared without regard to case inside each folder, "\" read as "/"); "" when no
  // folder holds it. Empty entries are skipped: they would make the answer depend on the
  // process's working folder.
  std::string FindInSearchPath(const std::string& fileName) const;
  // The same for a compiled unit ("Lcd.ulb"), which may lie in the cache folder of a
  // read-only search folder (see UnitCache.h).
  std::string FindCompiledUnit(const std::string& fileName) const;

  // Appends a folder (given a trailing separator) unless the list holds it already, compared
  // without regard to case; answers whether it was added.
  bool AddSearchPath(const std::string& dir);
  // The search path a project starts with: the program folder's "Defs/" and "Uses/", then the
  // project folder.
  void ResetSearchPath();
};

// A mark on one line of an editor: a breakpoint (Kind 1) or an executable line of the
// debugged program (Kind 0). A new mark has Line 0 and Kind 3.
struct TLineInfo {
  intptr_t Line = 0;
  uint8_t Kind = 3;
};

// The marks of one editor, one entry per mark: the key is the line number as decimal text,
// the object the mark. The list owns the marks of its entries: destroying it frees them,
// the last entry first. Delete and Extract take an entry out without freeing its mark (the
// caller that removes a mark frees it). A sorted list keeps its keys in text order, so "10"
// stands before "9".
class TEditorLines {
public:
  explicit TEditorLines(bool sorted = false) : sorted_(sorted) {}
  ~TEditorLines();
  TEditorLines(const TEditorLines&) = delete;
  TEditorLines& operator=(const TEditorLines&) = delete;

  // Adds a mark under its line's key; answers the entry's index.
  int Add(std::unique_ptr<TLineInfo> mark);
  // Adds a new mark for the line with the kind given.
  int AddMark(intptr_t line, uint8_t kind);
  int Count() const { return static_cast<int>(entries_.size()); }
  const std::string& Key(int index) const { return entries_.at(index).key; }
  TLineInfo* Object(int index) const { return entries_.at(index).mark.get(); }
  int IndexOf(const std::string& key) const;
  // The first mark whose Line is `line` (a linear search), or null.
  TLineInfo* FindLine(intptr_t line) const;
  // Takes the entry out and hands its mark to the caller.
  std::unique_ptr<TLineInfo> Extract(int index);
  // Frees every mark and empties the list.
  void Clear();

private:
  struct Entry {
    std::string key;
    std::unique_ptr<TLineInfo> mark;
  };
  bool sorted_;
  std::vector<Entry> entries_;
};

// One entry of the user's Tools menu: the program, its parameters (with macros), its
// shortcut as a 16-bit code (virtual key in the low byte; Shift 0x2000, Ctrl 0x4000, Alt
// 0x8000) and the name shown for it. A new tool has all of them empty or 0.
struct TTool {
  std::string FileName;
  std::string Parameters;
  uint16_t ShortCut = 0;
  std::string Name;
};

// The text of a 16-bit shortcut code, modifiers in the order "Shift+", "Ctrl+", "Alt+"
// ("Shift+Ctrl+F9", "Alt+G", "F12"); "" for 0 or a key without a name.
std::string ShortCutToText(uint16_t shortcut);
// The code of a shortcut text (modifiers in any order, without regard to case); 0 when not
// understood.
uint16_t TextToShortCut(const std::string& text);
