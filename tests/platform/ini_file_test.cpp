// INI files with Windows semantics.
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "IniFile.h"
#include "TempDir.h"

using namespace platform;

namespace {

// Reads the bytes in binary mode so CRLF line ends reach the parser untouched. A fixture that
// cannot be opened gives an empty string here, not an error, and shows up only in the comparisons
// that follow.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(KESTREL_FIXTURES_DIR) + "/platform/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using Strings = std::vector<std::string>;

}  // namespace

// Each default passed for a key that exists differs from the value expected, so a lookup that
// fails and falls back cannot pass by chance.
TEST(IniFile, ReadsFormStorageFile) {
  const IniFile ini = IniFile::FromText(Fixture("options_crlf.ini"));
  EXPECT_EQ(ini.ReadInteger("frmOptionsDlg", "RadioGroup1_ItemIndex", -1), 2);
  EXPECT_EQ(ini.ReadInteger("FRMOPTIONSDLG", "radiogroup1_itemindex", -1), 2);  // any case
  EXPECT_TRUE(ini.ReadBool("frmOptionsDlg", "CheckBox1_Checked", false));
  EXPECT_FALSE(ini.ReadBool("frmOptionsDlg", "CheckBox2_Checked", true));
  EXPECT_DOUBLE_EQ(ini.ReadFloat("frmOptionsDlg", "JvSpinEdit1_Value", 0), 7.3728);
  EXPECT_EQ(ini.ReadString("frmOptionsDlg", "cbColorScheme_Text", ""), "Classic Blue");  // trimmed
  EXPECT_EQ(ini.ReadInteger("frmOptionsDlg", "SynEdit1_TabWidth", 0), 4);  // first of a duplicate
  // The line is "Item0=teh=the": the key ends at the first equals sign and the rest, further
  // equals signs included, is the value.
  EXPECT_EQ(ini.ReadString("frmOptionsDlg\\CorrectValuesListEditor.Strings", "Item0", ""), "teh=the");
  // Stored as two spaces and then the quoted text, so trimming has to come before the surrounding
  // quotes are taken off.
  EXPECT_EQ(ini.ReadString("frmOptionsDlg\\CorrectValuesListEditor.Strings", "Item1", ""), "quoted value");
  EXPECT_EQ(ini.ReadString("frmOptionsDlg", "Missing", "def"), "def");
  EXPECT_EQ(ini.ReadString("Missing", "Count", "def"), "def");
  EXPECT_EQ(ini.ReadSections(), (Strings{"frmOptionsDlg", "frmOptionsDlg\\CorrectValuesListEditor.Strings", "Unknown Section"}));
  // Key names come in file order and in the file's own spelling. The comment line is skipped, and
  // SynEdit1_TabWidth, which stands there twice, is listed once.
  EXPECT_EQ(ini.ReadSection("frmOptionsDlg"),
            (Strings{"RadioGroup1_ItemIndex", "CheckBox1_Checked", "CheckBox2_Checked", "JvSpinEdit1_Value",
                     "cbColorScheme_Text", "SynEdit1_TabWidth"}));
  // The section also holds a line without an equals sign; it is neither a value nor a key here,
  // though the text keeps it.
  EXPECT_EQ(ini.ReadSectionValues("unknown section"), (Strings{"SomeOtherTool=kept as it is"}));
  EXPECT_TRUE(ini.SectionExists("unknown SECTION"));
  EXPECT_FALSE(ini.ValueExists("Unknown Section", "line without an equals sign"));
  // Lines before the first header belong to no section, not even to the one named "".
  EXPECT_FALSE(ini.SectionExists(""));
}

TEST(IniFile, UnchangedTextSurvivesByteForByte) {
  const std::string text = Fixture("options_crlf.ini");
  EXPECT_EQ(IniFile::FromText(text).ToText(), text);
  // Untouched lines have to be written back from their original text: rebuilding " k = v " from
  // its parsed parts would give "k=v" and lose the spaces, and the comment and blank lines have no
  // parts to rebuild from.
  const std::string lf = "a\n[s]\n k = v \n;c\n\n";
  EXPECT_EQ(IniFile::FromText(lf).ToText(), lf);
}

