// Path parts and case-insensitive lookup inside a folder.
#include <filesystem>

#include <gtest/gtest.h>

#include "Paths.h"
#include "TempDir.h"

using namespace platform;

TEST(Paths, Parts) {
  struct Case {
    const char* path;
    const char* name;
    const char* dir;
    const char* ext;
  } cases[] = {
      {"a/b/c.apas", "c.apas", "a/b/", ".apas"},
      {"a\\b\\c.apas", "c.apas", "a/b/", ".apas"},
      {"my.apas.dir/x", "x", "my.apas.dir/", ""},
      {"x.tar.gz", "x.tar.gz", "", ".gz"},
      {"dir/", "", "dir/", ""},
      {"/abs/f.ulb", "f.ulb", "/abs/", ".ulb"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(ExtractFilePath(c.path), c.dir) << c.path;
    EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(ToNativeSeparators("C:\\Prog\\Defs\\m8.apas"), "C:/Prog/Defs/m8.apas");
  EXPECT_EQ(IncludeTrailingSeparator("a/b"), "a/b/");
  EXPECT_EQ(IncludeTrailingSeparator("a\\b\\"), "a/b/");
  EXPECT_EQ(IncludeTrailingSeparator("a//"), "a/");
  EXPECT_EQ(IncludeTrailingSeparator("/"), "/");
  EXPECT_EQ(IncludeTrailingSeparator(""), "");
}

TEST(Paths, ChangeFileExtTouchesTheFileNameOnly) {
  struct Case {
    const char* path;
    const char* ext;
    const char* want;
  } cases[] = {
      {"my.apas.dir/x.APAS", ".ulb", "my.apas.dir/x.ulb"},
      {"my.apas.dir/x", ".ulb", "my.apas.dir/x.ulb"},
      {"proj.v2\\main", ".hex", "proj.v2\\main.hex"},  // a Windows folder with a dot
      {"unit.apas", ".ulb", "unit.ulb"},
      {"a.b.c", ".d", "a.b.d"},
      {"prog.app", "", "prog"},
      {"", ".ulb", ".ulb"},
  };
  for (const Case& c : cases) EXPECT_EQ(ChangeFileExt(c.path, c.ext), c.want) << c.path;
}

class FolderLookup : public ::testing::Test {
protected:
  void SetUp() override {
    tmp.Write("Uses/Delay.APAS", "delay");
    tmp.Write("Uses/sub.dir/Inner.inc", "inner");
    tmp.Write("x.apas", "lower");
    tmp.Write("X.apas", "upper");
    tmp.Write("Y.APAS", "y");
    // Two spellings of one folder; the file lives only in the second one.
    tmp.Write("Lib/a.apas", "a");
    tmp.Write("LIB/b.apas", "b");
    std::filesystem::create_directories(tmp / "Folder.apas");
  }
  TempDir tmp;
};

TEST_F(FolderLookup, ExactFirstThenAnyCase) {
  const std::string d = tmp.Path();
  struct Case {
    const char* name;
    const char* want;  // relative to the folder; "" when nothing matches
  } cases[] = {
      {"Uses/Delay.APAS", "Uses/Delay.APAS"},
      {"uses/delay.apas", "Uses/Delay.APAS"},
      {"USES\\SUB.DIR\\inner.INC", "Uses/sub.dir/Inner.inc"},  // stored with "\"
      {"x.apas", "x.apas"},                                     // exact beats the other spelling
      {"X.apas", "X.apas"},
      {"X.APAS", "X.apas"},                                     // no exact: first in byte order
      {"y.apas", "Y.APAS"},
      {"lib/b.apas", "LIB/b.apas"},                             // found under the second spelling
      {"lib/a.apas", "Lib/a.apas"},
      {"Uses//Delay.apas", "Uses/Delay.APAS"},
      {"Uses/../y.apas", "Uses/../Y.APAS"},
      {"folder.apas", ""},                                      // a folder is not a file
      {"Uses", ""},
      {"missing.apas", ""},
      {"Uses/Delay.APAS/", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    const std::string want = *c.want ? d + "/" + c.want : "";
    EXPECT_EQ(FindFileInFolder(d, c.name), want) << c.name;
  }
  // The folder itself may be given with a trailing separator or with "\".
  EXPECT_EQ(FindFileInFolder(d + "/", "y.apas"), d + "/Y.APAS");
  EXPECT_EQ(FindFileInFolder(d + "\\Uses", "DELAY.apas"), d + "/Uses/Delay.APAS");
  // An absolute name is looked up on its own.
  EXPECT_EQ(FindFileInFolder("/nonexistent", d + "/USES/delay.apas"), d + "/Uses/Delay.APAS");
  EXPECT_EQ(FindFileInFolder(d + "/missing-folder", "y.apas"), "");
}

TEST_F(FolderLookup, ExistenceTests) {
  EXPECT_TRUE(FileExists(tmp / "x.apas"));
  EXPECT_FALSE(FileExists(tmp / "Folder.apas"));
  EXPECT_FALSE(FileExists(tmp / "nothing"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_TRUE(DirectoryExists(tmp / "Folder.apas"));
  EXPECT_FALSE(DirectoryExists(tmp / "x.apas"));
  EXPECT_FALSE(DirectoryExists(""));
}
