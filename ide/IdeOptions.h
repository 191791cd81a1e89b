#pragma once
// The IDE's editor and environment options as a plain model: the stored state of the
// options dialog's controls ("options.ini"), the option bit set computed from it, and the
// editor settings that every editor page takes. The dialog binds widgets to this model; the
// main window, the editor pages and the command-line build read it.
//
// "options.ini" is written as the form storage writes a form: section "frmOptionsDlg", one
// key per value named <component>_<property>, check boxes as TRUE/FALSE, and each string
// list in its own section "frmOptionsDlg\<key>" with "Count" and "Item0", "Item1", ...
// The editor settings (nested values of the sample editor SynEdit1) are laid out as:
//   SynEdit1_Font_Name, SynEdit1_Font_Size       font
//   SynEdit1_Gutter_Visible, SynEdit1_Gutter_ShowLineNumbers
//   SynEdit1_InsertMode, SynEdit1_MaxUndo, SynEdit1_RightEdge, SynEdit1_RightEdgeColor,
//   SynEdit1_TabWidth, SynEdit1_ExtraLineSpacing, SynEdit1_WordWrap, SynEdit1_WantTabs,
//   SynEdit1_WantReturns, SynEdit1_SelectionMode (0 normal, 1 columns, 2 lines)
//   SynEdit1_InsertCaret, SynEdit1_OverwriteCaret the caret shapes by name ("ctBlock")
//   SynEdit1_MaxScrollWidth
//   SynEdit1_Options                              the switched-on options by name, joined by ","
//   frmOptionsDlg\SynEdit1_Keystrokes            the key map, one "command=key" per item
// The search folders of the "Search Path" page are kept in the string list
// "frmOptionsDlg\SearchPathListView_Items", so the command-line build finds them too.
// Values that are missing, or are not numbers where numbers belong, keep their defaults;
// numbers are clamped to their controls' ranges.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Bits of the option set. The values are fixed: files and other windows rely on them.
enum : uint32_t {
  ofGenerateAsm = 0x1,
  ofSymbolicNames = 0x2,
  ofAppendFlashConstants = 0x8,
  ofIncludeRomAddresses = 0x10,
  ofIncludeHexOpcodes = 0x20,
  ofGenerateList = 0x40,
  ofAutoSave = 0x80,
  ofHighlightBeginEnd = 0x100,
  ofHighlightBrackets = 0x200,
  ofReloadAsk = 0x400,
  ofReloadAlways = 0x800,
  ofReloadNever = 0x1000,
  ofAutoBackup = 0x2000,
  ofAutoCorrect = 0x4000,
  ofAutoComplete = 0x8000,
  ofRestoreLastProject = 0x10000,
  ofRestoreOpenFiles = 0x20000,
  ofSaveBreakpoints = 0x40000,
  ofSaveBookmarks = 0x80000,
};

// The editor options of the sample editor, switched on or off by name.
enum TEditorOption : uint32_t {
  eoAltSetsColumnMode = 0x1,
  eoAutoIndent = 0x2,
  eoDragDropEditing = 0x4,
  eoDropFiles = 0x8,
  eoKeepCaretX = 0x10,
  eoScrollPastEol = 0x20,
  eoShowScrollHint = 0x40,
  eoSmartTabs = 0x80,
  eoTabsToSpaces = 0x100,
  eoTrimTrailingSpaces = 0x200,
  eoShowSpecialChars = 0x400,
  eoTabIndent = 0x800,
};
// The names of the options as stored, in bit order.
const std::vector<std::pair<std::string, uint32_t>>& EditorOptionNames();

// The shapes of the caret, as stored ("ctVerticalLine", ...) in this order.
enum TCaretShape { ctVerticalLine = 0, ctHorizontalLine = 1, ctHalfBlock = 2, ctBlock = 3 };
const std::vector<std::string>& CaretShapeNames();

// One key of the editor's key map: an editor command ("ecUndo") and a shortcut in the text
// of ShortCutToText ("Ctrl+Z"). A command may have several keys.
struct TEditorKeystroke {
  std::string Command;
  std::string Keys;
  bool operator==(const TEditorKeystroke&) const = default;
};
// The editor commands a key can be given, with their descriptions, in the order shown.
const std::vector<std::pair<std::string, std::string>>& EditorCommands();
// The default key map: the editor platform's keys without Shift+Backspace (delete last
// character), Shift+Enter (line break) and F1 (context help), which the IDE uses itself.
const std::vector<TEditorKeystroke>& DefaultEditorKeystrokes();
// Reads a stored key map line ("ecUndo=Ctrl+Z"): false when the command is unknown or the
// key names no shortcut; the key comes back in its normal text.
bool ParseEditorKeystroke(const std::string& line, TEditorKeystroke& out);

