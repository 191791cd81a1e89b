/*
 * Turns the options file into a TIdeOptions model and back, and derives the option bits, timer
 * interval, reload mode and window opacity from option values. Loading starts from a
 * default-constructed model and passes each current value as the fallback, so the tables and
 * member defaults decide what a sparse file gives. Saving writes the same keys, so a change to a
 * key or a list format has to be made in both functions. Name tables link stored text to bits and
 * caret shapes in both directions. The last functions choose between the user's files and the
 * shipped ones.
 */
#include "IdeOptions.h"

#include <algorithm>

#include "IdeClasses.h"
#include "IniFile.h"
#include "Paths.h"
#include "Registry.h"

namespace {

// Also the prefix of the list sections: ReadList and WriteList append a backslash and the list's
// key to it.
const char* const kSection = "frmOptionsDlg";

}  // namespace

// Loading looks bits up by these names and saving writes the names, so renaming one makes files
// already written lose that option. A bit without a row here is not stored.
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

// One row drives everything about a box: the constructor takes its default, loading and saving use
// the component name plus "_Checked" as the key, and ComputeOptionFlags takes its bit. Rows with
// flag 0 are stored but add no bit.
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

// Filling Checks from the table matters for loading too, because LoadIdeOptions reads only the
// names already present in Checks.
TIdeOptions::TIdeOptions() {
  for (const TOptionCheckBox& b : OptionCheckBoxes()) Checks.emplace_back(b.Component, b.Default);
}

// The comparison is exact, including case, and a name that is not in the list counts as unchecked.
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
  // An unknown name is added rather than refused, and SaveIdeOptions then writes it like the
  // others.
  Checks.emplace_back(component, on);
}

bool TIdeOptions::AlphaEnabled(TAlphaWindow w) const {
  // Indexed by TAlphaWindow, so the order is project setup, messages, code explorer, which differs
  // from the row order in OptionCheckBoxes. The value of w is not range-checked.
  static const char* const boxes[3] = {"CheckBoxProjectSetup", "CheckBoxMessages", "CheckBoxCodeExplorer"};
  return Checked(boxes[w]);
}

// The result depends only on the control states. A default model gives 0xC7FB: 0x400 for reload
// index 0, plus the bits of the eleven boxes that are on by default and have a flag.
uint32_t ComputeOptionFlags(const TIdeOptions& options) {
  uint32_t flags = 0;
  static const uint32_t reload[3] = {ofReloadAsk, ofReloadAlways, ofReloadNever};
  // Index -1 (no choice) sets no reload bit, and ReloadModeOf then answers 0, the same as for
  // "ask".
  if (options.ReloadIndex >= 0 && options.ReloadIndex < 3) flags |= reload[options.ReloadIndex];
  for (const TOptionCheckBox& b : OptionCheckBoxes())
    if (b.Flag && options.Checked(b.Component)) flags |= b.Flag;
  return flags;
}

// Clamped before multiplying: 0 gives 60000, 3 gives 180000, and the largest result, 3600000, fits
// an int.
int AutoSaveIntervalMs(int minutes) { return std::clamp(minutes, 1, 60) * 60000; }

// The tests run in rising order and each overwrites the one before, so ofReloadAsk with
// ofReloadNever gives 2.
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
  // Integer arithmetic with a wrap at the low end: position 0 gives -1, which the mask turns into
  // 255, fully opaque. Position 50 gives 127 - 1 = 126, about 0.49, and position 100 gives 254.
  // Positions 1 to 10 give 1 to 24 and are lifted to the floor below; position 11 gives 27 and is
  // the first above it.
  const int alpha = (p * 255 / 100 - 1) & 0xFF;
  // A window at 1/255 is invisible and cannot be found again to switch it back.
  const int kFloor = 26;
  return std::max(alpha, kFloor) / 255.0;
}

