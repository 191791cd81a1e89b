#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Statistics.h"
#include "unULBFile.h"

namespace {
TULBStructure* Rec(TULBFile& f, int kind, int addr, const std::string& s0 = "") {
  TULBStructure* r = f.Add(kind);
  r->Ints[6] = addr;
  r->Strs[0] = s0;
  return r;
}
TULBStructure* Summary(TULBFile& f, int ramEnd, int ramTop, int code, int flashEnd) {
  TULBStructure* r = f.Add(rkMemorySummary);
  r->Ints[1] = ramEnd;
  r->Ints[2] = ramTop;
  r->Ints[3] = code;
  r->Ints[4] = flashEnd;
  return r;
}
// A small program: a routine of two one-word instructions, one ending in a two-word CALL,
// a global, a frame local, a register of the device, two summaries.
void FillSmallDbg(TULBFile& f) {
  Rec(f, rkRoutineStart, 0, "Main");
  Rec(f, rkInstruction, 0, "R16")->Strs[5] = "E000";
  Rec(f, rkInstruction, 1, "R17")->Strs[5] = "E010";
  Rec(f, rkRoutineEnd, 1);
  Rec(f, rkRoutineStart, 2, "Blink");
  Rec(f, rkInstruction, 2, "R16")->Strs[5] = "0000";
  TULBStructure* call = Rec(f, rkInstruction, 3, "Main");
  call->Strs[5] = "940E";
  call->Strs[6] = "0000";
  Rec(f, rkRoutineEnd, 3);
  TULBStructure* g = Rec(f, rkDebugVariable, 0x60, "Counter");
  g->Strs[1] = "main.pas";
  TULBStructure* l = Rec(f, rkDebugVariable, -1, "");
  l->Ints[5] = 3;
  l->Strs[1] = "main.pas";
  l->Strs[2] = "Blink_i";
  TULBStructure* sfr = Rec(f, rkDebugVariable, 0x3F, "SREG");
  sfr->Strs[1] = "Defs/ATmega8.PAS";
  Summary(f, 0x100, 0x200, 10, 4096);
  Summary(f, 0x70, 0x460, 4096, 4096);
  Rec(f, rkSourceFile, 0, "main.pas");
}
}  // namespace

TEST(Statistics, FromSmallDbg) {
  TULBFile f;
  FillSmallDbg(f);
  const TStatistics s = StatisticsFromDbg(f, "atmega8");
  ASSERT_TRUE(s.haveSummary);
  // The last summary counts; code filling the FLASH leaves 0 free.
  EXPECT_EQ(s.usedRam, 0x70);
  EXPECT_EQ(s.freeRam, 0x460 - 0x70);
  EXPECT_EQ(s.usedRom, 4096);
  EXPECT_EQ(s.freeRom, 0);
  ASSERT_EQ(s.routines.size(), 2u);
  EXPECT_EQ(s.routines[0].name, "Main");
  EXPECT_EQ(s.routines[0].Size(), 2);
  // Ending in a two-word instruction: both words count.
  EXPECT_EQ(s.routines[1].first, 2);
  EXPECT_EQ(s.routines[1].last, 4);
  EXPECT_EQ(s.routines[1].Size(), 3);
  ASSERT_EQ(s.romListing.size(), 6u);
  EXPECT_EQ(s.romListing[0], "; ADDRESS\tOPCODE\tASM");
  EXPECT_EQ(s.romListing[2], "$0000\t$E000\tR16");
  EXPECT_EQ(s.romListing[5], "$0003\t$940E 0000\tMain");
  EXPECT_EQ(s.gpr, (std::vector<std::pair<std::string, std::string>>{{"0x0060", "Counter"}, {"<SP> + 0x0003", "Blink_i"}}));
  EXPECT_EQ(s.sfr, (std::vector<std::pair<std::string, std::string>>{{"0x003F", "SREG"}}));
  EXPECT_EQ(s.freeRam, 0x3F0);
}

TEST(Statistics, OldBuildWithoutSummary) {
  TULBFile f;
  Rec(f, rkRoutineStart, 0, "Main");
  Rec(f, rkInstruction, 0, "R16")->Strs[5] = "E000";
  Rec(f, rkRoutineEnd, 0);
  Rec(f, rkSourceFile, 0, "main.pas");
  const TStatistics s = StatisticsFromDbg(f, "atmega8");
  EXPECT_FALSE(s.haveSummary);
  EXPECT_EQ(s.routines.size(), 1u);
}

TEST(Statistics, MissingCutAndCorruptedFiles) {
  const auto dir = std::filesystem::temp_directory_path() / ("kestrel-stats-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  TStatistics s;
  const std::string missing = (dir / "none.dbg").string();
  EXPECT_EQ(LoadStatistics(missing, "atmega8", s), TStatisticsLoad::Missing);
  EXPECT_EQ(StatisticsLoadMessage(TStatisticsLoad::Missing, missing),
            "Could not load statistics ('" + missing + "' is missing).");
  const std::string good = (dir / "good.dbg").string();
  TULBFile small;
  FillSmallDbg(small);
  ASSERT_EQ(small.SaveToFile(good), 0);
  EXPECT_EQ(LoadStatistics(good, "ATMEGA8", s), TStatisticsLoad::Ok);
  EXPECT_EQ(s.routines.size(), 2u);
  const std::string bytes = small.SaveToBuffer();
  for (const std::string& bad : {bytes.substr(0, bytes.size() / 2), std::string("XYZ") + bytes.substr(3)}) {
    const std::string path = (dir / "bad.dbg").string();
    std::ofstream(path, std::ios::binary) << bad;
    EXPECT_EQ(LoadStatistics(path, "atmega8", s), TStatisticsLoad::Corrupted);
    EXPECT_TRUE(s.routines.empty());
  }
  EXPECT_EQ(StatisticsLoadMessage(TStatisticsLoad::Corrupted, "x.dbg"), "Could not load statistics ('x.dbg' is corrupted).");
  std::filesystem::remove_all(dir);
}
