// Builds with the shipped compiler: the device's units come from a copy of the program's
// Defs folder, so that the compiled files of parallel test runs never meet.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "UnitCache.h"
#include "pascal_build_fixture.h"
#include "unULBFile.h"

TEST_F(PascalBuild, SecondBuildInTheSameProcessReusesFreshUnits) {
  const int first = driver->BuildProject(project, false);
  EXPECT_TRUE(Recompiled("lcd.apas"));
  ASSERT_TRUE(std::filesystem::exists(dir + "lcd.ulb"));
  ASSERT_TRUE(std::filesystem::exists(app + "Defs/ATmega16.ulb"));
  const std::string lcdBytes = Read(dir + "lcd.ulb");
  const auto lcdTime = std::filesystem::last_write_time(dir + "lcd.ulb");
  const auto deviceTime = std::filesystem::last_write_time(app + "Defs/ATmega16.ulb");

  // Nothing changed: the same result, and neither the unit nor the device unit is compiled
  // again; the main unit always is.
  rows.clear();
  const auto mainTime = std::filesystem::last_write_time(dir + "blink.ulb");
  EXPECT_EQ(driver->BuildProject(project, false), first);
  EXPECT_FALSE(Recompiled("lcd.apas"));
  EXPECT_FALSE(Recompiled("ATmega16.apas"));
  EXPECT_EQ(Read(dir + "lcd.ulb"), lcdBytes);
  EXPECT_EQ(std::filesystem::last_write_time(dir + "lcd.ulb"), lcdTime);
  EXPECT_EQ(std::filesystem::last_write_time(app + "Defs/ATmega16.ulb"), deviceTime);
  EXPECT_GE(std::filesystem::last_write_time(dir + "blink.ulb"), mainTime);

  // The unit's source changed: it is compiled again.
  rows.clear();
  std::filesystem::last_write_time(dir + "lcd.apas",
                                   std::filesystem::last_write_time(dir + "lcd.apas") + std::chrono::hours(1));
  driver->BuildProject(project, false);
  EXPECT_TRUE(Recompiled("lcd.apas"));

  // Build All compiles every unit again.
  rows.clear();
  driver->BuildProject(project, true);
  EXPECT_TRUE(Recompiled("lcd.apas"));
}

// A build reads each compiled-unit file at most once, however many stages (freshness tests,
// imports, unloading, the linker) look at it: here the program, its unit, the device's two
// units and the two run-time units.
TEST_F(PascalBuild, ABuildReadsEachCompiledUnitOnce) {
  ASSERT_EQ(driver->BuildProject(project, false), 0);
  rows.clear();
  ASSERT_EQ(driver->BuildProject(project, false), 0);
  EXPECT_FALSE(Recompiled("lcd.apas"));
  EXPECT_LE(TULBFileCache::ReadCount(), 6u);
  EXPECT_GE(TULBFileCache::ReadCount(), 1u);
}