namespace {

// Items come back in the order CountedEntries lists their numbers, and an item whose value is
// absent reads as an empty string. Callers therefore do their own filtering of blank or bad lines.
std::vector<std::string> ReadList(const platform::IniFile& ini, const std::string& key) {
  const std::string section = std::string(kSection) + "\\" + key;
  std::vector<std::string> out;
  for (const long i : platform::CountedEntries(ini, section, "Count", {"Item"}))
    out.push_back(ini.ReadString(section, "Item" + std::to_string(i), ""));
  return out;
}

void WriteList(platform::IniFile& ini, const std::string& key, const std::vector<std::string>& items) {
  const std::string section = std::string(kSection) + "\\" + key;
  // Erasing first keeps the "ItemN" keys of a longer earlier list from staying behind. "Count" is
  // then written even for an empty list, so the section still exists and loading can tell a list
  // the user emptied from one that was never saved.
  ini.EraseSection(section);
  ini.WriteInteger(section, "Count", static_cast<long>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) ini.WriteString(section, "Item" + std::to_string(i), items[i]);
}

int ReadInt(const platform::IniFile& ini, const std::string& key, int def, int lo, int hi) {
  const long v = ini.ReadInteger(kSection, key, def);
  // The clamp is done on the long value, before the cast, so a huge stored number ends at the
  // limit instead of being cut to int size.
  return static_cast<int>(std::clamp(v, static_cast<long>(lo), static_cast<long>(hi)));
}

// In TAlphaWindow order, because loading and saving use the same index for AlphaPosition.
const char* const kSliders[3] = {"JvSliderProjectSetup_Position", "JvSliderMessages_Position",
                                 "JvSliderCodeExplorer_Position"};

}  // namespace

// The position in this list is the TCaretShape value: loading returns the index of the matching
// name and saving indexes with the value. Order and length must follow the enum, and the clamp to
// 3 in SaveIdeOptions relies on four names.
const std::vector<std::string>& CaretShapeNames() {
  static const std::vector<std::string> names = {"ctVerticalLine", "ctHorizontalLine", "ctHalfBlock", "ctBlock"};
  return names;
}

// ParseEditorKeystroke accepts only commands listed here, so removing or renaming one drops its
// stored keys at the next load.
const std::vector<std::pair<std::string, std::string>>& EditorCommands() {
  static const std::vector<std::pair<std::string, std::string>> commands = {
      {"ecUp", "Line up"},
      {"ecSelUp", "Select line up"},
      {"ecScrollUp", "Scroll up"},
      {"ecDown", "Line down"},
      {"ecSelDown", "Select line down"},
      {"ecScrollDown", "Scroll down"},
      {"ecLeft", "Character left"},
      {"ecSelLeft", "Select character left"},
      {"ecWordLeft", "Word left"},
      {"ecSelWordLeft", "Select word left"},
      {"ecRight", "Character right"},
      {"ecSelRight", "Select character right"},
      {"ecWordRight", "Word right"},
      {"ecSelWordRight", "Select word right"},
      {"ecPageUp", "Page up"},
      {"ecSelPageUp", "Select page up"},
      {"ecPageDown", "Page down"},
      {"ecSelPageDown", "Select page down"},
      {"ecLineStart", "Start of line"},
      {"ecSelLineStart", "Select to start of line"},
      {"ecLineEnd", "End of line"},
      {"ecSelLineEnd", "Select to end of line"},
      {"ecEditorTop", "Start of text"},
      {"ecSelEditorTop", "Select to start of text"},
      {"ecEditorBottom", "End of text"},
      {"ecSelEditorBottom", "Select to end of text"},
      {"ecToggleMode", "Toggle insert and overwrite"},
      {"ecCopy", "Copy"},
      {"ecCut", "Cut"},
      {"ecPaste", "Paste"},
      {"ecDeleteChar", "Delete character"},
      {"ecDeleteLastChar", "Delete last character"},
      {"ecDeleteWord", "Delete word"},
      {"ecDeleteLastWord", "Delete last word"},
      {"ecDeleteLine", "Delete line"},
      {"ecUndo", "Undo"},
      {"ecRedo", "Redo"},
      {"ecLineBreak", "Line break"},
      {"ecSelectAll", "Select all"},
      {"ecTab", "Tab"},
      {"ecShiftTab", "Shift tab"},
  };
  return commands;
}