// Four edits are compared against the complete text, so a change to any line that was not
// addressed fails the test.
TEST(IniFile, KeyByKeyUpdateKeepsEverythingElse) {
  IniFile ini = IniFile::FromText(Fixture("options_crlf.ini"));
  // The value changes in place; the key keeps the spelling of the file, not the one passed in.
  ini.WriteInteger("FRMOPTIONSDLG", "radiogroup1_itemindex", 0);   // existing key, other case
  // The new key lands after the section's last filled line and before the blank line that
  // separates it from the next header.
  ini.WriteBool("frmOptionsDlg", "CheckBox3_Checked", true);       // new key in a section
  // Writing changes the same occurrence that reading returns. The second line, with 8, stays as it
  // was.
  ini.WriteInteger("frmOptionsDlg", "SynEdit1_TabWidth", 2);       // the first of a duplicate
  ini.WriteString("frmMain", "Last_Project", "/home/u/p/blink.app");  // new section
  // "CheckBox2_Checked=no" and the padded colour scheme stay as typed, since neither was written.
  // New lines take the CRLF ends of the existing text, and the new section stands last, after a
  // blank line.
  const std::string want =
      "; Stored settings of the options dialog\r\n"
      "[frmOptionsDlg]\r\n"
      "RadioGroup1_ItemIndex=0\r\n"
      "CheckBox1_Checked=TRUE\r\n"
      "; a hand comment inside a section\r\n"
      "CheckBox2_Checked=no\r\n"
      "JvSpinEdit1_Value=7.3728\r\n"
      "cbColorScheme_Text=  Classic Blue  \r\n"
      "SynEdit1_TabWidth=2\r\n"
      "SynEdit1_TabWidth=8\r\n"
      "CheckBox3_Checked=TRUE\r\n"
      "\r\n"
      "[frmOptionsDlg\\CorrectValuesListEditor.Strings]\r\n"
      "Count=2\r\n"
      "Item0=teh=the\r\n"
      "Item1=  \"quoted value\"\r\n"
      "\r\n"
      "[Unknown Section]\r\n"
      "SomeOtherTool=kept as it is\r\n"
      "line without an equals sign\r\n"
      "\r\n"
      "[frmMain]\r\n"
      "Last_Project=/home/u/p/blink.app\r\n";
  EXPECT_EQ(ini.ToText(), want);
}

TEST(IniFile, DeleteAndErase) {
  // [A] and [a] name the same section, because case does not count, and x occurs twice in the
  // first one.
  IniFile ini = IniFile::FromText("[A]\nx=1\ny=2\nx=3\n[b]\nz=1\n[a]\nw=9\n");
  ini.DeleteKey("a", "X");  // every occurrence, so the duplicate does not surface
  EXPECT_FALSE(ini.ValueExists("A", "x"));
  EXPECT_EQ(ini.ReadSection("A"), Strings{"y"});
  // A repeated section reads as its first occurrence; erasing removes both.
  EXPECT_FALSE(ini.ValueExists("A", "w"));
  EXPECT_EQ(ini.ReadSections(), (Strings{"A", "b"}));
  // Both occurrences have to go at once; with only the first removed, the later [a] would become
  // the first and w=9 would suddenly be readable.
  ini.EraseSection("a");
  EXPECT_EQ(ini.ReadSections(), Strings{"b"});
  EXPECT_EQ(ini.ToText(), "[b]\nz=1\n");
  // Deleting from a section or a key that does not exist changes nothing and does not create the
  // section.
  ini.DeleteKey("missing", "z");
  ini.DeleteKey("b", "missing");
  EXPECT_EQ(ini.ToText(), "[b]\nz=1\n");
}

