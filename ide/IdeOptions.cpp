#include "IdeOptions.h"

#include <algorithm>

#include "IniFile.h"
#include "Paths.h"
#include "Registry.h"

namespace {

const char* const kSection = "frmOptionsDlg";

}  // namespace

const std::vector<std::pair<std::string, uint32_t>>& EditorOptionNames() {
  static const std::vector<std::pair<std::string, uint32_t>> names = {
      {"eoAltSetsColumnMode", eoAltSetsColumnMode}, {"eoAutoIndent", eoAutoIndent},
      {"eoDragDropEditing", eoDragDropEditing},     {"eoDropFiles", eoDropFiles},
      {"eoKeepCaretX", eoKeepCaretX},               {"eoScrollPastEol", eoScrollPastEol},
      {"eoShowScrollHint", eoShowScrollHint},       {"eoSmartTabs", eoSmartTabs},
      {"eoTabsToSpaces", eoTabsToSpaces},           {"eoTrimTrailingSpaces", eoTrimTrailingSpaces},
      {"eoShowSpecialChars", eoShowSpecialChars},   {"eoTabIndent", eoTabIndent},
  };
  return names;
}

const std::vector<TOptionCheckBox>& OptionCheckBoxes() {
  static const std::vector<TOptionCheckBox> boxes = {
      {"CheckBox1", "&Enable Auto Complete", true, ofAutoComplete},
      {"CheckBox10", "Append &FLASH constants", true, ofAppendFlashConstants},
      {"CheckBox11", "&Enable Auto Save", true, ofAutoSave},
      {"CheckBox12", "Highlight &begin..end pairs", true, ofHighlightBeginEnd},
      {"CheckBox13", "Include &ROM addresses", true, ofIncludeRomAddresses},
      {"CheckBox14", "Highlight b&rackets", true, ofHighlightBrackets},
      {"CheckBox15", "&Auto Backup", false, ofAutoBackup},
      {"CheckBox16", "Save Book&marks", false, ofSaveBookmarks},
      {"CheckBox2", "Restore &Last Opened Project", false, ofRestoreLastProject},
      {"CheckBox3", "Restore &All Opened Files", false, ofRestoreOpenFiles},
      {"CheckBox5", "&Enable Auto Correct", true, ofAutoCorrect},
      {"CheckBox4", "Save &Breakpoints", false, ofSaveBreakpoints},
      {"CheckBox6", "Generate &ASM file", true, ofGenerateAsm},
      {"CheckBox7", "Generate &LIST file", true, ofGenerateList},
      {"CheckBox8", "Use &Symbolic Names", true, ofSymbolicNames},
      {"CheckBox9", "Include &HEX opcodes", true, ofIncludeHexOpcodes},
      {"CBSourceLines", "Insert source line code", true, 0},
      {"CheckBoxProjectSetup", "Enabled", false, 0},
      {"CheckBoxCodeExplorer", "Enabled", false, 0},
      {"CheckBoxMessages", "Enabled", false, 0},
  };
  return boxes;
}

TIdeOptions::TIdeOptions() {
  for (const TOptionCheckBox& b : OptionCheckBoxes()) Checks.emplace_back(b.Component, b.Default);
}

bool TIdeOptions::Checked(const std::string& component) const {
  for (const auto& [name, on] : Checks)
    if (name == component) return on;
  return false;
}

void TIdeOptions::SetChecked(const std::string& component, bool on) {
  for (auto& [name, value] : Checks)
    if (name == component) {
      value = on;
      return;
    }
  Checks.emplace_back(component, on);
}

bool TIdeOptions::AlphaEnabled(TAlphaWindow w) const {
  static const char* const boxes[3] = {"CheckBoxProjectSetup", "CheckBoxMessages", "CheckBoxCodeExplorer"};
  return Checked(boxes[w]);
}

uint32_t ComputeOptionFlags(const TIdeOptions& options) {
  uint32_t flags = 0;
  static const uint32_t reload[3] = {ofReloadAsk, ofReloadAlways, ofReloadNever};
  if (options.ReloadIndex >= 0 && options.ReloadIndex < 3) flags |= reload[options.ReloadIndex];
  for (const TOptionCheckBox& b : OptionCheckBoxes())
    if (b.Flag && options.Checked(b.Component)) flags |= b.Flag;
  return flags;
}

int AutoSaveIntervalMs(int minutes) { return std::clamp(minutes, 1, 60) * 60000; }

