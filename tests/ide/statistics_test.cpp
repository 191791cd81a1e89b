/*
 * Checks the statistics drawn from debug records: RAM and FLASH use, routines with their sizes,
 * the code listing and two lists of variables. The helpers append records to a TULBFile in memory,
 * for a routine in the order start, instructions, end. The first two tests hand the records
 * straight to StatisticsFromDbg. The last one saves them to disk and goes through LoadStatistics,
 * with its failures and their messages.
 */
#include <gtest/gtest.h>

#include "Statistics.h"
#include "TempDir.h"
#include "UlbRecords.h"
#include "unULBFile.h"

namespace {
// The records the statistics read, at their word addresses.
void RoutineStart(TULBFile& f, std::string_view name, int addr) {
  UlbRoutineStart(*f.Add(MakeUlbRoutineStart(name))).SetAddress(addr);
}
void RoutineEnd(TULBFile& f, int addr) { UlbRoutineEnd(*f.Add(rkRoutineEnd)).SetAddress(addr); }
// An empty word2 makes a one-word instruction; with a second word the instruction takes up two
// addresses.
void Instruction(TULBFile& f, int addr, std::string_view op1, std::string_view word, std::string_view word2 = {}) {
  const UlbInstruction in(*f.Add(MakeUlbInstruction(0, op1)));
  in.SetAddress(addr);
  in.SetWord(word);
  in.SetWord2(word2);
}
// A small program: a routine of two one-word instructions, one ending in a two-word CALL,
// a global, a frame local, a register of the device, two summaries.
void FillSmallDbg(TULBFile& f) {
  RoutineStart(f, "Main", 0);
  Instruction(f, 0, "R16", "E000");
  Instruction(f, 1, "R17", "E010");
  // The end carries the address of the last instruction, not the one after it: Main runs from 0 to
  // 1.
  RoutineEnd(f, 1);
  RoutineStart(f, "Blink", 2);
  Instruction(f, 2, "R16", "0000");
  // The CALL sits at 3 and its second word at 4, while the routine end below still says 3.
  Instruction(f, 3, "Main", "940E", "0000");
  RoutineEnd(f, 3);
  f.Add(MakeUlbDebugVariable({.address = 0x60, .displayName = "Counter", .fileName = "main.pas"}));
  // Without a display name the variable is listed by its asmName, and its place is given from the
  // frame offset: "<SP> + 0x0003".
  f.Add(MakeUlbDebugVariable({.frameOffset = 3, .address = -1, .fileName = "main.pas", .asmName = "Blink_i"}));
  f.Add(MakeUlbDebugVariable({.address = 0x3F, .displayName = "SREG", .fileName = "Defs/ATmega8.PAS"}));
  // These numbers differ from the next summary's, so reading the wrong one would show as 0x100
  // used RAM and 10 used FLASH.
  f.Add(MakeUlbMemorySummary(0x100, 0x200, 10, 4096));
  f.Add(MakeUlbMemorySummary(0x70, 0x460, 4096, 4096));
  f.Add(MakeUlbSourceFile("main.pas"));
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
  // Rows 2 to 5 are the four instructions, after the column titles in row 0 and a row 1 that is
  // not checked.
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
  RoutineStart(f, "Main", 0);
  Instruction(f, 0, "R16", "E000");
  RoutineEnd(f, 0);
  f.Add(MakeUlbSourceFile("main.pas"));
  const TStatistics s = StatisticsFromDbg(f, "atmega8");
  // A missing summary only clears this flag; the routines are still collected.
  EXPECT_FALSE(s.haveSummary);
  EXPECT_EQ(s.routines.size(), 1u);
}

TEST(Statistics, MissingCutAndCorruptedFiles) {
  const TempDir dir;
  TStatistics s;
  const std::string missing = dir / "none.dbg";
  EXPECT_EQ(LoadStatistics(missing, "atmega8", s), TStatisticsLoad::Missing);
  EXPECT_EQ(StatisticsLoadMessage(TStatisticsLoad::Missing, missing),
            "Could not load statistics ('" + missing + "' is missing).");
  const std::string good = dir / "good.dbg";
  TULBFile small;
  FillSmallDbg(small);
  ASSERT_EQ(small.SaveToFile(good), 0);
  EXPECT_EQ(LoadStatistics(good, "ATMEGA8", s), TStatisticsLoad::Ok);
  EXPECT_EQ(s.routines.size(), 2u);
  const std::string bytes = small.SaveToBuffer();
  // The first damage keeps half of the bytes; the second keeps the length and replaces just the
  // first three bytes.
  for (const std::string& bad : {bytes.substr(0, bytes.size() / 2), std::string("XYZ") + bytes.substr(3)}) {
    const std::string path = dir.Write("bad.dbg", bad);
    EXPECT_EQ(LoadStatistics(path, "atmega8", s), TStatisticsLoad::Corrupted);
    // The good load above left two routines in s, so this shows that a failed load also clears old
    // results.
    EXPECT_TRUE(s.routines.empty());
  }
  EXPECT_EQ(StatisticsLoadMessage(TStatisticsLoad::Corrupted, "x.dbg"), "Could not load statistics ('x.dbg' is corrupted).");
}
