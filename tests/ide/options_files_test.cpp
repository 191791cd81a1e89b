// The options model and its files: option bits, "options.ini", "Tools.ini", code templates
// ("AutoComplete.act") and colour schemes (".col").
#include <gtest/gtest.h>

#include "CodeTemplates.h"
#include "ColorScheme.h"
#include "IdeOptions.h"
#include "IniFile.h"
#include "SynHighlighterPas.h"
#include "TempDir.h"
#include "ToolsFile.h"

TEST(OptionFlagsTest, ReloadItemSetsOnlyItsBitAndChecksSetTheirs) {
  const struct { int item; uint32_t bit; } cases[] = {{0, ofReloadAsk}, {1, ofReloadAlways}, {2, ofReloadNever}, {-1, 0}};
  for (const auto& c : cases) {
    TIdeOptions o;
    o.ReloadIndex = c.item;
    const uint32_t f = ComputeOptionFlags(o);
    EXPECT_EQ(f & (ofReloadAsk | ofReloadAlways | ofReloadNever), c.bit) << c.item;
  }
  // Defaults: the checked boxes give their bits, unchecked ones and the unused bits none.
  const uint32_t f = ComputeOptionFlags(TIdeOptions());
  EXPECT_EQ(f, 0x1u | 0x2u | 0x8u | 0x10u | 0x20u | 0x40u | ofAutoSave | ofHighlightBeginEnd | ofHighlightBrackets |
                   ofReloadAsk | ofAutoCorrect | ofAutoComplete);
  TIdeOptions o;
  o.SetChecked("CheckBox2", true);
  o.SetChecked("CheckBox11", false);
  EXPECT_EQ(ComputeOptionFlags(o) & (ofRestoreLastProject | ofAutoSave), ofRestoreLastProject);
  EXPECT_EQ(ReloadModeOf(ofReloadAsk | ofReloadNever), 2);
  EXPECT_EQ(ReloadModeOf(ofReloadAlways), 1);
}

TEST(OptionFlagsTest, AutoSaveMinutesGiveMillisecondsAndSlidersGiveOpacities) {
  EXPECT_EQ(AutoSaveIntervalMs(1), 60000);
  EXPECT_EQ(AutoSaveIntervalMs(3), 180000);
  EXPECT_EQ(AutoSaveIntervalMs(60), 3600000);
  // Position 0 stays opaque, 100 is 254/255; 1 would be 1/255 (invisible): the floor holds.
  EXPECT_DOUBLE_EQ(AlphaOpacity(true, 0), 1.0);
  EXPECT_DOUBLE_EQ(AlphaOpacity(true, 100), 254 / 255.0);
  EXPECT_GE(AlphaOpacity(true, 1), 0.1);
  EXPECT_DOUBLE_EQ(AlphaOpacity(true, 50), 126 / 255.0);
  EXPECT_DOUBLE_EQ(AlphaOpacity(false, 50), 1.0);
}

TEST(OptionsIniTest, RoundTripKeepsChecksSlidersSchemeListsAndEditorSettings) {
  TempDir dir;
  const std::string path = dir / "options.ini";
  TIdeOptions o;
  o.ReloadIndex = 2;
  o.AutoSaveMinutes = 17;
  o.ColorScheme = "vessa";
  o.SetChecked("CheckBox12", false);
  o.SetChecked("CheckBox3", true);
  o.SetChecked("CheckBoxMessages", true);
  o.AlphaPosition = {0, 40, 100};
  o.AutoCorrect = {{"teh", "the"}, {" begn", "begin "}};
  o.SearchPaths = {"/src/lib/", "/other dir/"};
  o.Editor.FontName = "DejaVu Sans Mono";
  o.Editor.TabWidth = 4;
  o.Editor.WordWrap = true;
  o.Editor.Options = eoAutoIndent | eoTrimTrailingSpaces;
  ASSERT_TRUE(SaveIdeOptions(path, o));

  const TIdeOptions r = LoadIdeOptions(path);
  EXPECT_EQ(r.ReloadIndex, 2);
  EXPECT_EQ(r.AutoSaveMinutes, 17);
  EXPECT_EQ(r.ColorScheme, "vessa");
  EXPECT_EQ(r.Checks, o.Checks);
  EXPECT_EQ(r.AlphaPosition, o.AlphaPosition);
  EXPECT_EQ(r.AutoCorrect, o.AutoCorrect);
  EXPECT_EQ(r.SearchPaths, o.SearchPaths);
  EXPECT_EQ(r.Editor, o.Editor);

  // The layout other readers rely on.
  const platform::IniFile ini(path);
  EXPECT_EQ(ini.ReadString("frmOptionsDlg", "CheckBox12_Checked", ""), "FALSE");
  EXPECT_EQ(ini.ReadString("frmOptionsDlg", "RadioGroup1_ItemIndex", ""), "2");
  EXPECT_EQ(ini.ReadString("frmOptionsDlg", "JvSliderMessages_Position", ""), "40");
  EXPECT_EQ(ini.ReadString("frmOptionsDlg\\CorrectValuesListEditor_Strings", "Count", ""), "2");
  EXPECT_EQ(ini.ReadString("frmOptionsDlg\\CorrectValuesListEditor_Strings", "Item0", ""), "teh=the");
}

