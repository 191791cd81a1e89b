// The IDE's GUI-free rules: device list, project file writing and clock texts, the project
// name box, external programs and tool macros, line marks and shortcut texts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "BuildDriver.h"
#include "DeviceList.h"
#include "ExternalTools.h"
#include "IdeClasses.h"
#include "IniFile.h"
#include "ProjectFile.h"
#include "Registry.h"
#include "TempDir.h"

// Each test builds its own small input, often a temporary folder or a table of cases, calls the
// rule directly and compares the result exactly; no window or shared fixture is involved. Project
// files are checked from both sides: they are written from a model, then looked at key by key
// through IniFile and read back through ReadProjectFile. Several tests reuse one object on
// purpose, to show that a second call replaces what the first one left behind.
TEST(DeviceListTest, DefFilesAndFoldersLeftOutNamesCutDuplicatesKeptRecentsOnTop) {
  // The second root has "def" in "undefined". The filter for def files and folders must therefore
  // look only at the part of the path below "Defs", or this root would lose every device.
  for (const std::string root : {"/k/", "/opt/undefined/kestrel/"}) {
    SCOPED_TRACE(root);
    TempDir t;
    // Dropping the leading slash turns the root into a folder inside the temporary one.
    const std::string base = t / root.substr(1);
    for (const char* f : {"Defs/atmega8.apas", "Defs/atmega16def.apas", "Defs/mydefs/attiny13.apas",
                          "Defs/old/at90s2313.x.apas", "Defs/old/atmega8.apas", "Defs/readme.txt"})
      t.Write(root.substr(1) + f, "");
    TDeviceList list;
    for (const std::string& p : ScanDeviceUnits(base + "Defs"))
      if (IsDeviceUnitPath(p, base + "Defs")) list.AddDevice(DeviceNameFromPath(p));
    TRecentDevices recent;
    recent.Add("ATTINY2313");
    recent.Add("ATMEGA8");
    list.PutRecentOnTop(recent.Items());
    // The recent devices stand newest first, then the separator, then the scanned units. The name
    // at90s2313.x is cut at its first dot, and atmega8 is listed twice because it lies in two
    // folders.
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"ATMEGA8", "ATTINY2313", kDeviceSeparator, "ATMEGA8",
                                                      "AT90S2313", "ATMEGA8"}));
    // A later edit puts the new recents on top again, replacing the old ones.
    recent.Add("attiny2313");
    list.PutRecentOnTop(recent.Items());
    // The lower-case name takes the place of the older ATTINY2313 instead of joining it, so there
    // are still two recent devices and the separator stays at index 2.
    EXPECT_EQ(list.Items()[0], "attiny2313");
    EXPECT_EQ(list.Items()[2], kDeviceSeparator);
    // The separator cannot be chosen; asking for its index gives the next one, which holds a
    // device.
    EXPECT_EQ(list.Selectable(2), 3);
    EXPECT_EQ(list.IndexOf("at90s2313"), 4);
  }
}

TEST(DeviceListTest, NoDeviceUnitsLeavesOnlyTheRecentDevices) {
  TDeviceList list;
  list.PutRecentOnTop({"ATMEGA8"});
  EXPECT_EQ(list.Items(), std::vector<std::string>{"ATMEGA8"});
  // There is no separator here to show where the old recent devices end, yet they must be replaced
  // and not pile up.
  list.PutRecentOnTop({"ATMEGA16"});
  EXPECT_EQ(list.Items(), std::vector<std::string>{"ATMEGA16"});
}

