// The build driver: clock checks, the chain from the device unit to the listing, the device
// constants handed to the linker, the memory summary, the symbol table across builds.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "MemorySummary.h"
#include "UlbRecords.h"
#include "build_fixture.h"

using namespace build_fixture;

// The fixture makes new folders, a new project and a new driver for each test. The driver owns the
// fake front end, but state is shared with it, so a test can prepare compile results and device
// constants beforehand and read the recorded calls afterwards.
class BuildDriverTest : public BuildFixture {};

TEST_F(BuildDriverTest, ClockChecksComeBeforeAnythingElse) {
  struct Case {
    double clock;
    const char* box;
  } cases[] = {{0, "Device clock cannot be zero."}, {20.000001, "Device clock cannot be over 20MHz."}, {20, nullptr}};
  // One driver serves all three cases, so the recordings are emptied each time; otherwise the box
  // of a refused clock would still be there when 20 MHz, the highest accepted value, is checked.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    boxes.clear();
    rows.clear();
    clears = 0;
    state->jobs.clear();
    project.Clock = c.clock;
    const int result = driver->BuildProject(project, false);
    if (c.box) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(boxes, std::vector<std::string>{c.box});
      // A refused clock leaves the message window alone: the rows of the previous build are not
      // even cleared.
      EXPECT_EQ(clears, 0);
      EXPECT_TRUE(state->jobs.empty());
      EXPECT_TRUE(rows.empty());
    } else {
      EXPECT_EQ(result, 0) << Rows();
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(clears, 1);
      EXPECT_EQ(state->clock, 20);
    }
  }
}

TEST_F(BuildDriverTest, FullBuildWritesEveryOutputThenSuccessAndTheMemorySummary) {
  ASSERT_EQ(driver->BuildProject(project, false), 0) << Rows();
  // The ROM total is FLASHEND, 4096 words: 21 used is 0.51%, shown as 1%, and 4075 stay free. The
  // RAM total is RamTop, 863: 128 used is 14.8%, shown as 15%, and 735 stay free. The 128 equals
  // FirstGlobal, although the prepared program adds no variables.
  EXPECT_EQ(Rows(),
            "S-100 0:0 Success\n"
            "W-101 0:0 Used ROM: 21 words  (1%)  Used RAM (global vars): 128 bytes  (15%)\n"
            "W-102 0:0 Free ROM: 4075 words  (99%)  Free RAM: 735 bytes  (85%)\n");
  // The other tests look for the .dbg file alone to tell whether a build got as far as its
  // outputs.
  for (const char* ext : {".dbg", ".hex", ".lst", ".asm", ".avrs"})
    EXPECT_TRUE(std::filesystem::exists(dir + "prog" + ext)) << ext;
  EXPECT_TRUE(std::filesystem::exists(dir + "prog_callertable.txt"));
  EXPECT_TRUE(driver->Compiled);
  EXPECT_FALSE(driver->Building);

  // The device's "def" unit first, as a unit, then the main unit as the program; both with
  // the project clock, the device and a search path that starts with Defs and Uses.
  ASSERT_EQ(state->jobs.size(), 2u);
  EXPECT_EQ(state->jobs[0].SourcePath, app + "Defs/TESTDEVdef.apas");
  EXPECT_TRUE(state->jobs[0].IsUnit);
  EXPECT_EQ(state->jobs[1].SourcePath, dir + "prog.apas");
  EXPECT_FALSE(state->jobs[1].IsUnit);
  EXPECT_EQ(state->jobs[1].SourceText, "program prog;\nbegin\nend.\n");
  EXPECT_EQ(state->jobs[1].Clock, 8);
  EXPECT_EQ(state->jobs[1].DeviceName, "TESTDEV");
  EXPECT_EQ(state->linkFiles, std::vector<std::string>{dir + "prog.ulb"});
  EXPECT_EQ(state->elementsBuilt, 1);

  // The device constants reached the linker.
  EXPECT_EQ(driver->Linker.CoreVersion, 3);
  EXPECT_EQ(driver->Linker.IntVectorsSize, 20);
  EXPECT_EQ(driver->Linker.FlashEnd, 4096);
  EXPECT_FALSE(driver->Linker.NoCall);
  EXPECT_EQ(driver->Linker.RamEnd, 1119);
  EXPECT_EQ(driver->Linker.RamTop, 863);  // 1119 - 1024 div 4
  // The constants arrive as text, and "$60" is read as hexadecimal, 96 in decimal.
  EXPECT_EQ(driver->Linker.SramStart, 0x60);
  EXPECT_EQ(driver->Linker.FirstGlobal, 0x80);
}

