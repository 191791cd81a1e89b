#include "IniFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <sstream>

#include "NumberText.h"
#include "Paths.h"
#include "ReadFile.h"
#include "ReplaceFile.h"

namespace platform {

namespace {

// Key of a "key=value" line (trimmed), or "" when the line holds no key.
std::string KeyOf(const std::string& trimmed) {
  if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '[') return {};
  const size_t eq = trimmed.find('=');
  if (eq == std::string::npos) return {};
  return Trim(trimmed.substr(0, eq));
}

std::string ValueOf(const std::string& lineText) {
  const size_t eq = lineText.find('=');
  std::string v = eq == std::string::npos ? std::string() : Trim(lineText.substr(eq + 1));
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
  return v;
}

// A line end inside a name or value would split the line and forge keys or sections.
std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

// The text that reads back as `value`: quoted when trimming or quote removal would
// otherwise change it.
std::string StoredValue(const std::string& value) {
  const std::string v = OneLine(value);
  const bool outerBlank =
      !v.empty() && (static_cast<unsigned char>(v.front()) <= ' ' || static_cast<unsigned char>(v.back()) <= ' ');
  const bool quoted = v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0];
  return outerBlank || quoted ? "\"" + v + "\"" : v;
}

// A missing file reads as empty; anything but a regular file within the read limit (a
// folder, FIFO, device, a huge file) is unreadable, and so is never overwritten.
bool ReadWholeFile(const std::string& path, std::string& text, bool& exists) {
  const ReadResult r = ReadRegularFile(path, text);
  exists = r.Failure != ReadFailure::Missing;
  return r.Ok() || !exists;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {
  std::string text;
  bool exists = false;
  if (!path_.empty() && ReadWholeFile(path_, text, exists)) {
    Parse(text);
  } else if (!path_.empty()) {
    unreadable_ = exists;
    Parse({});
  }
}

IniFile IniFile::FromText(const std::string& text) {
  IniFile ini{std::string()};
  ini.Parse(text);
  return ini;
}

void IniFile::Parse(const std::string& text) {
  sections_.clear();
  sections_.push_back(Section{{}, false, {}, {}, 0});
  const size_t firstLf = text.find('\n');
  eol_ = firstLf != std::string::npos && firstLf > 0 && text[firstLf - 1] == '\r' ? "\r\n" : "\n";
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(pos, end - pos);
    pos = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::string t = Trim(raw);
    if (!t.empty() && t[0] == '[') {
      // The name runs to the last "]", so a name holding "]" survives a round trip.
      const size_t close = t.rfind(']');
      const std::string name = Trim(close == 0 ? t.substr(1) : t.substr(1, close - 1));
      sections_.push_back(Section{name, true, {Line{raw, {}}}, {}, 0});
      continue;
    }
    sections_.back().lines.push_back(Line{raw, KeyOf(t)});
  }
  IndexSections();
}

void IniFile::Section::Index() {
  keyLines.clear();
  lastKeyLine = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].key.empty()) continue;
    keyLines.emplace(UpperCase(lines[i].key), i);  // the first line of a key stays
    lastKeyLine = i;
  }
}

void IniFile::IndexSections() {
  sectionIndex_.clear();
  for (size_t i = 0; i < sections_.size(); ++i) {
    sections_[i].Index();
    if (sections_[i].header) sectionIndex_.emplace(UpperCase(sections_[i].name), i);
  }
}

IniFile::Section* IniFile::FindSection(const std::string& name) {
  return const_cast<Section*>(static_cast<const IniFile*>(this)->FindSection(name));
}