TEST(ProjectWriteTest, OtherFilesShrunkKeepsOldValuesAndCountZeroWithoutRestore) {
  TempDir t;
  TProjectInfo p;
  p.SetProjectFile(t / "blink.app");
  p.SetDevice("ATMEGA16");
  p.SetClock(11.0592);
  p.MainUnit = "blink.apas";
  p.OtherFiles = {"/a1", "/a2", "/a3", "/a4", "/a5"};
  std::string error;
  ASSERT_TRUE(WriteProjectFile(p, true, -1, error)) << error;
  p.OtherFiles = {"/b1", "/b2"};
  // The list shrinks from five to two: Count, Value0 and Value1 are rewritten, while Value2 to
  // Value4 stay in the file as they were. The last argument is the tab index to store.
  ASSERT_TRUE(WriteProjectFile(p, true, 1, error));
  // The file is opened as plain keys because ReadProjectFile stops at the count and would not show
  // the leftover values.
  platform::IniFile ini(t / "blink.app");
  EXPECT_EQ(ini.ReadInteger("OtherFiles", "Count", -1), 2);
  EXPECT_EQ(ini.ReadString("OtherFiles", "Value1", ""), "/b2");
  EXPECT_EQ(ini.ReadString("OtherFiles", "Value2", ""), "/a3");
  EXPECT_EQ(ini.ReadString("OtherFiles", "Value4", ""), "/a5");
  EXPECT_EQ(ini.ReadString("DeviceClock", "Value", ""), "11.0592");
  EXPECT_EQ(ini.ReadInteger("TabIndex", "Value", -1), 1);
  EXPECT_FALSE(p.Modified);

  TProjectInfo back;
  ASSERT_TRUE(ReadProjectFile(t / "blink.app", "/k/", back, error)) << error;
  EXPECT_EQ(back.OtherFiles, (std::vector<std::string>{"/b1", "/b2"}));
  EXPECT_EQ(back.Clock, 11.0592);

  p.Modified = true;
  // With false as the second argument the other files are dropped from the model as well as from
  // the file, where the count becomes 0.
  ASSERT_TRUE(WriteProjectFile(p, false, -1, error));
  EXPECT_TRUE(p.OtherFiles.empty());
  EXPECT_EQ(platform::IniFile(t / "blink.app").ReadInteger("OtherFiles", "Count", -1), 0);
}

TEST(ProjectWriteTest, UnwritableFolderKeepsTheModelModified) {
  TProjectInfo p;
  p.SetProjectFile("/nonexistent-folder-kestrel/x.app");
  p.Modified = true;
  std::string error;
  EXPECT_FALSE(WriteProjectFile(p, true, -1, error));
  EXPECT_EQ(error, "Error writing to \"/nonexistent-folder-kestrel/x.app\".");
  // The changes are still unsaved after a failed write, so the flag must survive it.
  EXPECT_TRUE(p.Modified);
}

TEST(ProjectWriteTest, EmptyMainUnitTakesTheFirstProjectFile) {
  TempDir t;
  // A [MainUnit] key that is present but empty is treated like a missing one.
  t.Write("p.app", "[MainUnit]\nValue=\n[ProjectFiles]\nCount=2\nValue0=first.apas\nValue1=second.apas\n"
                   "[DeviceClock]\nValue=8\n");
  TProjectInfo p;
  std::string error;
  ASSERT_TRUE(ReadProjectFile(t / "p.app", "/k/", p, error));
  EXPECT_EQ(p.MainUnit, "first.apas");
}

TEST(ProjectTextTest, ClockTextsAndNameRules) {
  // The wizard pads the whole part to three digits, the setup text does not; both give six
  // decimals.
  EXPECT_EQ(WizardClockText(11.0592), "011.059200");
  EXPECT_EQ(WizardClockText(8), "008.000000");
  EXPECT_EQ(WizardClockText(16), "016.000000");
  EXPECT_EQ(SetupClockText(11.0592), "11.059200");
  EXPECT_EQ(SetupClockText(8), "8.000000");
  EXPECT_EQ(ClockFromText("011.059200"), 11.0592);
  // Blanks and underscores are the unfilled places of the input mask and are skipped; a text with
  // only the point in it gives no number.
  EXPECT_EQ(ClockFromText("  8.______"), 8.0);
  EXPECT_FALSE(ClockFromText("   .      "));

  // A name must start with a letter, and other characters outside letters, digits and underscore
  // are dropped. The last row is cut to 31 characters: 26 letters and the digits 01234.
  const struct { const char* typed; const char* name; } cases[] = {
      {"1abc", "abc"}, {"a-b", "ab"}, {"_x", "x"}, {"Blink_2", "Blink_2"},
      {"abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz01234"}};
  for (const auto& c : cases) EXPECT_EQ(FilterProjectName(c.typed), c.name) << c.typed;
  EXPECT_TRUE(AcceptProjectNameChar(std::string(31, 'a'), '\b'));  // Backspace still works
  EXPECT_FALSE(AcceptProjectNameChar(std::string(31, 'a'), 'b'));
}