TEST_F(BuildDriverTest, MissingDeviceConstantIsOneLinkerMessage) {
  // With the entry gone, the fake's GlobalValue answers nullopt, as for a name that the device
  // unit does not declare.
  state->constants.erase("SRAM_SIZE");
  EXPECT_NE(driver->BuildProject(project, false), 0);
  ASSERT_EQ(messages.size(), 1u) << Rows();
  EXPECT_EQ(messages[0]->Code, 1);
  EXPECT_EQ(messages[0]->Kind, mkError);
  EXPECT_EQ(messages[0]->Text, "Warning: Variable 'SRAM_SIZE' is not initialized");
  // The message points at the source name of the device's library, not at the program being built.
  EXPECT_EQ(messages[0]->FileName, app + "Defs/TESTDEV.apas");
  EXPECT_FALSE(std::filesystem::exists(dir + "prog.dbg"));
  EXPECT_FALSE(driver->Compiled);

  // The first missing one in lookup order is the one named.
  messages.clear();
  // SRAM_SIZE is still missing from the first half of the test, so three constants are absent now
  // and just one message is expected.
  state->constants.erase("CORE_VERSION");
  state->constants.erase("FLASHEND");
  driver->BuildProject(project, false);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]->Text, "Warning: Variable 'CORE_VERSION' is not initialized");
}

TEST_F(BuildDriverTest, DeviceWithoutRamNeedsNoSramConstants) {
  state->constants.erase("SRAM_SIZE");
  state->constants.erase("SRAM_START");
  // A RAMEND of zero is what makes the two erased SRAM constants unnecessary; with the fixture's
  // 1119, a missing SRAM_SIZE fails the build.
  state->constants["RAMEND"] = "0";
  state->constants["___NO_CALL"] = "";
  ASSERT_EQ(driver->BuildProject(project, false), 0) << Rows();
  EXPECT_TRUE(driver->Linker.NoCall);
  EXPECT_EQ(driver->Linker.RamTop, 0);
  EXPECT_EQ(driver->Linker.FirstGlobal, 0);
  // rows[1] is the used-memory row, after "Success". With RamTop at 0 the percentage is given as 0
  // instead of being divided out.
  EXPECT_EQ(rows[1], "W-101 0:0 Used ROM: 21 words  (1%)  Used RAM (global vars): 0 bytes  (0%)");
}

TEST_F(BuildDriverTest, DeviceConstantThatIsNoNumberFailsTheBuild) {
  state->constants["FLASHEND"] = "lots";
  EXPECT_EQ(driver->BuildProject(project, false), 1);
  // A conversion error is reported in a box, not as a message row, and Building must be false
  // again after it.
  EXPECT_EQ(boxes, std::vector<std::string>{"'lots' is not a valid integer value"});
  EXPECT_FALSE(driver->Building);
}