TEST(OptionsIniTest, MissingOrDamagedValuesKeepDefaults) {
  TempDir dir;
  const TIdeOptions defaults;
  EXPECT_EQ(LoadIdeOptions(dir / "none.ini").Checks, defaults.Checks);
  const std::string path = dir.Write("options.ini",
                                     "[frmOptionsDlg]\nJvSpinEdit1_Value=lots\nRadioGroup1_ItemIndex=9\n"
                                     "CheckBox5_Checked=maybe\nCheckBox2_Checked=Y\nJvSliderProjectSetup_Position=-40\n"
                                     "SynEdit1_TabWidth=0\nSynEdit1_Font_Size=99999999999999999999\n"
                                     "[frmOptionsDlg\\CorrectValuesListEditor_Strings]\nCount=5\nItem0=a=b\n");
  const TIdeOptions o = LoadIdeOptions(path);
  EXPECT_EQ(o.AutoSaveMinutes, 3);
  EXPECT_EQ(o.ReloadIndex, 2);  // clamped to the last item
  EXPECT_TRUE(o.Checked("CheckBox5"));
  EXPECT_TRUE(o.Checked("CheckBox2"));
  EXPECT_EQ(o.AlphaPosition[0], 0);
  EXPECT_EQ(o.Editor.TabWidth, 1);
  EXPECT_EQ(o.Editor.FontSize, 10);
  ASSERT_EQ(o.AutoCorrect.size(), 1u);  // Count beyond the items: the items that are there
  EXPECT_EQ(o.AutoCorrect[0], (std::pair<std::string, std::string>{"a", "b"}));
}

TEST(OptionsIniTest, CaretShapesScrollWidthAndKeyMapAreStoredAndRead) {
  TempDir dir;
  const std::string path = dir / "options.ini";
  TIdeOptions o;
  // The default key map leaves out the three keys the IDE keeps for itself.
  for (const TEditorKeystroke& k : o.Editor.Keystrokes)
    for (const char* taken : {"Shift+Backspace", "Shift+Enter", "F1"}) EXPECT_NE(k.Keys, taken) << k.Command;
  o.Editor.InsertCaret = ctHalfBlock;
  o.Editor.OverwriteCaret = ctHorizontalLine;
  o.Editor.MaxScrollWidth = 300;
  o.Editor.SelectionMode = 1;
  o.Editor.RightEdgeColor = 0x0000FF;
  o.Editor.WantTabs = false;
  o.Editor.WantReturns = false;
  o.Editor.Keystrokes = {{"ecUndo", "Ctrl+Z"}, {"ecUndo", "Alt+Backspace"}, {"ecDeleteLine", "Shift+Ctrl+Y"}};
  ASSERT_TRUE(SaveIdeOptions(path, o));
  EXPECT_EQ(LoadIdeOptions(path).Editor, o.Editor);
  const platform::IniFile ini(path);
  EXPECT_EQ(ini.ReadString("frmOptionsDlg", "SynEdit1_InsertCaret", ""), "ctHalfBlock");
  EXPECT_EQ(ini.ReadString("frmOptionsDlg", "SynEdit1_OverwriteCaret", ""), "ctHorizontalLine");
  EXPECT_EQ(ini.ReadString("frmOptionsDlg", "SynEdit1_MaxScrollWidth", ""), "300");
  EXPECT_EQ(ini.ReadString("frmOptionsDlg\\SynEdit1_Keystrokes", "Count", ""), "3");
  EXPECT_EQ(ini.ReadString("frmOptionsDlg\\SynEdit1_Keystrokes", "Item2", ""), "ecDeleteLine=Shift+Ctrl+Y");

  // A damaged file: unknown shapes keep the defaults, lines naming no command or key are left
  // out, a key written another way comes back in its normal text; an empty list is no keys.
  const std::string damaged = dir.Write("damaged.ini",
                                        "[frmOptionsDlg]\nSynEdit1_InsertCaret=ctTriangle\nSynEdit1_MaxScrollWidth=0\n"
                                        "[frmOptionsDlg\\SynEdit1_Keystrokes]\nCount=4\nItem0=ecNothing=Ctrl+Q\n"
                                        "Item1=ecUndo=Ctrl+Nothing\nItem2=ecredo = ctrl+shift+z\nItem3=no equals\n");
  const TEditorSettings d = LoadIdeOptions(damaged).Editor;
  EXPECT_EQ(d.InsertCaret, ctVerticalLine);
  EXPECT_EQ(d.MaxScrollWidth, 1);
  EXPECT_EQ(d.Keystrokes, (std::vector<TEditorKeystroke>{{"ecRedo", "Shift+Ctrl+Z"}}));
  const std::string none = dir.Write("none.ini", "[frmOptionsDlg\\SynEdit1_Keystrokes]\nCount=0\n");
  EXPECT_TRUE(LoadIdeOptions(none).Editor.Keystrokes.empty());
  EXPECT_EQ(LoadIdeOptions(dir / "missing.ini").Editor.Keystrokes, DefaultEditorKeystrokes());
}