TEST(ProjectTextTest, ClockBoxTakesOnlyCompleteValuesTheBuildAccepts) {
  // A complete text has one to three digits before the point, leading blanks allowed, and exactly
  // six after it. A zero clock is refused here even when its text is complete.
  const struct { const char* text; std::optional<double> mhz; } cases[] = {
      {"  8.000000", 8.0},        {"11.059200", 11.0592}, {"020.000000", 20.0}, {"8  .5     ", std::nullopt},
      {"8.00000", std::nullopt},  {"   .000000", std::nullopt}, {"8", std::nullopt}, {"1234.000000", std::nullopt},
      {"8.0000001", std::nullopt}, {"8a.000000", std::nullopt}, {"", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(CompleteClockText(c.text), c.mhz) << c.text;

  // The clock box and the build refuse the same values with the same words.
  EXPECT_EQ(BuildClockRefusal(0), "Device clock cannot be zero.");
  // The upper limit itself is allowed: 20 passes below, and the smallest step the clock box can
  // show above it does not.
  EXPECT_EQ(BuildClockRefusal(20.000001), "Device clock cannot be over 20MHz.");
  EXPECT_EQ(BuildClockRefusal(-1), "Device clock must be a positive number of MHz.");
  // NaN compares false with every number, so range tests alone could let it through.
  EXPECT_EQ(BuildClockRefusal(std::nan("")), "Device clock must be a positive number of MHz.");
  EXPECT_EQ(BuildClockRefusal(20), "");
  // 0.0005 MHz is exactly 500 Hz, the lowest clock accepted; 0.000499 MHz is 499 Hz and is
  // refused.
  EXPECT_EQ(BuildClockRefusal(0.0005), "");
  EXPECT_EQ(BuildClockRefusal(0.000499), "Device clock cannot be under 500Hz.");
  // A tiny value is not zero and gets the message about the lower limit.
  EXPECT_EQ(BuildClockRefusal(1e-30), "Device clock cannot be under 500Hz.");
}

TEST(ExternalToolsTest, ProgrammerFoundThroughEitherKeyOrTheDefault) {
  TempDir t;
  t.Write("prog/chipburn", "");
  auto reg = platform::Registry::AtFile(t / "reg.ini");
  bool warned = false;
  // Neither key exists yet, so the default path is returned although no such file is there, and
  // the warning flag is raised.
  EXPECT_EQ(FindProgrammer(reg, "/k/", warned), "/k/chipburn");
  EXPECT_TRUE(warned);
  reg.WriteString("Software\\Veltrona\\Chipburn AVR USB2.0 v2", "", t / "prog");
  EXPECT_EQ(FindProgrammer(reg, "/k/", warned), t / "prog/chipburn");
  // The flag was still true from the first call, so this shows that a successful search resets it.
  EXPECT_FALSE(warned);
  reg.WriteString("Software\\Veltrona\\Chipburn", "", t / "prog/");
  // Now the key that worked before points to a folder without the program. The other key must be
  // enough, and its closing slash must not be doubled in the result.
  reg.WriteString("Software\\Veltrona\\Chipburn AVR USB2.0 v2", "", "/nowhere");
  EXPECT_EQ(FindProgrammer(reg, "/k/", warned), t / "prog/chipburn");
  EXPECT_FALSE(warned);
}

TEST(ExternalToolsTest, ProgrammerArgumentsArriveWhole) {
  const TLaunch l = ProgrammerLaunch("/k/chipburn", "/w/my-dir/a b/blink.hex", "ATMEGA16");
  EXPECT_EQ(l.Program, "/k/chipburn");
  // The folder name holds a blank and a hyphen. Each option is joined to its value in one list
  // entry, so no shell quoting is needed and nothing is split.
  EXPECT_EQ(l.Arguments, (std::vector<std::string>{"-w", "-f/w/my-dir/a b/blink.hex", "-pATMEGA16"}));
  // The folder keeps the name as given, while the program inside it is in lower case.
  EXPECT_EQ(SiblingToolLaunch("/k/", "Oriole").Program, "/k/Tools/Oriole/oriole");
}

TEST(ExternalToolsTest, MacrosReplacedInsideEachQuotedArgument) {
  TToolContext c;
  c.ProjectFile = "/w/blink.app";
  c.DeviceName = "ATMEGA16";
  c.Clock = 8;
  TTool tool;
  tool.FileName = "/usr/bin/tool";
  tool.Parameters = "%HEX_FILE_NAME %CHIP_NAME %CLOCK";
  EXPECT_EQ(UserToolLaunch(tool, c).Arguments, (std::vector<std::string>{"/w/blink.hex", "ATMEGA16", "8"}));

  // Macro names are case-sensitive, and those about the editor page stay unreplaced while
  // HasEditor is false. Quotes group words into one argument and are then removed.
  const struct { const char* params; std::vector<std::string> args; } cases[] = {
      {"%ROW:%COLUMN", {"%ROW:%COLUMN"}},  // no active page: left as they are
      {"%hex_file_name", {"%hex_file_name"}},
      {"\"%PROJECT_FILE_NAME\" -x \"a b\"", {"/w/my dir/blink.app", "-x", "a b"}},
      {"%UNIT_FILE_NAME", {"%UNIT_FILE_NAME"}},
  };
  c.ProjectFile = "/w/my dir/blink.app";
  for (const auto& k : cases) {
    tool.Parameters = k.params;
    EXPECT_EQ(UserToolLaunch(tool, c).Arguments, k.args) << k.params;
  }
  c.HasEditor = true;
  c.Line = 12;
  c.Column = 5;
  c.UnitFileName = "/w/my dir/blink.apas";
  c.WordAtCursor = "PORTB";
  tool.Parameters = "%ROW:%COLUMN %UNIT_FILE_NAME %WORD_AT_CURSOR";
  // Parameters are split into arguments before macros are replaced, so the blank in "my dir" does
  // not break the unit's path even though the macro stands unquoted.
  EXPECT_EQ(UserToolLaunch(tool, c).Arguments,
            (std::vector<std::string>{"5:12", "/w/my dir/blink.apas", "PORTB"}));
  c.DeviceName = "AT90PWM3";
  EXPECT_EQ(ReplaceToolMacros("%CHIP_NAME", c), "AT90PICWM3");
  c.ProjectFile.clear();
  // Without a project file the macro is still replaced, leaving just the extension.
  EXPECT_EQ(ReplaceToolMacros("%HEX_FILE_NAME", c), ".hex");
}

TEST(ExternalToolsTest, BareProgramNameFoundOnPathInOrderMissingNamesEverySearchedFolder) {
  TempDir d("ktools");
  const std::string a = d.Path() + "/a", b = d.Path() + "/b", c = d.Path() + "/c";
  d.Write("a/tool", "not executable");  // a plain file is passed over, as execvp does
  d.Write("b/tool", "#!/bin/sh\n");
  d.Write("c/tool", "#!/bin/sh\n");
  d.Write("c/dir/.keep", "");
  ::chmod((b + "/tool").c_str(), 0755);
  ::chmod((c + "/tool").c_str(), 0755);
  ::chmod((c + "/dir").c_str(), 0755);

  TProgramLookup found = FindProgram("tool", a + ":" + b + ":" + c);
  EXPECT_EQ(found.Path, b + "/tool");
  // The search ends at the first match, so folder c is never looked at and does not appear in the
  // list.
  EXPECT_EQ(found.Searched, (std::vector<std::string>{a, b}));
  // The folder has its execute bit set, so permission alone is not enough to count as a program.
  EXPECT_EQ(FindProgram("dir", c).Path, "");  // a folder is no program

  // Not found: the message names the program and every folder looked at, in order.
  found = FindProgram("nosuchtool", a + "::" + c);
  EXPECT_EQ(found.Path, "");
  // An empty entry between two colons means the current folder, as is usual for PATH, and is
  // reported as ".".
  EXPECT_EQ(found.Searched, (std::vector<std::string>{a, ".", c}));
  EXPECT_EQ(ProgramNotFoundText("nosuchtool", found),
            "Cannot run \"nosuchtool\": no executable file of that name was found in the folders of PATH (" + a +
                ", ., " + c + ").");

  // A name with a folder is taken as it stands, never looked for on PATH.
  EXPECT_EQ(FindProgram(c + "/tool", a).Path, c + "/tool");
  found = FindProgram(a + "/tool", b);
  EXPECT_EQ(found.Path, "");
  EXPECT_EQ(ProgramNotFoundText(a + "/tool", found),
            "Cannot run \"" + a + "/tool\": there is no executable file of that name.");
  // An empty name must not match the searched folder itself.
  EXPECT_EQ(FindProgram("", b).Path, "");
}

TEST(LineMarksTest, SortedByKeyTextOwnedAndFreedLastFirst) {
  TEditorLines marks(true);
  for (int line : {9, 100, 10}) marks.AddMark(line, 1);
  ASSERT_EQ(marks.Count(), 3);
  // Keys are compared as text, so 10 and 100 come before 9; an index does not follow the order of
  // the line numbers.
  EXPECT_EQ(marks.Key(0), "10");
  EXPECT_EQ(marks.Key(1), "100");
  EXPECT_EQ(marks.Key(2), "9");
  EXPECT_EQ(marks.FindLine(100)->Kind, 1);
  EXPECT_EQ(marks.IndexOf("9"), 2);
  // Extract takes the mark out of the list and hands it to the caller, so it can still be read
  // after the count has dropped.
  auto removed = marks.Extract(marks.IndexOf("100"));
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->Line, 100);
  EXPECT_EQ(marks.Count(), 2);
  TLineInfo fresh;
  EXPECT_EQ(fresh.Line, 0);
  EXPECT_EQ(fresh.Kind, 3);
  TTool tool;
  EXPECT_TRUE(tool.FileName.empty() && tool.Parameters.empty() && tool.Name.empty() && tool.ShortCut == 0);
}

TEST(LineMarksTest, ThreeMarksFreedWithTheList) {
  // Under the sanitizers a mark that is not freed fails the run.
  auto marks = std::make_unique<TEditorLines>();
  for (int line : {3, 1, 2}) marks->AddMark(line, 0);
  marks.reset();
}

TEST(ShortCutTextTest, CodesAndTextsBothWays) {
  // The low byte is the key, with 0x2000 for Shift, 0x4000 for Ctrl and 0x8000 for Alt on top. For
  // example 0x6000 | 0x4F is Shift and Ctrl with O. The text always names the modifiers in the
  // order Shift, Ctrl, Alt.
  const struct { uint16_t code; const char* text; } cases[] = {
      {0x4000 | 0x78, "Ctrl+F9"}, {0x2000 | 0x78, "Shift+F9"}, {0x6000 | 0x4F, "Shift+Ctrl+O"},
      {0x8000 | 'G', "Alt+G"},     {0x7B, "F12"},              {0x4000 | 0xBE | 0x2000, "Shift+Ctrl+."},
      {0x4000 | 0x73, "Ctrl+F4"},  {0x2E, "Del"},               {0xE000 | 'A', "Shift+Ctrl+Alt+A"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ShortCutToText(c.code), c.text);
    EXPECT_EQ(TextToShortCut(c.text), c.code) << c.text;
  }
  EXPECT_EQ(ShortCutToText(0), "");
  // An unknown key makes the whole text invalid: the result is 0, no shortcut, and not the bare
  // Ctrl bit 0x4000.
  EXPECT_EQ(TextToShortCut("Ctrl+Nothing"), 0);
  // Texts written with the modifiers in another order still read.
  EXPECT_EQ(TextToShortCut("ctrl+shift+o"), 0x6000 | 0x4F);
}