// Every compiled-unit file is opened at most once in a build, heads included, with Build All
// and with a build that finds the units fresh; a unit compiled in the build is handed to its
// users and the linker and never read back. The program linked from handed-over units is
// the one linked from units read from their files.
TEST_F(PascalBuild, EachUnitFileIsOpenedAtMostOncePerBuild) {
  Write(dir + "ua.apas", "unit ua;\nvar av: byte;\nimplementation\nprocedure AInit;\nbegin\n  av := 1;\nend;\nend.\n");
  Write(dir + "ub.apas",
        "unit ub;\nuses ua;\nvar bv: word;\nimplementation\nprocedure BInit;\nbegin\n  AInit;\n  bv := av + 1;\nend;\nend.\n");
  Write(dir + "blink.apas", "program blink;\nuses ub, lcd, ua;\nbegin\n  BInit;\n  AInit;\n  LcdInit;\nend.\n");
  const auto openedAtMostOnce = [](const char* build) {
    SCOPED_TRACE(build);
    for (const auto& [path, opens] : TULBFileCache::ReadCounts()) EXPECT_LE(opens, 1u) << path;
  };
  const auto opens = [](const std::string& path) { return TULBFileCache::ReadCount(path); };

  ASSERT_EQ(driver->BuildProject(project, true), 0) << ::testing::PrintToString(rows);
  openedAtMostOnce("build all");
  for (const char* unit : {"ua", "ub", "lcd", "blink"})
    EXPECT_EQ(opens(dir + unit + ".ulb"), 0u) << unit << " was compiled in this build: never read back";
  const std::string hex = Read(project.HexFile), dbg = Read(project.DbgFile);
  ASSERT_FALSE(hex.empty());

  // Nothing changed, in this driver and in a new one (as a new process, which has no unit
  // loaded): the units are read from their files, once each, the program compiled again.
  for (bool fresh : {false, true}) {
    if (fresh) {
      driver = std::make_unique<TBuildDriver>(CreatePascalFrontEnd());
      driver->ExeDir = app;
      driver->OnMessage = [this](std::unique_ptr<TErrorStructure> m) {
        rows.push_back(MessageRowLine(MakeMessageRow(*m, true)));
      };
    }
    rows.clear();
    ASSERT_EQ(driver->BuildProject(project, false), 0);
    openedAtMostOnce(fresh ? "a build in a new driver" : "a build");
    EXPECT_FALSE(Recompiled("ua.apas"));
    EXPECT_FALSE(Recompiled("ub.apas"));
    EXPECT_FALSE(Recompiled("lcd.apas"));
    for (const char* unit : {"ua", "ub", "lcd"}) EXPECT_EQ(opens(dir + unit + ".ulb"), 1u) << unit;
    EXPECT_EQ(Read(project.HexFile), hex);
    EXPECT_EQ(Read(project.DbgFile), dbg);
  }

  // One unit changed: compiled again and handed over, its users read it from memory.
  std::filesystem::last_write_time(dir + "ua.apas",
                                   std::filesystem::last_write_time(dir + "ua.apas") + std::chrono::hours(1));
  rows.clear();
  ASSERT_EQ(driver->BuildProject(project, false), 0);
  EXPECT_TRUE(Recompiled("ua.apas"));
  openedAtMostOnce("a build with a changed unit");
  EXPECT_EQ(Read(project.HexFile), hex);
}