struct TEditorSettings {
  std::string FontName = "Courier New";
  int FontSize = 10;              // points, 6 to 72
  bool GutterVisible = true;
  bool GutterShowLineNumbers = true;
  bool InsertMode = true;
  int MaxUndo = 1024;             // 0 to 100000
  int RightEdge = 80;             // column; 0 hides the edge
  int32_t RightEdgeColor = 0xC0C0C0;  // 0x00BBGGRR
  int TabWidth = 8;               // 1 to 64
  int ExtraLineSpacing = 0;       // pixels, 0 to 40
  bool WordWrap = false;
  bool WantTabs = true;
  bool WantReturns = true;
  int SelectionMode = 0;          // 0 normal, 1 columns, 2 lines
  int InsertCaret = ctVerticalLine;   // caret shape in insert mode
  int OverwriteCaret = ctBlock;       // caret shape in overwrite mode
  int MaxScrollWidth = 1024;          // columns the horizontal scroll bar reaches, 1 to 100000
  std::vector<TEditorKeystroke> Keystrokes = DefaultEditorKeystrokes();
  uint32_t Options = eoAltSetsColumnMode | eoAutoIndent | eoDragDropEditing | eoDropFiles | eoKeepCaretX |
                     eoScrollPastEol | eoShowScrollHint | eoSmartTabs | eoTabsToSpaces;
  bool operator==(const TEditorSettings&) const = default;
};

// One check box of the dialog: its component name, its caption, its default and the bit it
// sets (0 for none).
struct TOptionCheckBox {
  const char* Component;
  const char* Caption;
  bool Default;
  uint32_t Flag;
};
// Every stored check box, in the order the form storage lists them.
const std::vector<TOptionCheckBox>& OptionCheckBoxes();

// The three windows whose transparency the options set.
enum TAlphaWindow { awProjectSetup = 0, awMessages = 1, awCodeExplorer = 2 };

struct TIdeOptions {
  int ReloadIndex = 0;  // "&Reload modified files": 0 ask, 1 always, 2 never, -1 none
  TEditorSettings Editor;
  int AutoSaveMinutes = 3;  // 1 to 60
  // The auto-correct pairs: the text to correct and its correction.
  std::vector<std::pair<std::string, std::string>> AutoCorrect;
  std::string ColorScheme = "quorDream";
  // Check-box states by component name (CheckBox1 ... CBSourceLines, CheckBoxMessages ...).
  std::vector<std::pair<std::string, bool>> Checks;
  std::array<int, 3> AlphaPosition{0, 0, 0};  // sliders, 0 to 100 (by TAlphaWindow)
  std::vector<std::string> SearchPaths;       // the "Search Path" page's folders

  TIdeOptions();
  bool Checked(const std::string& component) const;
  void SetChecked(const std::string& component, bool on);
  bool AlphaEnabled(TAlphaWindow w) const;
  // "Insert source line code".
  bool InsertSourceLines() const { return Checked("CBSourceLines"); }
};

// The option bits of the current control states.
uint32_t ComputeOptionFlags(const TIdeOptions& options);
// The auto-save timer's interval: minutes x 60000 ms.
int AutoSaveIntervalMs(int minutes);
// Reload mode of an editor page from the bits: 0 ask, 1 always, 2 never (the last set wins).
int ReloadModeOf(uint32_t flags);

// The opacity of a tool window (0..1) for a slider position of 0..100, when its "Enabled"
// box is checked: position x 255 / 100 - 1 kept in 8 bits, so 0 stays opaque and 100 is
// 254/255. Never below a floor of about 10 %, so a window cannot vanish.
double AlphaOpacity(bool enabled, int position);

// Reads "options.ini"; a missing or damaged file gives the defaults for what it lacks.
TIdeOptions LoadIdeOptions(const std::string& path);
// Writes every stored value key by key (other keys of the file stay); false on failure.
bool SaveIdeOptions(const std::string& path, const TIdeOptions& options);

// The addresses that the Help menu's web commands open: settings, empty by default (a
// command whose address is empty is hidden). Read from "settings.ini", section "Help", keys
// "CheckForUpdate", "WebPage" and "SupportForums": each from the user's file when it holds
// the key, else from the shipped file in the program folder.
struct TWebAddresses {
  std::string CheckForUpdate, WebPage, SupportForums;
  bool operator==(const TWebAddresses&) const = default;
};
TWebAddresses LoadWebAddresses(const std::string& userFile, const std::string& shippedFile);

// The user's settings files: $XDG_CONFIG_HOME/kestrel/<name>.
std::string UserSettingsFile(const std::string& name);
// A shipped default: the user's file when it exists, else the program folder's, else the
// user's path (for writing).
std::string SettingsFileForReading(const std::string& exeDir, const std::string& name);
