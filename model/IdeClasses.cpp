/*
 * Keeps a project's paths and settings, holds the line marks of an editor, and converts shortcut
 * codes to text and back. The output names and the project folder are worked out from one project
 * file path, so setting that path comes before resetting the search path, which reads the folder.
 * Both file lookups walk the same folder list and differ only in the finder passed in. The mark
 * list stores a text key beside each owned mark. Both shortcut directions rest on one table of key
 * names, which keeps them in step.
 */
#include "IdeClasses.h"

#include "Paths.h"
#include "UnitCache.h"

#include <algorithm>

TProjectInfo::TProjectInfo() { SetProjectFile(""); }

// Everything below derives from the normalised ProjectFile, so that assignment stays first.
// ProjectName, SearchPath and Modified are left as they were.
void TProjectInfo::SetProjectFile(const std::string& path) {
  ProjectFile = platform::ToNativeSeparators(path);
  ProjectDir = platform::ExtractFilePath(ProjectFile);
  HexFile = platform::ChangeFileExt(ProjectFile, ".hex");
  AsmFile = platform::ChangeFileExt(ProjectFile, ".asm");
  LstFile = platform::ChangeFileExt(ProjectFile, ".lst");
  DbgFile = platform::ChangeFileExt(ProjectFile, ".dbg");
}

void TProjectInfo::SetDevice(const std::string& name) {
  if (name != DeviceName) Modified = true;
  DeviceName = name;
}

// The comparison is exact, and an equal value leaves Modified as it is instead of clearing it.
void TProjectInfo::SetClock(double mhz) {
  if (mhz != Clock) Modified = true;
  Clock = mhz;
}

namespace {

// The first hit of `find` in the search folders, in order.
template <class Find>
std::string FirstInFolders(const std::vector<std::string>& folders, const std::string& fileName, Find find) {
  if (fileName.empty()) return {};
  for (const std::string& dir : folders) {
    if (dir.empty()) continue;
    std::string found = find(dir, fileName);
    if (!found.empty()) return found;
  }
  return {};
}

}  // namespace

std::string TProjectInfo::FindInSearchPath(const std::string& fileName) const {
  return FirstInFolders(SearchPath, fileName, platform::FindFileInFolder);
}

std::string TProjectInfo::FindCompiledUnit(const std::string& fileName) const {
  return FirstInFolders(SearchPath, fileName, platform::FindCompiledUnit);
}

bool TProjectInfo::AddSearchPath(const std::string& dir) {
  const std::string d = platform::IncludeTrailingSeparator(dir);
  if (d.empty()) return false;
  // Both sides get a trailing separator before comparing, so "Uses" and "uses/" count as one
  // folder.
  for (const std::string& s : SearchPath)
    if (platform::SameText(platform::IncludeTrailingSeparator(s), d)) return false;
  SearchPath.push_back(d);
  return true;
}

void TProjectInfo::ResetSearchPath() {
  SearchPath.clear();
  const std::string app = platform::IncludeTrailingSeparator(AppDir);
  SearchPath.push_back(app + "Defs/");
  SearchPath.push_back(app + "Uses/");
  // Going through AddSearchPath keeps the project folder from being listed twice when it is one of
  // the two program folders.
  if (!ProjectDir.empty()) AddSearchPath(ProjectDir);
}

// ---- line marks ----

TEditorLines::~TEditorLines() {
  while (!entries_.empty()) entries_.pop_back();  // the last entry's mark first
}

int TEditorLines::Add(std::unique_ptr<TLineInfo> mark) {
  // Braced initialisers run left to right, so the key is read from the mark before the mark is
  // moved away. A null mark gets the key "0".
  Entry e{std::to_string(mark ? mark->Line : 0), std::move(mark)};
  if (!sorted_) {
    entries_.push_back(std::move(e));
    return Count() - 1;
  }
  auto it = std::upper_bound(entries_.begin(), entries_.end(), e.key,
                             [](const std::string& k, const Entry& x) { return k < x.key; });
  const int index = static_cast<int>(it - entries_.begin());
  entries_.insert(it, std::move(e));
  return index;
}

int TEditorLines::AddMark(intptr_t line, uint8_t kind) {
  auto mark = std::make_unique<TLineInfo>();
  mark->Line = line;
  mark->Kind = kind;
  return Add(std::move(mark));
}

