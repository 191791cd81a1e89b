// The project model: derived output names and the search-path lookup.
#include "IdeClasses.h"
#include "utils_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>


namespace fs = std::filesystem;

namespace {

// A temporary tree of files for the search-path lookups.
class TempTree {
public:
  // Creates a file (and its folders) below the root; answers its full path.
  std::string Touch(const std::string& rel) {
    const fs::path p = dir_.path / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << rel;
    return p.string();
  }
  std::string Dir(const std::string& rel) const { return (dir_.path / rel).string() + "/"; }

private:
  testsupport::TempDir dir_{"project"};
};

}  // namespace

TEST(Project, EmptyModel) {
  TProjectInfo p;
  EXPECT_EQ(p.Clock, 0);
  EXPECT_FALSE(p.Modified);
  EXPECT_EQ(p.ProjectDir, "");
  EXPECT_EQ(p.HexFile, ".hex");
  EXPECT_EQ(p.AsmFile, ".asm");
  EXPECT_EQ(p.LstFile, ".lst");
  EXPECT_EQ(p.DbgFile, ".dbg");
  EXPECT_TRUE(p.SearchPath.empty());
  EXPECT_EQ(p.FindInSearchPath("anything.apas"), "");
}

TEST(Project, DerivedOutputNames) {
  struct Case {
    const char* file;
    const char* dir;
    const char* stem;  // the output names are stem + extension
  };
  const Case cases[] = {
      {"C:\\p\\demo.app", "C:/p/", "C:/p/demo"},
      {"/home/u/blink.app", "/home/u/", "/home/u/blink"},
      // Only the file name's extension is replaced, whatever its case, never a dot in a folder.
      {"/home/u/my.app.dir/Demo.APP", "/home/u/my.app.dir/", "/home/u/my.app.dir/Demo"},
      {"/home/u/v1.2/noext", "/home/u/v1.2/", "/home/u/v1.2/noext"},
      {"demo.app", "", "demo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TProjectInfo p;
    p.SetProjectFile(c.file);
    EXPECT_EQ(p.ProjectDir, c.dir);
    EXPECT_EQ(p.HexFile, std::string(c.stem) + ".hex");
    EXPECT_EQ(p.AsmFile, std::string(c.stem) + ".asm");
    EXPECT_EQ(p.LstFile, std::string(c.stem) + ".lst");
    EXPECT_EQ(p.DbgFile, std::string(c.stem) + ".dbg");
  }
}

TEST(Project, ModifiedOnlyWhenAValueChanges) {
  TProjectInfo p;
  p.SetClock(8);
  EXPECT_TRUE(p.Modified);
  p.Modified = false;  // as after a save
  p.SetClock(8);
  EXPECT_FALSE(p.Modified);
  p.SetClock(7.3728);
  EXPECT_TRUE(p.Modified);

  p.Modified = false;
  p.SetDevice("ATmega8");
  EXPECT_TRUE(p.Modified);
  p.Modified = false;
  p.SetDevice("ATmega8");
  EXPECT_FALSE(p.Modified);
  p.SetDevice("atmega8");  // a different spelling is a different text
  EXPECT_TRUE(p.Modified);
}

TEST(Project, FindInSearchPath) {
  TempTree t;
  const std::string first = t.Touch("a/lcd.apas");
  t.Touch("b/lcd.apas");
  const std::string mixed = t.Touch("b/Serial.APAS");
  const std::string nested = t.Touch("b/Sub/Uart.apas");

  TProjectInfo p;
  p.SearchPath = {t.Dir("a"), t.Dir("b")};
  EXPECT_EQ(p.FindInSearchPath("lcd.apas"), first);  // both hold it: the first folder wins
  // Inside a folder the name is found without regard to case, "\" read as "/".
  EXPECT_EQ(p.FindInSearchPath("serial.apas"), mixed);
  EXPECT_EQ(p.FindInSearchPath("SERIAL.apas"), mixed);
  EXPECT_EQ(p.FindInSearchPath("sub\\uart.APAS"), nested);
  EXPECT_EQ(p.FindInSearchPath("missing.apas"), "");
  EXPECT_EQ(p.FindInSearchPath(""), "");

  // Folder entries written with "\" or without the trailing separator still work; an empty
  // entry is skipped rather than read as the working folder.
  std::string backslashed = t.Dir("b");
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  p.SearchPath = {"", backslashed};
  EXPECT_EQ(p.FindInSearchPath("Serial.APAS"), mixed);
  std::string bare = t.Dir("b");
  bare.pop_back();
  p.SearchPath = {bare};
  EXPECT_EQ(p.FindInSearchPath("serial.apas"), mixed);
  // A folder of the search path is not a file.
  p.SearchPath = {t.Dir("")};
  EXPECT_EQ(p.FindInSearchPath("a"), "");
}

TEST(Project, SearchPathEntries) {
  TProjectInfo p;
  p.AppDir = "/opt/kestrel/";
  p.SetProjectFile("/home/u/demo/demo.app");
  p.ResetSearchPath();
  EXPECT_EQ(p.SearchPath, (std::vector<std::string>{"/opt/kestrel/Defs/", "/opt/kestrel/Uses/", "/home/u/demo/"}));
  EXPECT_FALSE(p.AddSearchPath("/HOME/U/DEMO"));  // present already, compared without case
  EXPECT_FALSE(p.AddSearchPath(""));
  EXPECT_TRUE(p.AddSearchPath("C:\\libs"));
  EXPECT_EQ(p.SearchPath.back(), "C:/libs/");
}
