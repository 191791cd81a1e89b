/*
 * Searches files for a text and keeps the settings of that search in an INI file.
 * SearchFolderFiles walks a folder, filters the names by mask and hands each remaining file to
 * SearchFile, which reads it whole and has FirstHitInText turn a byte offset into line and column.
 * So a file reports at most one hit, its first. Texts are treated as single bytes in Windows-1252,
 * and folding case keeps their length, so an offset found in a folded copy also holds in the
 * original.
 */
#include "TextSearch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ReadFile.h"
#include "FindFiles.h"
#include "IniFile.h"
#include "Paths.h"
#include "Pump.h"

namespace {

// Letters and digits of Windows-1252.
bool IsWordChar(unsigned char c) {
  // The underscore counts as part of a word too.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') return true;
  switch (c) {
    case 0x83: case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C: case 0x9E: case 0x9F:
    case 0xAA: case 0xB5: case 0xBA:
      return true;
    default:
      // From 0xC0 up all are letters except the multiplication sign 0xD7 and the division sign
      // 0xF7.
      return c >= 0xC0 && c != 0xD7 && c != 0xF7;
  }
}

unsigned char LowerCp1252(unsigned char c) {
  // Capitals lie 0x20 below their small letters, so 0xC4 becomes 0xE4. The four cases below do not
  // follow that distance.
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<unsigned char>(c + 0x20);
  switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
  }
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(LowerCp1252(static_cast<unsigned char>(c)));
  return s;
}

// Changes only a to z; bytes from 0x80 up stay as they are and have to match exactly in a plain
// search.
std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Expects a text that is not empty; FindTextIn answers that case earlier. Only the characters
// around a candidate are tested. For "cat" in "concat cat", place 0 fails on the "c" behind it,
// place 3 on the "n" before it, and 7 is returned.
size_t FindWholeWord(const std::string& text, const std::string& t) {
  if (t.size() > text.size()) return std::string::npos;
  for (size_t p = 0; p + t.size() <= text.size(); ++p) {
    if (text[p] != t[0]) continue;
    if (p > 0 && IsWordChar(static_cast<unsigned char>(text[p - 1]))) continue;
    const size_t after = p + t.size();
    if (after < text.size() && IsWordChar(static_cast<unsigned char>(text[after]))) continue;
    if (text.compare(p, t.size(), t) == 0) return p;
  }
  return std::string::npos;
}

bool GlobMatch(const char* s, const char* m) {
  // Iterative match with one back-track point for the last "*".
  const char* star = nullptr;
  // Where the text is taken up again after a mismatch. With "a.b.c" and "*.c" the first "."
  // matches but "b" is not "c", so the star takes in one more character at a time until the second
  // "." fits.
  const char* resume = nullptr;
  while (*s) {
    const unsigned char a = static_cast<unsigned char>(LowerCp1252(static_cast<unsigned char>(*s)));
    const unsigned char b = static_cast<unsigned char>(LowerCp1252(static_cast<unsigned char>(*m)));
    // Tested before the plain comparison, so that a "*" in the name itself cannot use up the star
    // of the mask.
    if (*m == '*') {
      star = m++;
      // Does not advance the name, as a star may stand for nothing.
      resume = s;
    } else if (*m && (*m == '?' || a == b)) {
      ++s;
      ++m;
    } else if (star) {
      m = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  while (*m == '*') ++m;
  // The name is used up here, so it matches only when nothing but stars was left in the mask.
  return *m == 0;
}

}  // namespace

size_t FindTextIn(const std::string& text, const TFindTextOptions& options) {
  const std::string& t = options.Text;
  // Comes before the next test, so an empty file has no hit even for an empty search text, which
  // otherwise matches at 0.
  if (text.empty()) return std::string::npos;
  if (t.empty()) return 0;
  if (options.WholeWords) {
    if (options.CaseSensitive) return FindWholeWord(text, t);
    return FindWholeWord(Lower(text), Lower(t));
  }
  if (options.CaseSensitive) return text.find(t);
  return UpperAscii(text).find(UpperAscii(t));
}

bool FirstHitInText(const std::string& contents, const TFindTextOptions& options, TFindHit& hit) {
  const size_t at = FindTextIn(contents, options);
  if (at == std::string::npos) return false;
  int line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < at; ++i) {
    if (contents[i] == '\n' || (contents[i] == '\r' && (i + 1 >= contents.size() || contents[i + 1] != '\n'))) {
      ++line;
      lineStart = i + 1;
    }
  }
  hit.Line = line;
  hit.Column = static_cast<int>(at - lineStart) + 1;
  return true;
}

bool MatchesFileMask(const std::string& name, const std::string& mask) {
  const std::string m = platform::Trim(mask);
  // "*.*" is answered here because GlobMatch would insist on a dot and refuse a name like
  // "README".
  if (m.empty() || m == "*.*") return true;
  return GlobMatch(name.c_str(), m.c_str());
}