TEST_F(BuildDriverTest, FailuresStopTheChainAtTheirStep) {
  // No "def" unit for the device: one error row, nothing else compiled.
  std::filesystem::remove(app + "Defs/TESTDEVdef.apas");
  EXPECT_EQ(driver->BuildProject(project, false), 1);
  ASSERT_EQ(rows.size(), 1u);
  // rfind with position 0 tests how the row starts. The rest lists the search path, which depends
  // on the temporary folder, so it is only searched for Defs.
  EXPECT_EQ(rows[0].rfind("E-0 0:0 Device unit \"TESTDEVdef\" of device \"TESTDEV\" was not found on the search path (", 0), 0u)
      << rows[0];
  EXPECT_NE(rows[0].find(app + "Defs/"), std::string::npos) << rows[0];
  EXPECT_TRUE(state->jobs.empty());

  // A failing main unit: no link.
  WriteText(app + "Defs/TESTDEVdef.apas", "unit TESTDEVdef;\n");
  // The compiler's own result, 3, comes back unchanged from BuildProject.
  state->results["prog.apas"] = 3;
  EXPECT_EQ(driver->BuildProject(project, false), 3);
  EXPECT_FALSE(std::filesystem::exists(dir + "prog.dbg"));

  // An editor that could not be saved ends the build without a message.
  state->results.clear();
  // Clearing the results first makes sure that the 1 below comes from the refused save and not
  // from the failing compile set up above.
  state->jobs.clear();
  driver->SaveAllEditors = [] { return false; };
  EXPECT_EQ(driver->BuildProject(project, false), 1);
  EXPECT_TRUE(state->jobs.empty());
}

TEST_F(BuildDriverTest, CancelEndsTheBuildBeforeTheLink) {
  // The flag is set while the main unit compiles, after the device unit is done. The fake compile
  // itself still returns 0, so the failure comes from the flag alone.
  state->duringCompile = [this](const TCompileJob& job) {
    if (!job.IsUnit) driver->Cancelled.Cancel();
  };
  EXPECT_EQ(driver->BuildProject(project, false), 1);
  EXPECT_FALSE(std::filesystem::exists(dir + "prog.dbg"));
  // The next build starts with the flag cleared.
  state->duringCompile = nullptr;
  EXPECT_EQ(driver->BuildProject(project, false), 0) << Rows();
}

TEST_F(BuildDriverTest, SymbolTableSearchPathPutsTheLibraryFoldersFirst) {
  project.SearchPath = {dir, "/opt/more/"};
  ASSERT_EQ(driver->BuildProject(project, false), 0) << Rows();
  // The driver puts Defs and Uses in front for the symbol table and the compile jobs, while the
  // project's own list keeps its two entries.
  EXPECT_EQ(state->searchPath, (std::vector<std::string>{app + "Defs/", app + "Uses/", dir, "/opt/more/"}));
  EXPECT_EQ(state->jobs[1].SearchPaths, state->searchPath);
  EXPECT_EQ(project.SearchPath, (std::vector<std::string>{dir, "/opt/more/"}));
}

TEST_F(BuildDriverTest, SecondBuildKeepsTheSymbolTableAndTheFreshUnits) {
  // The program uses lcd (in Uses), which uses nothing, and gfx, which uses lcd.
  WriteText(app + "Uses/lcd.apas", "unit lcd;\n");
  WriteText(app + "Uses/gfx.apas", "unit gfx;\n");
  linker_builder::Unit lcd("lcd.apas");
  // Write stamps the compiled file with the date of its source, so the source must exist first.
  // The matching dates let the unit count as fresh in the next build.
  FakeFrontEnd::Write(lcd, app + "Uses/lcd.apas");
  linker_builder::Unit gfx("gfx.apas");
  gfx.Uses("lcd");
  FakeFrontEnd::Write(gfx, app + "Uses/gfx.apas");
  // These are the names that the fake compile adds to the table; without them there would be no
  // loaded units for the second build to keep or drop.
  state->loads["prog.apas"] = {"lcd", "gfx", "prog"};
  state->loads["TESTDEVdef.apas"] = {"TESTDEVdef"};

  ASSERT_EQ(driver->BuildProject(project, false), 0) << Rows();
  EXPECT_EQ(state->units, (std::vector<std::string>{"TESTDEVdef", "lcd", "gfx", "prog"}));

  // Nothing changed: the table stays, only the main unit is dropped to be compiled anew.
  state->unloaded.clear();
  progress.clear();
  ASSERT_EQ(driver->BuildProject(project, false), 0) << Rows();
  EXPECT_EQ(state->tablesCreated, 1);
  EXPECT_EQ(state->unloaded, std::vector<std::string>{dir + "prog.apas"});
  // prog was dropped and then added again by its compile, so the list ends up the same as after
  // the first build.
  EXPECT_EQ(state->units, (std::vector<std::string>{"TESTDEVdef", "lcd", "gfx", "prog"}));
  for (const auto& p : progress) EXPECT_EQ(p.rfind("Initializing: ", 0), std::string::npos) << p;

  // lcd's source changed: gfx, which uses it, is dropped too; lcd itself stays.
  std::filesystem::last_write_time(app + "Uses/lcd.apas",
                                   std::filesystem::last_write_time(app + "Uses/lcd.apas") + std::chrono::hours(1));
  state->unloaded.clear();
  ASSERT_EQ(driver->BuildProject(project, false), 0) << Rows();
  // The main unit is dropped in every build, so it comes first; gfx follows only because of the
  // newer lcd source.
  EXPECT_EQ(state->unloaded, (std::vector<std::string>{dir + "prog.apas", app + "Uses/gfx.apas"}));
  EXPECT_EQ(state->tablesCreated, 1);
}