int ReloadModeOf(uint32_t flags) {
  int mode = 0;
  if (flags & ofReloadAsk) mode = 0;
  if (flags & ofReloadAlways) mode = 1;
  if (flags & ofReloadNever) mode = 2;
  return mode;
}

double AlphaOpacity(bool enabled, int position) {
  if (!enabled) return 1.0;
  const int p = std::clamp(position, 0, 100);
  const int alpha = (p * 255 / 100 - 1) & 0xFF;
  // A window at 1/255 is invisible and cannot be found again to switch it back.
  const int kFloor = 26;
  return std::max(alpha, kFloor) / 255.0;
}

namespace {

std::vector<std::string> ReadList(const platform::IniFile& ini, const std::string& key) {
  const std::string section = std::string(kSection) + "\\" + key;
  std::vector<std::string> out;
  const long count = std::clamp(ini.ReadInteger(section, "Count", 0), 0L, 100000L);
  for (long i = 0; i < count; ++i) {
    const std::string item = "Item" + std::to_string(i);
    if (ini.ValueExists(section, item)) out.push_back(ini.ReadString(section, item, ""));
  }
  return out;
}

void WriteList(platform::IniFile& ini, const std::string& key, const std::vector<std::string>& items) {
  const std::string section = std::string(kSection) + "\\" + key;
  ini.EraseSection(section);
  ini.WriteInteger(section, "Count", static_cast<long>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) ini.WriteString(section, "Item" + std::to_string(i), items[i]);
}

int ReadInt(const platform::IniFile& ini, const std::string& key, int def, int lo, int hi) {
  const long v = ini.ReadInteger(kSection, key, def);
  return static_cast<int>(std::clamp(v, static_cast<long>(lo), static_cast<long>(hi)));
}

const char* const kSliders[3] = {"JvSliderProjectSetup_Position", "JvSliderMessages_Position",
                                 "JvSliderCodeExplorer_Position"};

}  // namespace