// The return value tells whether the file could be read; whether the text was in it is told by
// `found` alone.
bool SearchFile(const std::string& path, const TFindTextOptions& options, TFindHit& hit, bool& found,
                std::string& error) {
  found = false;
  std::string bytes;
  const platform::ReadResult read = platform::ReadRegularFile(path, bytes);
  if (!read.Ok()) {
    // These two kinds carry a system error number, which is put into words here; the others word
    // their own message.
    error = read.Failure == platform::ReadFailure::Unreadable || read.Failure == platform::ReadFailure::Missing
                ? "Cannot open file \"" + path + "\". " + std::strerror(read.ErrorNumber)
                : read.Message(path);
    return false;
  }
  hit.File = path;
  found = FirstHitInText(bytes, options, hit);
  return true;
}

int SearchFolderFiles(const TFolderSearch& where, const TFindTextOptions& options,
                      const std::function<void(const TFindHit&)>& onHit,
                      const std::function<void(int searched)>& onProgress, platform::IPump* pump,
                      const platform::CancelFlag* cancel, std::string& error) {
  int searched = 0;
  error.clear();
  WalkFolderTree(
      where.Folder, where.Recurse,
      [&](const std::string& path) {
        // A file outside the mask is passed over without being counted, and the walk goes on.
        if (!MatchesFileMask(platform::ExtractFileName(path), where.Mask)) return true;
        TFindHit hit;
        bool found = false;
        // One unreadable file ends the whole search. The caller tells this from a cancelled search
        // by `error`, which was cleared at the start.
        if (!SearchFile(path, options, hit, found, error)) return false;
        ++searched;
        if (found && onHit) onHit(hit);
        if (onProgress) onProgress(searched);
        // Events are handled after each searched file, so the user can cancel between files.
        return !platform::PumpAndCheckCancel(pump, cancel);
      },
      cancel);
  return searched;
}

void AddToHistory(std::vector<std::string>& history, const std::string& text, size_t limit) {
  // A text already in the list keeps its place, unlike in MoveToHistoryTop.
  if (text.empty() || std::find(history.begin(), history.end(), text) != history.end()) return;
  history.insert(history.begin(), text);
  if (history.size() > limit) history.resize(limit);
}

void MoveToHistoryTop(std::vector<std::string>& history, const std::string& text, size_t limit) {
  if (text.empty()) return;
  history.erase(std::remove(history.begin(), history.end(), text), history.end());
  history.insert(history.begin(), text);
  // The oldest entries are at the end, so they are the ones cut off.
  if (history.size() > limit) history.resize(limit);
}

namespace {

const char* const kTexts = "INI_SECTION_FIND";
const char* const kFolders = "INI_SECTION_FIND_FILES";
const char* const kMasks = "INI_SECTION_FIND_FILE_MASK";
const char* const kSettings = "INI_SECTION_FIND_SETTINGS";

std::vector<std::string> ReadHistory(const platform::IniFile& ini, const char* section, const char* prefix) {
  std::vector<std::string> out;
  for (int i = 0; i < 10; ++i) {
    const std::string v = ini.ReadString(section, prefix + std::to_string(i), "");
    // Empty places are skipped, so padded and deleted entries read back the same.
    if (!v.empty()) out.push_back(v);
  }
  return out;
}

void WriteHistory(platform::IniFile& ini, const char* section, const char* prefix, const std::vector<std::string>& items,
                  bool padToTen) {
  const size_t n = std::min<size_t>(items.size(), 10);
  // Runs over all ten places, so that nothing of an earlier, longer list stays behind.
  for (size_t i = 0; i < 10; ++i) {
    const std::string key = prefix + std::to_string(i);
    if (i < n)
      ini.WriteString(section, key, items[i]);
    else if (padToTen)
      ini.WriteString(section, key, "");
    else
      ini.DeleteKey(section, key);
  }
}

}  // namespace

TFindFilesSettings ReadFindFilesSettings(const std::string& path) {
  TFindFilesSettings s;
  if (!platform::FileExists(path)) return s;
  const platform::IniFile ini(path);
  s.Texts = ReadHistory(ini, kTexts, "FF");
  s.Folders = ReadHistory(ini, kFolders, "FF");
  s.Masks = ReadHistory(ini, kMasks, "FM");
  s.CaseSensitive = ini.ReadInteger(kSettings, "FS1", 0) == 1;
  s.WholeWords = ini.ReadInteger(kSettings, "FS2", 0) == 1;
  const long where = ini.ReadInteger(kSettings, "FS6", 0);
  // Checked while still a long, so a huge number cannot turn into a valid choice when narrowed. A
  // value outside 0 to 2 reads as 0.
  s.Where = where >= 0 && where <= 2 ? static_cast<int>(where) : 0;
  s.Subdirectories = ini.ReadInteger(kSettings, "FS7", 0) == 1;
  return s;
}

bool WriteFindFilesSettings(const std::string& path, const TFindFilesSettings& s) {
  platform::IniFile ini(path);
  WriteHistory(ini, kTexts, "FF", s.Texts, false);
  WriteHistory(ini, kFolders, "FF", s.Folders, true);
  WriteHistory(ini, kMasks, "FM", s.Masks, false);
  ini.WriteString(kSettings, "FS1", s.CaseSensitive ? "1" : "0");
  ini.WriteString(kSettings, "FS2", s.WholeWords ? "1" : "0");
  // Writing takes the nearest valid choice instead: 5 is stored as 2.
  ini.WriteString(kSettings, "FS6", std::to_string(std::clamp(s.Where, 0, 2)));
  ini.WriteString(kSettings, "FS7", s.Subdirectories ? "1" : "0");
  return ini.UpdateFile();
}