TEST(WebAddressesTest, EmptyByDefaultUserKeyBeforeShippedKey) {
  TempDir dir;
  EXPECT_EQ(LoadWebAddresses(dir / "none.ini", dir / "none2.ini"), TWebAddresses{});
  const std::string shipped =
      dir.Write("shipped.ini", "[Help]\nCheckForUpdate=https://example.org/update\nWebPage=https://example.org/\n");
  const std::string user = dir.Write("user.ini", "[Help]\nWebPage=\nSupportForums= https://example.org/forum \n");
  const TWebAddresses w = LoadWebAddresses(user, shipped);
  EXPECT_EQ(w.CheckForUpdate, "https://example.org/update");  // the user's file lacks the key
  EXPECT_EQ(w.WebPage, "");                                   // the user emptied it
  EXPECT_EQ(w.SupportForums, "https://example.org/forum");
}

TEST(ToolsFileTest, RoundTripCountLimitAndBadNumbers) {
  TempDir dir;
  const std::string path = dir / "Tools.ini";
  std::vector<TTool> tools(2);
  tools[0] = {"/usr/bin/upload", "-f %HEX_FILE_NAME", static_cast<uint16_t>(0x6000 | 'U'), "Loader"};
  tools[1] = {"/bin/echo", "", 0, "Echo"};
  ASSERT_TRUE(WriteToolsFile(path, tools));
  const platform::IniFile ini(path);
  EXPECT_EQ(ini.ReadString("Tools", "ShortCut1", ""), "Shift+Ctrl+U");
  EXPECT_EQ(ini.ReadString("Tools", "Count", ""), "2");
  const std::vector<TTool> r = ReadToolsFile(path);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].Name, "Loader");  // the stored name, not the program's
  EXPECT_EQ(r[0].ShortCut, 0x6000 | 'U');
  EXPECT_EQ(r[1].FileName, "/bin/echo");

  std::string seven = "[Tools]\nCount=7\n";
  for (int i = 1; i <= 7; ++i) seven += "Name" + std::to_string(i) + "=T" + std::to_string(i) + "\n";
  EXPECT_EQ(ReadToolsFile(dir.Write("seven.ini", seven)).size(), 5u);
  EXPECT_TRUE(ReadToolsFile(dir.Write("text.ini", "[Tools]\nCount=three\n")).empty());
  EXPECT_TRUE(ReadToolsFile(dir.Write("neg.ini", "[Tools]\nCount=-2\n")).empty());
  // Missing keys read empty; a shortcut that names no key reads as none.
  const auto one = ReadToolsFile(dir.Write("one.ini", "[Tools]\nCount=1\nShortCut1=Ctrl+Nothing\n"));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].ShortCut, 0);
  EXPECT_EQ(one[0].FileName, "");
}