const IniFile::Section* IniFile::FindSection(const std::string& name) const {
  const auto it = sectionIndex_.find(UpperCase(Trim(name)));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const IniFile::Line* IniFile::FindKey(const std::string& section, const std::string& key) const {
  if (const Section* s = FindSection(section)) {
    const auto it = s->keyLines.find(UpperCase(Trim(key)));
    if (it != s->keyLines.end()) return &s->lines[it->second];
  }
  return nullptr;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
  const Line* l = FindKey(section, key);
  return l ? ValueOf(l->text) : def;
}

long IniFile::ReadInteger(const std::string& section, const std::string& key, long def) const {
  const auto v = TextToInt(ReadString(section, key, {}));
  if (!v || *v < LONG_MIN || *v > LONG_MAX) return def;
  return static_cast<long>(*v);
}

double IniFile::ReadFloat(const std::string& section, const std::string& key, double def) const {
  return TextToFloat(ReadString(section, key, {})).value_or(def);
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  const std::string v = ReadString(section, key, {});
  if (SameText(v, "TRUE") || SameText(v, "YES") || SameText(v, "Y")) return true;
  if (SameText(v, "FALSE") || SameText(v, "NO") || SameText(v, "N")) return false;
  // Numbers as the plain INI class writes them: 0 is false, any other is true.
  if (const auto n = TextToInt(v)) return *n != 0;
  return def;
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  const std::string k = OneLine(Trim(key));
  if (k.empty()) return;
  const std::string text = k + "=" + StoredValue(value);
  Section* s = FindSection(section);
  if (!s) {
    const std::string name = OneLine(Trim(section));
    // Keep a blank line between sections, as hand-written files have.
    Section& last = sections_.back();
    if (!last.lines.empty() && !Trim(last.lines.back().text).empty()) last.lines.push_back(Line{{}, {}});
    sections_.push_back(Section{name, true, {Line{"[" + name + "]", {}}, Line{text, k}}, {}, 0});
    sections_.back().Index();
    sectionIndex_.emplace(UpperCase(name), sections_.size() - 1);
    return;
  }
  const std::string upper = UpperCase(k);
  if (const auto it = s->keyLines.find(upper); it != s->keyLines.end()) {
    // Keep the key as spelled in the file; only the value changes.
    Line& l = s->lines[it->second];
    l.text = l.key + "=" + StoredValue(value);
    return;
  }
  // A new key goes after the section's last key: only comments and blank lines follow
  // it, so no key's line moves.
  const size_t at = s->lastKeyLine + 1;
  s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at), Line{text, k});
  s->keyLines.emplace(upper, at);
  s->lastKeyLine = at;
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, long value) {
  WriteString(section, key, IntToText(value));
}

void IniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
  WriteString(section, key, FloatToText(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "TRUE" : "FALSE");
}

bool IniFile::SectionExists(const std::string& section) const { return FindSection(section) != nullptr; }

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
  return FindKey(section, key) != nullptr;
}

std::vector<std::string> IniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const Section& s : sections_)
    if (s.header && FindSection(s.name) == &s) names.push_back(s.name);
  return names;
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> keys;
  if (const Section* s = FindSection(section))
    for (size_t i = 0; i < s->lines.size(); ++i) {
      // A key that stands twice is named once, where it first stands.
      const Line& l = s->lines[i];
      if (!l.key.empty() && s->keyLines.at(UpperCase(l.key)) == i) keys.push_back(l.key);
    }
  return keys;
}

std::vector<std::string> IniFile::ReadSectionValues(const std::string& section) const {
  std::vector<std::string> out;
  if (const Section* s = FindSection(section))
    for (const Line& l : s->lines)
      if (!l.key.empty()) out.push_back(l.key + "=" + ValueOf(l.text));
  return out;
}

void IniFile::EraseSection(const std::string& section) {
  // Every occurrence goes, so a second one does not surface in its place.
  const std::string n = Trim(section);
  for (size_t i = sections_.size(); i > 0; --i)
    if (sections_[i - 1].header && SameText(sections_[i - 1].name, n))
      sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(i - 1));
  IndexSections();
}

void IniFile::DeleteKey(const std::string& section, const std::string& key) {
  if (Section* s = FindSection(section)) {
    const std::string k = Trim(key);
    const size_t before = s->lines.size();
    std::erase_if(s->lines, [&](const Line& l) { return !l.key.empty() && SameText(l.key, k); });
    if (s->lines.size() != before) s->Index();
  }
}

std::string IniFile::ToText() const {
  std::string out;
  for (const Section& s : sections_)
    for (const Line& l : s.lines) out += l.text + eol_;
  return out;
}

bool IniFile::UpdateFile() const {
  if (path_.empty() || unreadable_) return false;
  return ReplaceFileContents(path_, ToText(), nullptr, links_);
}

std::vector<long> CountedEntries(const IniFile& ini, const std::string& section, const std::string& countKey,
                                 const std::vector<std::string>& itemKeys, long first, long limit) {
  const long count = std::min(ini.ReadInteger(section, countKey, 0), limit);
  std::vector<long> numbers;
  if (count <= 0) return numbers;
  for (const std::string& key : ini.ReadSection(section)) {
    for (const std::string& item : itemKeys) {
      if (key.size() <= item.size() || !SameText(key.substr(0, item.size()), item)) continue;
      // The number as the writers write it: decimal digits, no sign, no leading zero (a
      // reader asking for "Value1" never finds "Value01").
      const std::string digits = key.substr(item.size());
      if (digits.size() > 18 || (digits.size() > 1 && digits[0] == '0') ||
          digits.find_first_not_of("0123456789") != std::string::npos)
        continue;
      const long n = std::stol(digits);
      if (n >= first && n - first < count) numbers.push_back(n);
    }
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

}  // namespace platform
