/*
 * Stores a highlighter's colours and styles in an INI file, reads them back, and turns scheme
 * names into file paths. Attributes are matched by name in both directions, so what a file or a
 * source highlighter lacks stays as it was in the target. SchemeFilePath refuses a name that fails
 * IsValidSchemeName, and FindSchemeFile builds its paths through it. The functions keep no state
 * between calls.
 */
#include "ColorScheme.h"

#include <cstdint>

#include "IniFile.h"
#include "NumberText.h"
#include "Paths.h"
#include "SynEditHighlighter.h"

bool WriteColorScheme(const std::string& path, const TSynCustomHighlighter& highlighter) {
  platform::IniFile ini(path);
  for (int i = 0; i < highlighter.AttrCount(); ++i) {
    const TSynHighlighterAttributes* a = highlighter.Attribute(i);
    ini.WriteInteger(a->Name(), "Background", a->Background());
    ini.WriteInteger(a->Name(), "Foreground", a->Foreground());
    ini.WriteInteger(a->Name(), "Style", a->Style());
  }
  return ini.UpdateFile();
}

bool ReadColorScheme(const std::string& path, TSynCustomHighlighter& highlighter) {
  if (!platform::FileExists(path)) return false;
  const platform::IniFile ini(path);
  for (int i = 0; i < highlighter.AttrCount(); ++i) {
    TSynHighlighterAttributes* a = highlighter.Attribute(i);
    if (!ini.SectionExists(a->Name())) continue;
    auto number = [&](const char* key) { return platform::TextToInt(ini.ReadString(a->Name(), key, "")); };
    // Colours are 32-bit values (system colours are negative); anything else is ignored.
    auto colour = [&](const char* key, auto set) {
      const auto v = number(key);
      // The number may be written signed or unsigned: 4278190085 is 0xFF000005 and becomes
      // -16777211, just as if the negative number stood in the file. The range check has to come
      // first, since the cast would silently cut off the high bits of a larger number.
      if (v && *v >= INT32_MIN && *v <= 0xFFFFFFFFLL) (a->*set)(static_cast<int32_t>(static_cast<uint32_t>(*v)));
    };
    colour("Background", &TSynHighlighterAttributes::SetBackground);
    colour("Foreground", &TSynHighlighterAttributes::SetForeground);
    // Four style bits are kept, so 19 becomes 3; a negative number leaves the style alone.
    if (const auto s = number("Style"); s && *s >= 0) a->SetStyle(static_cast<uint8_t>(*s & 0x0F));
  }
  return true;
}

void CopyAttributes(const TSynCustomHighlighter& from, TSynCustomHighlighter& to) {
  for (int i = 0; i < to.AttrCount(); ++i) {
    TSynHighlighterAttributes* a = to.Attribute(i);
    if (const TSynHighlighterAttributes* f = from.FindAttribute(a->Name())) {
      a->SetBackground(f->Background());
      a->SetForeground(f->Foreground());
      a->SetStyle(f->Style());
    }
  }
}

namespace {

// Fixed ASCII ranges keep the answer independent of the locale and reject the bytes of UTF-8
// letters.
bool IsNameChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// The result can still be empty or too long, so it needs IsValidSchemeName before use.
std::string FilterSchemeName(const std::string& text) {
  std::string out;
  for (char c : text)
    if (IsNameChar(static_cast<unsigned char>(c))) out += c;
  return out;
}

bool IsValidSchemeName(const std::string& name) {
  if (name.empty() || name.size() > 200) return false;
  for (char c : name)
    if (!IsNameChar(static_cast<unsigned char>(c))) return false;
  return true;
}

bool IsSystemScheme(const std::string& name) {
  return platform::SameText(name, "quordream") || platform::SameText(name, "vessa");
}

// With "newscheme1" in the list the answer is "NewScheme2", because case is ignored.
std::string NextNewSchemeName(const std::vector<std::string>& names) {
  for (int n = 1; n <= 99; ++n) {
    const std::string candidate = "NewScheme" + std::to_string(n);
    bool taken = false;
    for (const std::string& s : names)
      if (platform::SameText(s, candidate)) taken = true;
    if (!taken) return candidate;
  }
  return {};
}

std::string SchemeFilePath(const std::string& folder, const std::string& name) {
  if (!IsValidSchemeName(name) || folder.empty()) return {};
  return platform::IncludeTrailingSeparator(folder) + name + ".col";
}

std::string FindSchemeFile(const std::string& userDir, const std::string& exeDir, const std::string& name) {
  for (const std::string& dir : {userDir, exeDir}) {
    const std::string path = SchemeFilePath(dir, name);
    // An empty folder gives an empty path and is passed over, so the search goes on without a user
    // folder.
    if (!path.empty() && platform::FileExists(path)) return path;
  }
  return {};
}