TEST(IniFile, Booleans) {
  // Numbers count as booleans too: any of these that is not zero is true, even -7, and $0 is zero
  // in hexadecimal.
  const IniFile ini = IniFile::FromText(
      "[s]\nt1=TRUE\nt2=yes\nt3=Y\nt4=1\nt5=-7\nf1=False\nf2=NO\nf3=n\nf4=0\nf5=$0\nbad=maybe\nempty=\n");
  for (const char* k : {"t1", "t2", "t3", "t4", "t5"}) EXPECT_TRUE(ini.ReadBool("s", k, false)) << k;
  for (const char* k : {"f1", "f2", "f3", "f4", "f5"}) EXPECT_FALSE(ini.ReadBool("s", k, true)) << k;
  // Each key is read with both defaults. One read alone could not tell a returned default from a
  // value that happened to be parsed as the same boolean.
  for (const char* k : {"bad", "empty", "missing"}) {
    EXPECT_TRUE(ini.ReadBool("s", k, true)) << k;
    EXPECT_FALSE(ini.ReadBool("s", k, false)) << k;
  }
  IniFile w = IniFile::FromText("");
  w.WriteBool("frm", "CheckBox1_Checked", true);
  w.WriteBool("frm", "CheckBox2_Checked", false);
  EXPECT_EQ(w.ToText(), "[frm]\nCheckBox1_Checked=TRUE\nCheckBox2_Checked=FALSE\n");
}

TEST(IniFile, NumbersAndDefaults) {
  // The bad entries cover overflow, a fraction read as an integer, plain words, a decimal comma
  // and an empty value. Each has to give the caller's default, not a partial or clamped number.
  const IniFile ini = IniFile::FromText(
      "[n]\ni=42\nh=$FF\nneg= -3 \nbig=99999999999999999999\nclock=7.3728\nzzz=zzz\ncomma=7,5\nempty=\n");
  EXPECT_EQ(ini.ReadInteger("n", "i", 0), 42);
  EXPECT_EQ(ini.ReadInteger("n", "h", 0), 255);
  EXPECT_EQ(ini.ReadInteger("n", "neg", 0), -3);
  EXPECT_EQ(ini.ReadInteger("n", "big", 5), 5);
  // 7.3728 is not cut down to 7: an integer read takes the whole value or falls back to the
  // default.
  EXPECT_EQ(ini.ReadInteger("n", "clock", 5), 5);
  EXPECT_EQ(ini.ReadInteger("n", "empty", 5), 5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("n", "clock", 0), 7.3728);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("n", "i", 0), 42);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("n", "zzz", 8), 8);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("n", "comma", 8), 8);
  IniFile w = IniFile::FromText("");
  w.WriteFloat("c", "Clock", 7.3728);
  w.WriteFloat("c", "Whole", 8);
  w.WriteInteger("c", "Neg", -12);
  // A whole float is written without a fraction, "8" and not "8.0", and an empty starting text
  // gets plain LF line ends.
  EXPECT_EQ(w.ToText(), "[c]\nClock=7.3728\nWhole=8\nNeg=-12\n");
}

TEST(IniFile, ValuesRoundTripThroughText) {
  // Values that trimming or quote removal would alter come back as written, and a line
  // end in a value cannot forge keys or sections.
  const Strings values = {"plain", "  lead and trail  ", "\"quoted\"", "'single'", "a\"b", "", " ",
                          "x=y=z", "; not a comment", "[not a section]", "line1\r\n[evil]\nk=v", "\xFF\xFE\x01"};
  IniFile ini = IniFile::FromText("");
  // The keys are k0, k1 and so on, so a failing index leads straight back to its entry in the
  // list.
  for (size_t i = 0; i < values.size(); ++i) ini.WriteString("v", "k" + std::to_string(i), values[i]);
  // Parsing the text again applies trimming and quote removal, so this only works if writing has
  // protected the values that need it.
  const IniFile back = IniFile::FromText(ini.ToText());
  EXPECT_EQ(back.ReadSections(), Strings{"v"});
  for (size_t i = 0; i < values.size(); ++i) {
    // CR and LF each become one space, so "line1\r\n[evil]\nk=v" comes back as "line1", two
    // spaces, then "[evil] k=v", all on one line.
    std::string want = values[i];
    for (char& c : want)
      if (c == '\r' || c == '\n') c = ' ';
    // The default "?" tells a lost key from the value that really is empty.
    EXPECT_EQ(back.ReadString("v", "k" + std::to_string(i), "?"), want) << i;
  }
  // Names are trimmed and compared without regard to case.
  ini.WriteString(" Sec ", " Key ", "1");
  EXPECT_EQ(ini.ReadString("sec", "KEY", ""), "1");
}