TEST(CodeTemplatesTest, BytesOfOneTemplateAndEmptyList) {
  // Every block ends with an empty line and one more.
  const std::vector<TCodeTemplate> one = {{"forb", "for loop", "for i := 0 to | do\r\nbegin\r\nend;  "}};
  EXPECT_EQ(WriteCodeTemplates(one), "[forb | for loop]\nfor i := 0 to | do\nbegin\nend;\n\n\n");
  EXPECT_EQ(WriteCodeTemplates({}), "");
  TempDir dir;
  ASSERT_TRUE(SaveCodeTemplates(dir / "AutoComplete.act", {}));
  EXPECT_EQ(dir.Read("AutoComplete.act"), "");
}

TEST(CodeTemplatesTest, RoundTripAndLinesThatLookLikeHeaders) {
  const std::vector<TCodeTemplate> list = {
      {"arr", "array", "a: array[0..3] of byte;\r\n[x] := 1;"},
      {"w", "while", "while | do\r\n  ;"},
  };
  const std::vector<TCodeTemplate> back = ReadCodeTemplates(WriteCodeTemplates(list));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].Keyword, "arr");
  EXPECT_EQ(back[0].Code, "a: array[0..3] of byte;\r\n [x] := 1;");  // not a third template
  EXPECT_EQ(back[1], list[1]);
  // Read rules: keyword to the first blank, "|" optional, empty lines before the code dropped,
  // CR LF files alike, a text that does not start with "[" holds no templates.
  const auto r = ReadCodeTemplates("[ifb   |  if block]\r\n\r\nif | then\r\n[x]\nx\n");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].Description, "if block");
  EXPECT_EQ(r[0].Code, "if | then");
  EXPECT_EQ(r[1].Keyword, "x");  // "[x]": the bracket closes the header
  EXPECT_TRUE(ReadCodeTemplates("junk\n[a | b]\n").empty());
  EXPECT_TRUE(ReadCodeTemplates("").empty());
}

TEST(CodeTemplatesTest, EmptyLinesThatEndTheCodeStayInTheFileButAreNotInserted) {
  // The code as the dialog's editor holds it after "end;", Enter, Enter (the second empty
  // line carries the auto-indent's blanks): two empty lines.
  const std::string typed = "begin\n  |\nend;\n\n  ";
  EXPECT_EQ(NormaliseTemplateCode(typed), "begin\r\n  |\r\nend;\r\n\r\n");
  const std::vector<TCodeTemplate> list = {{"be", "block", NormaliseTemplateCode(typed)}, {"w", "while", "while | do"}};
  const std::string file = WriteCodeTemplates(list);
  // Two code lines that are empty, then the two that end the block.
  EXPECT_EQ(file, "[be | block]\nbegin\n  |\nend;\n\n\n\n\n[w | while]\nwhile | do\n\n\n");
  EXPECT_EQ(ReadCodeTemplates(file), list);
  EXPECT_EQ(ReadCodeTemplates(WriteCodeTemplates(ReadCodeTemplates(file))), list);  // stable
  int caret = 0;
  // Ctrl+J inserts the code up to its last line with text: no line breaks after "end;".
  EXPECT_EQ(ExpandCodeTemplate(list[0], 0, caret), "begin\n  \nend;");
  EXPECT_EQ(caret, 8);
  EXPECT_EQ(ExpandCodeTemplate({"x", "", "nop\r\n  \r\n\r\n"}, 2, caret), "nop");
  // A caret mark on a line of its own at the end is code: that line stays.
  EXPECT_EQ(ExpandCodeTemplate({"y", "", "begin\r\n|\r\n\r\n"}, 2, caret), "begin\n  ");
  EXPECT_EQ(caret, 8);
  // A file from before, with one empty line after each block, or none at its end, reads alike.
  EXPECT_EQ(ReadCodeTemplates("[be | block]\nbegin\nend;\n\n[w | while]\nwhile | do"),
            (std::vector<TCodeTemplate>{{"be", "block", "begin\r\nend;"}, {"w", "while", "while | do"}}));
  // Nothing but blank lines is no code.
  EXPECT_EQ(NormaliseTemplateCode("\n  \n"), "");
  EXPECT_EQ(WriteCodeTemplates({{"e", "empty", "\r\n"}}), "[e | empty]\n\n\n");
}

TEST(CodeTemplatesTest, ExpansionIndentsAndPlacesTheCaret) {
  const TCodeTemplate t{"b", "", "begin\r\n  |\r\nend;"};
  int caret = 0;
  EXPECT_EQ(ExpandCodeTemplate(t, 2, caret), "begin\n    \n  end;");
  EXPECT_EQ(caret, 10);
  const std::vector<TCodeTemplate> list = {t};
  EXPECT_NE(FindCodeTemplate(list, "B"), nullptr);
  EXPECT_EQ(FindCodeTemplate(list, ""), nullptr);
  EXPECT_EQ(ExpandCodeTemplate({"x", "", "nop"}, 0, caret), "nop");
  EXPECT_EQ(caret, 3);
}