TEST_F(BuildDriverTest, AnotherDeviceMakesANewTableAndResetsTheSearchPath) {
  ASSERT_EQ(driver->BuildProject(project, false), 0) << Rows();
  // Another device needs its own library and "def" source in Defs, and a prepared compiled unit,
  // because the fake compile writes only what unitsToWrite holds for that source name.
  linker_builder::Unit("OTHER.apas").Save(app + "Defs");
  WriteText(app + "Defs/OTHERdef.apas", "unit OTHERdef;\n");
  state->unitsToWrite["OTHERdef.apas"] = std::make_shared<linker_builder::Unit>("OTHERdef.apas");
  driver->OptionSearchPaths = {"/opt/lib/"};
  project.DeviceName = "OTHER";
  project.SearchPath = {"/somewhere/"};
  progress.clear();
  ASSERT_EQ(driver->BuildProject(project, false), 0) << Rows();
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), "Initializing: OTHER 71");
  EXPECT_EQ(state->tablesCreated, 2);
  // The project's own folder stays, after the library and option folders.
  EXPECT_EQ(project.SearchPath, (std::vector<std::string>{app + "Defs/", dir, app + "Uses/", "/opt/lib/", "/somewhere/"}));
  EXPECT_EQ(state->device, "OTHER");
}

TEST_F(BuildDriverTest, MainUnitNotOnTheSearchPathIsAnErrorRow) {
  project.MainUnit = "nosuch.apas";
  EXPECT_EQ(driver->BuildProject(project, false), 1);
  // The row lists the folders that were searched, in search order and separated by "; ".
  EXPECT_EQ(rows, std::vector<std::string>{"E-0 0:0 nosuch.apas: Main unit \"nosuch.apas\" was not found on the search path (" +
                                          app + "Defs/; " + app + "Uses/; " + dir + ")."});
  EXPECT_FALSE(driver->Compiled);
}

TEST_F(BuildDriverTest, ProgressPercentagesAndWhenTheLoopRuns) {
  struct CountingPump : platform::IPump {
    int runs = 0;
    void ProcessMessages() override { ++runs; }
  } pump;
  // The driver holds a plain pointer to this local object, which is gone once the test body ends,
  // so no progress may be reported after that.
  driver->Pump = &pump;
  bool abort = false;
  // The percentage is the position against the total in the last argument: 50 of 200 gives 25, and
  // 100 of 200 gives 50.
  for (int position : {0, 50, 100}) driver->OnBuildProgress("step", position, abort, 200);
  EXPECT_EQ(progress, (std::vector<std::string>{"step 0", "step 25", "step 50"}));
  EXPECT_EQ(pump.runs, 2);
  EXPECT_FALSE(abort);
  // A total of zero cannot be divided by, so the position itself is shown.
  driver->OnBuildProgress("none", 7, abort, 0);
  EXPECT_EQ(progress.back(), "none 7");

  driver->Cancelled.Cancel();
  // Cancelling reaches a running step through the abort argument, which the next progress report
  // sets to true.
  driver->OnBuildProgress("step", 1, abort, 2);
  EXPECT_TRUE(abort);
}