TIdeOptions LoadIdeOptions(const std::string& path) {
  TIdeOptions o;
  const platform::IniFile ini(path);
  o.ReloadIndex = ReadInt(ini, "RadioGroup1_ItemIndex", o.ReloadIndex, -1, 2);
  TEditorSettings& e = o.Editor;
  const std::string font = platform::Trim(ini.ReadString(kSection, "SynEdit1_Font_Name", e.FontName));
  if (!font.empty()) e.FontName = font;
  e.FontSize = ReadInt(ini, "SynEdit1_Font_Size", e.FontSize, 6, 72);
  e.GutterVisible = ini.ReadBool(kSection, "SynEdit1_Gutter_Visible", e.GutterVisible);
  e.GutterShowLineNumbers = ini.ReadBool(kSection, "SynEdit1_Gutter_ShowLineNumbers", e.GutterShowLineNumbers);
  e.InsertMode = ini.ReadBool(kSection, "SynEdit1_InsertMode", e.InsertMode);
  e.MaxUndo = ReadInt(ini, "SynEdit1_MaxUndo", e.MaxUndo, 0, 100000);
  e.RightEdge = ReadInt(ini, "SynEdit1_RightEdge", e.RightEdge, 0, 1000);
  e.RightEdgeColor = ReadInt(ini, "SynEdit1_RightEdgeColor", e.RightEdgeColor, 0, 0xFFFFFF);
  e.TabWidth = ReadInt(ini, "SynEdit1_TabWidth", e.TabWidth, 1, 64);
  e.ExtraLineSpacing = ReadInt(ini, "SynEdit1_ExtraLineSpacing", e.ExtraLineSpacing, 0, 40);
  e.WordWrap = ini.ReadBool(kSection, "SynEdit1_WordWrap", e.WordWrap);
  e.WantTabs = ini.ReadBool(kSection, "SynEdit1_WantTabs", e.WantTabs);
  e.WantReturns = ini.ReadBool(kSection, "SynEdit1_WantReturns", e.WantReturns);
  e.SelectionMode = ReadInt(ini, "SynEdit1_SelectionMode", e.SelectionMode, 0, 2);
  if (ini.ValueExists(kSection, "SynEdit1_Options")) {
    const std::string text = ini.ReadString(kSection, "SynEdit1_Options", "");
    uint32_t bits = 0;
    size_t start = 0;
    while (start <= text.size()) {
      size_t comma = text.find(',', start);
      if (comma == std::string::npos) comma = text.size();
      const std::string name = platform::Trim(text.substr(start, comma - start));
      for (const auto& [n, bit] : EditorOptionNames())
        if (platform::SameText(n, name)) bits |= bit;
      start = comma + 1;
    }
    e.Options = bits;
  }
  o.AutoSaveMinutes = ReadInt(ini, "JvSpinEdit1_Value", o.AutoSaveMinutes, 1, 60);
  if (ini.SectionExists(std::string(kSection) + "\\CorrectValuesListEditor_Strings")) {
    o.AutoCorrect.clear();
    for (const std::string& line : ReadList(ini, "CorrectValuesListEditor_Strings")) {
      if (line.empty()) continue;
      const size_t eq = line.find('=');
      if (eq == std::string::npos)
        o.AutoCorrect.emplace_back(line, "");
      else
        o.AutoCorrect.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
  }
  if (ini.ValueExists(kSection, "cbColorScheme_Text")) o.ColorScheme = ini.ReadString(kSection, "cbColorScheme_Text", "");
  for (auto& [name, on] : o.Checks) on = ini.ReadBool(kSection, name + "_Checked", on);
  for (int i = 0; i < 3; ++i) o.AlphaPosition[i] = ReadInt(ini, kSliders[i], o.AlphaPosition[i], 0, 100);
  for (const std::string& p : ReadList(ini, "SearchPathListView_Items"))
    if (!platform::Trim(p).empty()) o.SearchPaths.push_back(p);
  return o;
}

bool SaveIdeOptions(const std::string& path, const TIdeOptions& o) {
  platform::IniFile ini(path);
  ini.WriteInteger(kSection, "RadioGroup1_ItemIndex", o.ReloadIndex);
  const TEditorSettings& e = o.Editor;
  ini.WriteString(kSection, "SynEdit1_Font_Name", e.FontName);
  ini.WriteInteger(kSection, "SynEdit1_Font_Size", e.FontSize);
  ini.WriteBool(kSection, "SynEdit1_Gutter_Visible", e.GutterVisible);
  ini.WriteBool(kSection, "SynEdit1_Gutter_ShowLineNumbers", e.GutterShowLineNumbers);
  ini.WriteBool(kSection, "SynEdit1_InsertMode", e.InsertMode);
  ini.WriteInteger(kSection, "SynEdit1_MaxUndo", e.MaxUndo);
  ini.WriteInteger(kSection, "SynEdit1_RightEdge", e.RightEdge);
  ini.WriteInteger(kSection, "SynEdit1_RightEdgeColor", e.RightEdgeColor);
  ini.WriteInteger(kSection, "SynEdit1_TabWidth", e.TabWidth);
  ini.WriteInteger(kSection, "SynEdit1_ExtraLineSpacing", e.ExtraLineSpacing);
  ini.WriteBool(kSection, "SynEdit1_WordWrap", e.WordWrap);
  ini.WriteBool(kSection, "SynEdit1_WantTabs", e.WantTabs);
  ini.WriteBool(kSection, "SynEdit1_WantReturns", e.WantReturns);
  ini.WriteInteger(kSection, "SynEdit1_SelectionMode", e.SelectionMode);
  std::string names;
  for (const auto& [n, bit] : EditorOptionNames())
    if (e.Options & bit) names += (names.empty() ? "" : ",") + n;
  ini.WriteString(kSection, "SynEdit1_Options", names);
  ini.WriteInteger(kSection, "JvSpinEdit1_Value", o.AutoSaveMinutes);
  std::vector<std::string> pairs;
  for (const auto& [from, to] : o.AutoCorrect) pairs.push_back(from + "=" + to);
  WriteList(ini, "CorrectValuesListEditor_Strings", pairs);
  ini.WriteString(kSection, "cbColorScheme_Text", o.ColorScheme);
  for (const auto& [name, on] : o.Checks) ini.WriteBool(kSection, name + "_Checked", on);
  for (int i = 0; i < 3; ++i) ini.WriteInteger(kSection, kSliders[i], o.AlphaPosition[i]);
  WriteList(ini, "SearchPathListView_Items", o.SearchPaths);
  return ini.UpdateFile();
}

std::string UserSettingsFile(const std::string& name) {
  return platform::IncludeTrailingSeparator(platform::UserConfigDir("kestrel")) + name;
}

std::string SettingsFileForReading(const std::string& exeDir, const std::string& name) {
  const std::string user = UserSettingsFile(name);
  if (platform::FileExists(user)) return user;
  const std::string shipped = platform::IncludeTrailingSeparator(exeDir) + name;
  if (!exeDir.empty() && platform::FileExists(shipped)) return shipped;
  return user;
}