TEST(ColorSchemeTest, NamesAreIdentifiers) {
  EXPECT_EQ(FilterSchemeName("my-scheme"), "myscheme");
  EXPECT_EQ(FilterSchemeName("../../etc/passwd"), "etcpasswd");
  EXPECT_FALSE(IsValidSchemeName("../x"));
  EXPECT_FALSE(IsValidSchemeName(""));
  EXPECT_TRUE(IsValidSchemeName("My_Scheme2"));
  EXPECT_EQ(SchemeFilePath("/cfg", "a/b"), "");
  EXPECT_EQ(SchemeFilePath("/cfg", "dark"), "/cfg/dark.col");
  EXPECT_TRUE(IsSystemScheme("QUORDREAM"));
  EXPECT_TRUE(IsSystemScheme("Vessa"));
  EXPECT_FALSE(IsSystemScheme("quorDream2"));
  EXPECT_EQ(NextNewSchemeName({"NewScheme1", "quorDream"}), "NewScheme2");
  EXPECT_EQ(NextNewSchemeName({"newscheme2"}), "NewScheme1");
  std::vector<std::string> all;
  for (int n = 1; n <= 99; ++n) all.push_back("NewScheme" + std::to_string(n));
  EXPECT_EQ(NextNewSchemeName(all), "");
}

TEST(ColorSchemeTest, WriteReadAndPartialFiles) {
  TempDir dir;
  TSynPasSyn source;
  source.FindAttribute("Comment")->SetForeground(0x008000);
  source.FindAttribute("Reserved Word")->SetStyle(fsBold | fsUnderline);
  source.FindAttribute("String")->SetBackground(static_cast<int32_t>(0xFF000005));  // a system colour
  const std::string path = dir / "mine.col";
  ASSERT_TRUE(WriteColorScheme(path, source));
  EXPECT_EQ(platform::IniFile(path).ReadString("String", "Background", ""), "-16777211");
  TSynPasSyn target;
  ASSERT_TRUE(ReadColorScheme(path, target));
  for (int i = 0; i < source.AttrCount(); ++i) {
    EXPECT_EQ(target.Attribute(i)->Foreground(), source.Attribute(i)->Foreground()) << source.Attribute(i)->Name();
    EXPECT_EQ(target.Attribute(i)->Background(), source.Attribute(i)->Background()) << source.Attribute(i)->Name();
    EXPECT_EQ(target.Attribute(i)->Style(), source.Attribute(i)->Style()) << source.Attribute(i)->Name();
  }

  // Only [Comment] Style=2: comments italic, nothing else changes; bad numbers are ignored.
  TSynPasSyn h;
  h.FindAttribute("Comment")->SetForeground(0x123456);
  h.FindAttribute("Comment")->SetStyle(0);
  const uint8_t keyStyle = h.FindAttribute("Reserved Word")->Style();
  ASSERT_TRUE(ReadColorScheme(dir.Write("part.col", "[Comment]\nStyle=2\n[Number]\nForeground=blue\n"), h));
  EXPECT_EQ(h.FindAttribute("Comment")->Style(), fsItalic);
  EXPECT_EQ(h.FindAttribute("Comment")->Foreground(), 0x123456);
  EXPECT_EQ(h.FindAttribute("Reserved Word")->Style(), keyStyle);
  EXPECT_EQ(h.FindAttribute("Number")->Foreground(), clNone);
  EXPECT_FALSE(ReadColorScheme(dir / "missing.col", h));
}

TEST(ColorSchemeTest, UserFolderBeforeProgramFolder) {
  TempDir user, exe;
  exe.Write("quorDream.col", "[Comment]\nStyle=1\n");
  EXPECT_EQ(FindSchemeFile(user.Path(), exe.Path(), "quorDream"), exe / "quorDream.col");
  user.Write("quorDream.col", "[Comment]\nStyle=2\n");
  EXPECT_EQ(FindSchemeFile(user.Path(), exe.Path(), "quorDream"), user / "quorDream.col");
  EXPECT_EQ(FindSchemeFile(user.Path(), exe.Path(), "none"), "");
  EXPECT_EQ(FindSchemeFile(user.Path(), exe.Path(), "../quorDream"), "");
}