int TEditorLines::IndexOf(const std::string& key) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].key == key) return static_cast<int>(i);
  return -1;
}

// Compares the mark's own Line, not the key, which stays as it was when the mark was added.
TLineInfo* TEditorLines::FindLine(intptr_t line) const {
  for (const Entry& e : entries_)
    if (e.mark && e.mark->Line == line) return e.mark.get();
  return nullptr;
}

std::unique_ptr<TLineInfo> TEditorLines::Extract(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  // The mark must be moved out before the erase, which would otherwise free it. Later entries then
  // move down one index.
  std::unique_ptr<TLineInfo> mark = std::move(entries_[index].mark);
  entries_.erase(entries_.begin() + index);
  return mark;
}

void TEditorLines::Clear() {
  while (!entries_.empty()) entries_.pop_back();
}

// ---- shortcut texts ----

namespace {

constexpr uint16_t kShift = 0x2000, kCtrl = 0x4000, kAlt = 0x8000;

std::string KeyName(uint8_t vk) {
  // Virtual key codes of letters and digits equal their ASCII codes, so the code itself is the
  // text.
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return std::string(1, static_cast<char>(vk));
  // F1 to F24: 0x78 gives 0x78 - 0x70 + 1 = 9, so "F9".
  if (vk >= 0x70 && vk <= 0x87) return "F" + std::to_string(vk - 0x70 + 1);
  if (vk >= 0x60 && vk <= 0x69) return "Num " + std::to_string(vk - 0x60);
  switch (vk) {
    case 0x08: return "Backspace";
    case 0x09: return "Tab";
    case 0x0D: return "Enter";
    case 0x1B: return "Esc";
    case 0x20: return "Space";
    case 0x21: return "PgUp";
    case 0x22: return "PgDown";
    case 0x23: return "End";
    case 0x24: return "Home";
    case 0x25: return "Left";
    case 0x26: return "Up";
    case 0x27: return "Right";
    case 0x28: return "Down";
    case 0x2D: return "Ins";
    case 0x2E: return "Del";
    case 0xBA: return ";";
    case 0xBB: return "=";
    case 0xBC: return ",";
    case 0xBD: return "-";
    case 0xBE: return ".";
    case 0xBF: return "/";
    case 0xC0: return "`";
    case 0xDB: return "[";
    case 0xDC: return "\\";
    case 0xDD: return "]";
    case 0xDE: return "'";
    default: return "";
  }
}

}  // namespace

std::string ShortCutToText(uint16_t shortcut) {
  const std::string key = KeyName(static_cast<uint8_t>(shortcut & 0xFF));
  if (key.empty()) return "";
  std::string out;
  if (shortcut & kShift) out += "Shift+";
  if (shortcut & kCtrl) out += "Ctrl+";
  if (shortcut & kAlt) out += "Alt+";
  return out + key;
}

uint16_t TextToShortCut(const std::string& text) {
  uint16_t mods = 0;
  std::string rest = text;
  // Strips modifier prefixes until a whole pass finds none, which is what allows them in any
  // order. "Shift+Ctrl+F9" loses "Shift+" in the first pass and "Ctrl+" in the second, leaving
  // "F9" and mods 0x6000.
  for (;;) {
    bool found = false;
    for (auto [name, bit] : {std::pair<const char*, uint16_t>{"Ctrl+", kCtrl}, {"Alt+", kAlt}, {"Shift+", kShift}}) {
      const std::string n = name;
      // The strict size test leaves at least one character for the key.
      if (rest.size() > n.size() && platform::SameText(rest.substr(0, n.size()), n)) {
        mods |= bit;
        rest = rest.substr(n.size());
        found = true;
      }
    }
    if (!found) break;
  }
  // Searches KeyName backwards by trying the codes in turn, so a key named there can be parsed
  // too; "F9" matches at 0x78 and gives 0x6078 with the modifiers above. An unknown key drops the
  // modifiers and gives 0.
  for (int vk = 1; vk < 256; ++vk) {
    const std::string k = KeyName(static_cast<uint8_t>(vk));
    if (!k.empty() && platform::SameText(k, rest)) return static_cast<uint16_t>(mods | vk);
  }
  return 0;
}