TEST_F(BuildDriverTest, MessageRowsAsTheWindowShowsThem) {
  TErrorStructure m;
  m.Code = 3;
  m.Position = MakePosition(10, 3);
  m.FileName = "unit.apas";
  m.Text = "Identifier 'x'\twas not declared";
  m.Kind = mkError;
  // The tab in the text comes out as four blanks, so the row stays on one line without tabs.
  EXPECT_EQ(MessageRowLine(MakeMessageRow(m, true)), "E-3 10:3 unit.apas: Identifier 'x'    was not declared");
  // Passing false replaces the position, here 10:3, with 0:0.
  EXPECT_EQ(MakeMessageRow(m, false).LineColumn, "0:0");
  m.Kind = mkHint;
  m.Code = 10;
  EXPECT_EQ(MakeMessageRow(m, true).Number, "H-10");
  m.Kind = mkStatus;
  m.FileName.clear();
  m.Position = 0;
  m.Text = "Success";
  // An empty file name drops its "name: " part too. The code is still the 10 set for the hint,
  // hence S-10.
  EXPECT_EQ(MessageRowLine(MakeMessageRow(m, true)), "S-10 0:0 Success");

  // The driver hands the window the text with its tabs replaced.
  auto sent = std::make_unique<TErrorStructure>();
  sent->Text = "a\tb";
  // Ownership of the message moves through the driver to the OnMessage callback, which stores it
  // in messages. The rows made from m above never passed through the driver, so exactly one is
  // expected.
  driver->OnBuildMessage(std::move(sent));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]->Text, "a    b");
}

TEST(MemorySummary, TextsOfTheSummaryRecord) {
  struct Case {
    int globalsEnd, ramTop, codeSize, flashEnd;
    const char* usedRom;
    const char* usedRam;
    const char* freeRom;
    const char* freeRam;
  } cases[] = {
      {140, 863, 150, 4096, "Used ROM: 150 words  (4%)", "Used RAM (global vars): 140 bytes  (16%)",
       "Free ROM: 3946 words  (96%)", "Free RAM: 723 bytes  (84%)"},
      // 12.5 rounds to 12 and 37.5 to 38: halves go to the even neighbour.
      {1, 8, 3, 8, "Used ROM: 3 words  (38%)", "Used RAM (global vars): 1 bytes  (12%)", "Free ROM: 5 words  (62%)",
       "Free RAM: 7 bytes  (88%)"},
      {0, 0, 10, 100, "Used ROM: 10 words  (10%)", "Used RAM (global vars): 0 bytes  (0%)",
       "Free ROM: 90 words  (90%)", "Free RAM: 0 bytes  (100%)"},
  };
  for (const Case& c : cases) {
    // Free values are the total less the used part: 863 - 140 leaves 723 bytes. In the last case
    // the RAM total is 0, which gives 0% used and 100% free.
    const auto t = MemorySummaryTexts(*MakeUlbMemorySummary(c.globalsEnd, c.ramTop, c.codeSize, c.flashEnd));
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->UsedRom, c.usedRom);
    EXPECT_EQ(t->UsedRam, c.usedRam);
    EXPECT_EQ(t->FreeRom, c.freeRom);
    EXPECT_EQ(t->FreeRam, c.freeRam);
  }
  // The same record is used for both refusals: first it has a code size but no flash size, then a
  // flash size of 9 against a code size of 10.
  TULBStructure none(rkMemorySummary);
  UlbMemorySummary(none).SetCodeSize(10);
  EXPECT_FALSE(MemorySummaryTexts(none).has_value());  // no program memory size
  UlbMemorySummary(none).SetFlashEnd(9);
  EXPECT_FALSE(MemorySummaryTexts(none).has_value());  // free ROM -1
}