// A build whose project, settings and files are all as they were after the last successful
// build compiles and links nothing and shows the messages a build that did would show; any
// change (a source, a file added to a searched folder, an include file read from elsewhere,
// an output, a setting) makes it build again, and Build All always builds.
TEST_F(PascalBuild, AnUnchangedBuildOnlyShowsItsMessagesAgain) {
  std::filesystem::create_directories(dir + "sub");
  Write(dir + "sub/start.inc", "counter := 2;\n");
  Write(dir + "blink.apas",
        "program blink;\nuses lcd;\nvar counter: byte;\n  unused: byte;\nbegin\n  counter := 0;\n  {$I sub/start.inc}\n  LcdInit;\nend.\n");
  ASSERT_EQ(driver->BuildProject(project, false), 0);
  // What a build that compiles the program again (as every build did) shows.
  rows.clear();
  ASSERT_EQ(driver->BuildProject(project, false), 0);
  const std::vector<std::string> expected = rows;
  ASSERT_FALSE(expected.empty());
  EXPECT_NE(expected.back().find("Free ROM"), std::string::npos);

  // A new driver, as a new process: only the stamp tells that nothing changed.
  driver = std::make_unique<TBuildDriver>(CreatePascalFrontEnd());
  driver->ExeDir = app;
  driver->SkipUnchangedBuilds = true;
  driver->OnMessage = [this](std::unique_ptr<TErrorStructure> m) {
    rows.push_back(MessageRowLine(MakeMessageRow(*m, true)));
  };
  const auto stamped = [&](const std::string& f) { return std::filesystem::last_write_time(dir + f); };
  const auto ulbTime = stamped("blink.ulb"), dbgTime = stamped("blink.dbg"), hexTime = stamped("blink.hex");
  rows.clear();
  ASSERT_EQ(driver->BuildProject(project, false), 0);
  EXPECT_EQ(rows, expected);
  EXPECT_TRUE(driver->Compiled);
  EXPECT_EQ(stamped("blink.ulb"), ulbTime) << "nothing compiled";
  EXPECT_EQ(stamped("blink.dbg"), dbgTime) << "nothing linked";
  EXPECT_EQ(stamped("blink.hex"), hexTime);

  const auto later = [&](const std::string& path) {
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
  };
  struct Change {
    const char* what;
    std::function<void()> make;
  };
  const Change changes[] = {
      {"a used unit's source", [&] { later(dir + "lcd.apas"); }},
      {"an include file", [&] { Write(dir + "sub/start.inc", "counter := 3;\n"); }},
      {"a file added to the project folder", [&] { Write(dir + "notes.txt", "x"); }},
      {"a unit of the program folder", [&] { later(app + "Uses/math.apas"); }},
      {"an output", [&] { Write(dir + "blink.hex", ""); }},
      {"a setting", [&] { driver->Optimize = false; }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const auto before = stamped("blink.dbg");
    c.make();
    rows.clear();
    ASSERT_EQ(driver->BuildProject(project, false), 0);
    EXPECT_NE(stamped("blink.dbg"), before) << "built again";
    // And then unchanged again.
    const auto built = stamped("blink.dbg");
    rows.clear();
    ASSERT_EQ(driver->BuildProject(project, false), 0);
    EXPECT_EQ(stamped("blink.dbg"), built);
    EXPECT_FALSE(rows.empty());
  }

  // Build All builds whatever the stamp says.
  const auto built = stamped("blink.dbg");
  ASSERT_EQ(driver->BuildProject(project, true), 0);
  EXPECT_NE(stamped("blink.dbg"), built);
}

namespace {

// The program folder of the test below counts as read-only (the tests may run as root, for
// whom every folder is writable).
std::string g_readOnlyFolder;
bool WritableOutsideProgramFolder(const std::string& folder) { return folder.rfind(g_readOnlyFolder, 0) != 0; }

}  // namespace

TEST_F(PascalBuild, ReadOnlyProgramFolderKeepsItsCompiledUnitsInTheUserCache) {
  const char* oldCache = std::getenv("XDG_CACHE_HOME");
  const std::string savedCache = oldCache ? oldCache : "";
  ::setenv("XDG_CACHE_HOME", (dir + "cache").c_str(), 1);
  g_readOnlyFolder = app;
  const platform::FolderWritableCheck oldCheck = platform::SetFolderWritableCheck(WritableOutsideProgramFolder);

  const int first = driver->BuildProject(project, false);
  const std::string defs = platform::CompiledUnitFolder(app + "Defs/");
  EXPECT_EQ(defs.rfind(dir + "cache/kestrel/units/", 0), 0u) << defs;
  EXPECT_TRUE(std::filesystem::exists(defs + "ATmega16.ulb"));
  EXPECT_TRUE(std::filesystem::exists(defs + "ATmega16def.ulb"));
  EXPECT_FALSE(std::filesystem::exists(app + "Defs/ATmega16.ulb"));
  EXPECT_FALSE(std::filesystem::exists(app + "Uses/delays.ulb"));
  EXPECT_TRUE(std::filesystem::exists(dir + "lcd.ulb"));  // the project's folder is writable
  ASSERT_TRUE(std::filesystem::exists(project.HexFile));
  const std::string hex = Read(project.HexFile);

  // The cached units are found and fresh: nothing but the main unit is compiled again.
  rows.clear();
  EXPECT_EQ(driver->BuildProject(project, false), first);
  EXPECT_FALSE(Recompiled("ATmega16.apas"));
  EXPECT_FALSE(Recompiled("delays.apas"));
  EXPECT_FALSE(Recompiled("lcd.apas"));
  EXPECT_EQ(Read(project.HexFile), hex);

  // A unit an earlier version left in the cache (without the check of its contents) and one
  // changed there are compiled again into the cache, and make the same program.
  const std::string delays = platform::CompiledUnitFolder(app + "Uses/") + "delays.ulb";
  const std::string withCheck = Read(delays);
  Write(delays, withCheck.substr(0, withCheck.size() - kULBCheckSize));
  std::string device = Read(defs + "ATmega16.ulb");
  device[device.size() / 2] = static_cast<char>(device[device.size() / 2] ^ 0x10);
  Write(defs + "ATmega16.ulb", device);
  rows.clear();
  EXPECT_EQ(driver->BuildProject(project, false), first);
  EXPECT_TRUE(Recompiled("delays.apas"));
  EXPECT_TRUE(Recompiled("ATmega16.apas"));
  EXPECT_EQ(Read(delays), withCheck);
  EXPECT_EQ(Read(project.HexFile), hex);

  platform::SetFolderWritableCheck(oldCheck);
  if (oldCache) ::setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
  else ::unsetenv("XDG_CACHE_HOME");
}

// The progress names each unit when its own compile begins, after the units it uses were
// compiled: here "ua" before "ub" (which uses it) before the program; a unit that is fresh
// is not named.
TEST_F(PascalBuild, ProgressNamesEachUnitAsItIsCompiled) {
  Write(dir + "ua.apas", "unit ua;\nvar av: byte;\nimplementation\nprocedure AInit;\nbegin\n  av := 1;\nend;\nend.\n");
  Write(dir + "ub.apas",
        "unit ub;\nuses ua;\nvar bv: byte;\nimplementation\nprocedure BInit;\nbegin\n  AInit;\n  bv := av;\nend;\nend.\n");
  Write(dir + "blink.apas", "program blink;\nuses ub, lcd;\nbegin\n  BInit;\n  LcdInit;\nend.\n");
  std::vector<std::string> named;
  driver->OnShowProgress = [&](const std::string& text, int) {
    if (text.rfind("Compiling ", 0) == 0 && text.find(".apas") != std::string::npos &&
        (named.empty() || named.back() != text))
      named.push_back(text);
  };
  ASSERT_EQ(driver->BuildProject(project, false), 0) << ::testing::PrintToString(rows);
  const auto at = [&](const std::string& text) {
    return std::find(named.begin(), named.end(), text) - named.begin();
  };
  const std::ptrdiff_t none = static_cast<std::ptrdiff_t>(named.size());
  ASSERT_NE(at("Compiling ua.apas"), none) << ::testing::PrintToString(named);
  ASSERT_NE(at("Compiling ub.apas"), none);
  ASSERT_NE(at("Compiling lcd.apas"), none);
  ASSERT_NE(at("Compiling blink.apas"), none);
  EXPECT_LT(at("Compiling ua.apas"), at("Compiling ub.apas"));
  EXPECT_LT(at("Compiling ub.apas"), at("Compiling lcd.apas"));
  EXPECT_LT(at("Compiling lcd.apas"), at("Compiling blink.apas"));

  // Only ub changed: ub and the program are named, ua and lcd are not.
  std::filesystem::last_write_time(dir + "ub.apas",
                                   std::filesystem::last_write_time(dir + "ub.apas") + std::chrono::hours(1));
  named.clear();
  ASSERT_EQ(driver->BuildProject(project, false), 0);
  EXPECT_EQ(at("Compiling ua.apas"), static_cast<std::ptrdiff_t>(named.size()));
  EXPECT_EQ(at("Compiling lcd.apas"), static_cast<std::ptrdiff_t>(named.size()));
  EXPECT_LT(at("Compiling ub.apas"), at("Compiling blink.apas"));
  EXPECT_NE(at("Compiling blink.apas"), static_cast<std::ptrdiff_t>(named.size()));
}

// The symbol table of a session keeps the types of a unit compiled again (what still refers
// to them needs them): the program must see the unit's new types, not the first ones. Its
// record type gained a field, and the program was refused for it (had a field moved, the
// program would have used the old offsets).
TEST_F(PascalBuild, TypesOfAUnitCompiledAgainAreTheNewOnes) {
  auto later = [&](const std::string& file) {
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::hours(1));
  };
  Write(dir + "lcd.apas", "unit lcd;\ntype TRec = record a: byte; end;\ntype TCount = byte;\n"
                          "type PRec = ^TRec;\nvar lcdpos: byte;\nimplementation\nprocedure LcdInit;\nbegin\n"
                          "  lcdpos := 0;\nend;\nend.\n");
  Write(dir + "blink.apas", "program blink;\nuses lcd;\nvar r: TRec;\nbegin\n  r.a := 1;\n  LcdInit;\nend.\n");
  ASSERT_EQ(driver->BuildProject(project, false), 0);
  rows.clear();
  Write(dir + "lcd.apas", "unit lcd;\ntype TRec = record z: word; a: byte; end;\ntype TCount = word;\n"
                          "type PRec = ^TCount;\nvar lcdpos: byte;\nimplementation\nprocedure LcdInit;\nbegin\n"
                          "  lcdpos := 0;\nend;\nend.\n");
  Write(dir + "blink.apas", "program blink;\nuses lcd;\nvar r: TRec;\n  c: TCount;\n  p: PRec;\nbegin\n"
                            "  r.z := 1000;\n  c := 1000;\n  p := @c;\n  p^ := r.z;\n  LcdInit;\nend.\n");
  later(dir + "lcd.apas");
  EXPECT_EQ(driver->BuildProject(project, false), 0) << testing::PrintToString(rows);
  EXPECT_TRUE(Recompiled("lcd.apas"));
}