TEST(IniFile, HostileTextNeverBreaksIt) {
  // A fixed seed gives the same junk bytes on every run, so a failure can be repeated.
  std::mt19937 rng(12345);
  std::string junk(64 * 1024, '\0');
  for (char& c : junk) c = char(rng() & 0xFF);
  const std::string giant = "[g]\nk=" + std::string(4 * 1024 * 1024, 'x') + "\n";
  // The text with NULs needs an explicit length, as a plain literal would end at the first NUL.
  // Its 12 bytes stop just before the last line feed, so that text also ends without a line end.
  const std::string odd[] = {
      junk, giant, std::string("[s\0t]\nk\0=v\0w\n", 12), "[", "]", "=", "[]\n=x\n", "[a\n[b]]\nk=v",
      "\r\r\r\n\n", "no newline at end=1", std::string(100000, '['), std::string(100000, '='),
  };
  for (const std::string& text : odd) {
    IniFile ini = IniFile::FromText(text);
    // Reading again what it writes gives the same text: the structure is stable.
    EXPECT_EQ(IniFile::FromText(ini.ToText()).ToText(), ini.ToText());
    // The results are dropped on purpose; the point is that walking every section of such text
    // works at all.
    for (const std::string& s : ini.ReadSections()) ini.ReadSectionValues(s);
    // The new section must be found after a fresh parse even where the text ended without a line
    // end or in an unclosed bracket, so it may not be glued onto the last line.
    ini.WriteString("new", "k", "v");
    EXPECT_EQ(IniFile::FromText(ini.ToText()).ReadString("new", "k", ""), "v");
  }
  EXPECT_EQ(IniFile::FromText(giant).ReadString("G", "K", "").size(), 4u * 1024 * 1024);
  // "[a" has no closing bracket and opens no section, while "[b]]" names the section "b]", with
  // the inner bracket as part of the name.
  EXPECT_EQ(IniFile::FromText("[a\n[b]]\nk=v").ReadString("b]", "k", ""), "v");
}

TEST(IniFile, FileUpdateThroughRename) {
  TempDir tmp;
  const std::string path = tmp.Write("settings.ini", Fixture("options_crlf.ini"));
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  {
    IniFile ini(path);
    EXPECT_EQ(ini.FileName(), path);
    EXPECT_TRUE(ini.ReadBool("frmOptionsDlg", "CheckBox1_Checked", false));
    ini.WriteString("frmMain", "Last_Project", "p.app");
    EXPECT_TRUE(ini.UpdateFile());
  }
  // New objects are built for these reads, so the values come from the disk and not from the
  // memory of the one that wrote them.
  EXPECT_EQ(IniFile(path).ReadString("frmmain", "last_project", ""), "p.app");
  EXPECT_EQ(IniFile(path).ReadString("Unknown Section", "SomeOtherTool", ""), "kept as it is");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the rewrite keeps the permissions
  // Nothing but the file itself is left in the folder.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tmp.Path())) ++entries;
  // A temporary file left over from the update would make this 2.
  EXPECT_EQ(entries, 1u);

  // A new file is created; a missing file reads as empty.
  IniFile fresh(tmp / "new.ini");
  EXPECT_TRUE(fresh.ReadSections().empty());
  fresh.WriteInteger("s", "k", 1);
  EXPECT_TRUE(fresh.UpdateFile());
  EXPECT_EQ(tmp.Read("new.ini"), "[s]\nk=1\n");

  // Failures report false and lose nothing.
  IniFile noFolder(tmp / "no/such/folder.ini");
  noFolder.WriteInteger("s", "k", 1);
  EXPECT_FALSE(noFolder.UpdateFile());
  // A folder at the file's name makes the update fail, and the folder has to survive it.
  std::filesystem::create_directory(tmp / "dir.ini");
  IniFile unreadable(tmp / "dir.ini");
  unreadable.WriteInteger("s", "k", 1);
  EXPECT_FALSE(unreadable.UpdateFile());
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "dir.ini"));
  EXPECT_FALSE(IniFile::FromText("[s]\nk=1\n").UpdateFile());  // no file behind it
}