// Commands with two keys have two rows, such as ecCopy with Ctrl+Ins and Ctrl+C. The order counts:
// it is copied into new settings, saved as it stands, and compared item by item when two
// TEditorSettings are compared.
const std::vector<TEditorKeystroke>& DefaultEditorKeystrokes() {
  static const std::vector<TEditorKeystroke> keys = {
      {"ecUp", "Up"},
      {"ecSelUp", "Shift+Up"},
      {"ecScrollUp", "Ctrl+Up"},
      {"ecDown", "Down"},
      {"ecSelDown", "Shift+Down"},
      {"ecScrollDown", "Ctrl+Down"},
      {"ecLeft", "Left"},
      {"ecSelLeft", "Shift+Left"},
      {"ecWordLeft", "Ctrl+Left"},
      {"ecSelWordLeft", "Shift+Ctrl+Left"},
      {"ecRight", "Right"},
      {"ecSelRight", "Shift+Right"},
      {"ecWordRight", "Ctrl+Right"},
      {"ecSelWordRight", "Shift+Ctrl+Right"},
      {"ecPageUp", "PgUp"},
      {"ecSelPageUp", "Shift+PgUp"},
      {"ecPageDown", "PgDown"},
      {"ecSelPageDown", "Shift+PgDown"},
      {"ecLineStart", "Home"},
      {"ecSelLineStart", "Shift+Home"},
      {"ecLineEnd", "End"},
      {"ecSelLineEnd", "Shift+End"},
      {"ecEditorTop", "Ctrl+Home"},
      {"ecSelEditorTop", "Shift+Ctrl+Home"},
      {"ecEditorBottom", "Ctrl+End"},
      {"ecSelEditorBottom", "Shift+Ctrl+End"},
      {"ecToggleMode", "Ins"},
      {"ecCopy", "Ctrl+Ins"},
      {"ecCopy", "Ctrl+C"},
      {"ecCut", "Shift+Del"},
      {"ecCut", "Ctrl+X"},
      {"ecPaste", "Shift+Ins"},
      {"ecPaste", "Ctrl+V"},
      {"ecDeleteChar", "Del"},
      {"ecDeleteLastChar", "Backspace"},
      {"ecDeleteWord", "Ctrl+T"},
      {"ecDeleteLastWord", "Ctrl+Backspace"},
      {"ecDeleteLine", "Ctrl+Y"},
      {"ecUndo", "Alt+Backspace"},
      {"ecUndo", "Ctrl+Z"},
      {"ecRedo", "Shift+Alt+Backspace"},
      {"ecRedo", "Shift+Ctrl+Z"},
      {"ecLineBreak", "Enter"},
      {"ecSelectAll", "Ctrl+A"},
      {"ecTab", "Tab"},
      {"ecShiftTab", "Shift+Tab"},
  };
  return keys;
}

bool ParseEditorKeystroke(const std::string& line, TEditorKeystroke& out) {
  // The split is at the first "=", so any later one stays part of the key text.
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  const std::string command = platform::Trim(line.substr(0, eq));
  const auto& commands = EditorCommands();
  const auto it = std::find_if(commands.begin(), commands.end(),
                               [&](const auto& c) { return platform::SameText(c.first, command); });
  const uint16_t code = TextToShortCut(platform::Trim(line.substr(eq + 1)));
  if (it == commands.end() || code == 0) return false;
  // The stored spelling is replaced by the table's name and the shortcut's own text, so a line
  // whose command is in another case still yields "ecUndo". Since out is written before the last
  // test, a caller should use it only when the answer is true.
  out = {it->first, ShortCutToText(code)};
  return !out.Keys.empty();
}

TIdeOptions LoadIdeOptions(const std::string& path) {
  TIdeOptions o;
  const platform::IniFile ini(path);
  o.ReloadIndex = ReadInt(ini, "RadioGroup1_ItemIndex", o.ReloadIndex, -1, 2);
  TEditorSettings& e = o.Editor;
  const std::string font = platform::Trim(ini.ReadString(kSection, "SynEdit1_Font_Name", e.FontName));
  // A blank stored name keeps the default font instead of clearing it.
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
  // Answers the index of the stored shape name, ignoring case and outer blanks. A missing or
  // unknown name falls through to def, the default already in the settings.
  auto caret = [&](const char* key, int def) {
    const std::string name = platform::Trim(ini.ReadString(kSection, key, ""));
    const auto& names = CaretShapeNames();
    for (size_t i = 0; i < names.size(); ++i)
      if (platform::SameText(names[i], name)) return static_cast<int>(i);
    return def;
  };
  e.InsertCaret = caret("SynEdit1_InsertCaret", e.InsertCaret);
  e.OverwriteCaret = caret("SynEdit1_OverwriteCaret", e.OverwriteCaret);
  e.MaxScrollWidth = ReadInt(ini, "SynEdit1_MaxScrollWidth", e.MaxScrollWidth, 1, 100000);
  if (ini.SectionExists(std::string(kSection) + "\\SynEdit1_Keystrokes")) {
    // A stored key map replaces the default one; lines that name no command or key are left out.
    e.Keystrokes.clear();
    TEditorKeystroke k;
    for (const std::string& line : ReadList(ini, "SynEdit1_Keystrokes"))
      if (ParseEditorKeystroke(line, k)) e.Keystrokes.push_back(k);
  }
  // The test for presence separates two cases: without the key the default options stay, while a
  // key with an empty value switches every option off.
  if (ini.ValueExists(kSection, "SynEdit1_Options")) {
    const std::string text = ini.ReadString(kSection, "SynEdit1_Options", "");
    uint32_t bits = 0;
    size_t start = 0;
    // Cuts the text at commas, and "<=" lets the last piece through. For
    // "eoAutoIndent,eoTabIndent" (24 characters) the first piece ends at 12 and sets 0x2, the
    // second starts at 13 and sets 0x800, then start becomes 25 and the loop ends with 0x802.
    // Names not in the table add nothing.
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
  // As with the key map, an existing section replaces the pairs completely, even when it holds
  // none.
  if (ini.SectionExists(std::string(kSection) + "\\CorrectValuesListEditor_Strings")) {
    o.AutoCorrect.clear();
    for (const std::string& line : ReadList(ini, "CorrectValuesListEditor_Strings")) {
      if (line.empty()) continue;
      const size_t eq = line.find('=');
      // "teh=the" becomes the pair "teh" and "the"; "a=b=c" becomes "a" and "b=c". A line without
      // "=" is kept as text with an empty correction. Nothing is trimmed here, since blanks may
      // belong to the text.
      if (eq == std::string::npos)
        o.AutoCorrect.emplace_back(line, "");
      else
        o.AutoCorrect.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
  }
  if (ini.ValueExists(kSection, "cbColorScheme_Text")) o.ColorScheme = ini.ReadString(kSection, "cbColorScheme_Text", "");
  // Each state is its own fallback: a missing key leaves the table's default in place.
  for (auto& [name, on] : o.Checks) on = ini.ReadBool(kSection, name + "_Checked", on);
  for (int i = 0; i < 3; ++i) o.AlphaPosition[i] = ReadInt(ini, kSliders[i], o.AlphaPosition[i], 0, 100);
  // Trimming only decides whether an item is blank; the folder is kept as it was stored.
  for (const std::string& p : ReadList(ini, "SearchPathListView_Items"))
    if (!platform::Trim(p).empty()) o.SearchPaths.push_back(p);
  return o;
}

bool SaveIdeOptions(const std::string& path, const TIdeOptions& o) {
  // Opening the existing file first is what lets keys not written below survive. Numbers are
  // written as they stand in the model; their ranges are applied on loading.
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
  const auto& carets = CaretShapeNames();
  // The clamp keeps an out-of-range caret value from indexing past the four names.
  ini.WriteString(kSection, "SynEdit1_InsertCaret", carets[static_cast<size_t>(std::clamp(e.InsertCaret, 0, 3))]);
  ini.WriteString(kSection, "SynEdit1_OverwriteCaret", carets[static_cast<size_t>(std::clamp(e.OverwriteCaret, 0, 3))]);
  ini.WriteInteger(kSection, "SynEdit1_MaxScrollWidth", e.MaxScrollWidth);
  std::vector<std::string> keys;
  // The "command=key" form is the one ParseEditorKeystroke reads back.
  for (const TEditorKeystroke& k : e.Keystrokes) keys.push_back(k.Command + "=" + k.Keys);
  WriteList(ini, "SynEdit1_Keystrokes", keys);
  std::string names;
  // Joined in table order with commas only between names. With no option on, the empty text is
  // still written, so loading does not fall back to the defaults.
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

TWebAddresses LoadWebAddresses(const std::string& userFile, const std::string& shippedFile) {
  const platform::IniFile user(userFile), shipped(shippedFile);
  // The choice is made for each key separately, by presence and not by content: an empty entry in
  // the user's file still hides the shipped address.
  auto read = [&](const char* key) {
    const platform::IniFile& from = user.ValueExists("Help", key) ? user : shipped;
    return platform::Trim(from.ReadString("Help", key, ""));
  };
  // The order must match the members of TWebAddresses, which are filled by position.
  return {read("CheckForUpdate"), read("WebPage"), read("SupportForums")};
}

// Only builds the path; whether the file exists is left to the caller.
std::string UserSettingsFile(const std::string& name) {
  return platform::IncludeTrailingSeparator(platform::UserConfigDir("kestrel")) + name;
}

std::string SettingsFileForReading(const std::string& exeDir, const std::string& name) {
  const std::string user = UserSettingsFile(name);
  if (platform::FileExists(user)) return user;
  const std::string shipped = platform::IncludeTrailingSeparator(exeDir) + name;
  // An empty exeDir rules out the shipped file. The path returned after this may name no file yet,
  // in which case LoadIdeOptions gives the defaults.
  if (!exeDir.empty() && platform::FileExists(shipped)) return shipped;
  return user;
}