TEST(IniFile, WritesThroughASymbolicLink) {
  TempDir tmp;
  const std::string real = tmp.Write("real.ini", "[s]\nk=1\n");
  std::filesystem::create_symlink(real, tmp / "link.ini");
  IniFile ini(tmp / "link.ini");
  // Has to be set before UpdateFile, since replacing the link is the default.
  ini.SetLinkHandling(LinkHandling::WriteThrough);
  ini.WriteInteger("s", "k", 2);
  ASSERT_TRUE(ini.UpdateFile());
  EXPECT_TRUE(std::filesystem::is_symlink(tmp / "link.ini"));
  EXPECT_EQ(tmp.Read("real.ini"), "[s]\nk=2\n");
}

// By default a link (laid in a project folder, say) is replaced, and the file it names is
// left alone: a rewrite cannot be steered outside the folder.
TEST(IniFile, ReplacesASymbolicLinkByDefault) {
  TempDir tmp;
  const std::string victim = tmp.Write("victim.txt", "[s]\nk=1\n");
  std::filesystem::create_symlink(victim, tmp / "link.ini");
  IniFile ini(tmp / "link.ini");
  ini.WriteInteger("s", "k", 2);
  ASSERT_TRUE(ini.UpdateFile());
  EXPECT_FALSE(std::filesystem::is_symlink(tmp / "link.ini"));
  EXPECT_EQ(tmp.Read("link.ini"), "[s]\nk=2\n");
  EXPECT_EQ(tmp.Read("victim.txt"), "[s]\nk=1\n");
}

// Keys and sections are looked up through an index kept beside the lines. After any mix of
// writes, deletes and erasures, every read must equal what a fresh parse of the same text
// answers, or the index has gone stale.
TEST(IniFile, LookupsAgreeWithAFreshParseAfterAnyEdits) {
  std::mt19937 rng(7);
  // "A" and "a" are one section, as are "x" and "X" or "Item0" and "item0" one key, so edits often
  // meet the same entry under another spelling. Some sections do not exist at first and have to be
  // created.
  const Strings sections = {"A", "a", "B", "Long Section", "c"};
  const Strings keys = {"x", "X", "y", "Item0", "item0", "Count", "z"};
  // Starts with a repeated section and a duplicate key, the cases where removing one line can
  // expose another.
  IniFile ini = IniFile::FromText("; head\n[A]\nx=1\n; note\n\n[b]\ny=2\ny=3\n[a]\nx=9\n");
  auto pick = [&](const Strings& from) { return from[rng() % from.size()]; };
  for (int step = 0; step < 2000; ++step) {
    // Draws 0 to 6 write, 7 and 8 delete a key, 9 erases a section. Writes prevail, so there is
    // usually something to remove.
    const unsigned op = rng() % 10;
    // The step number is the value, so a read that returns an earlier write differs from the fresh
    // parse.
    if (op < 7) ini.WriteString(pick(sections), pick(keys), std::to_string(step));
    else if (op < 9) ini.DeleteKey(pick(sections), pick(keys));
    else ini.EraseSection(pick(sections));
    // Parsed anew at each step, and the first mismatch stops the test, so the step reported is the
    // edit that caused it.
    const IniFile fresh = IniFile::FromText(ini.ToText());
    ASSERT_EQ(ini.ReadSections(), fresh.ReadSections()) << "step " << step;
    for (const std::string& s : sections) {
      ASSERT_EQ(ini.ReadSection(s), fresh.ReadSection(s)) << "step " << step << " [" << s << "]";
      for (const std::string& k : keys)
        ASSERT_EQ(ini.ReadString(s, k, "-"), fresh.ReadString(s, k, "-")) << "step " << step << " " << s << "/" << k;
    }
  }
}
