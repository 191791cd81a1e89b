// The end-to-end harness itself, on a hand-made image: a HEX file laid out as the HEX
// writer lays it out (segment record, 16-byte data records, FFFF fill, end record) and a
// ".dbg" whose debug-variable records place three globals. The program stores 42, $1234
// and -2 into them and ends in a jump to itself after 12 cycles.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "E2eProgram.h"
#include "TempDir.h"
#include "UlbRecords.h"
#include "unULBFile.h"

using namespace e2e;

namespace {

const std::string kFixtures = std::string(KESTREL_FIXTURES_DIR) + "/e2e/handmade/";

void AddGlobal(TULBFile& dbg, const std::string& name, int typeCode, int size, int address) {
  dbg.Add(MakeUlbDebugVariable({.typeCode = typeCode,
                                .size = size,
                                .address = address,
                                .displayName = name,
                                .fileName = "handmade.apas",
                                .asmName = "_" + name}));
}

// The fixture copied into a scratch folder with a ".dbg" made for it.
std::string PrepareHandmade(const TempDir& dir) {
  for (const char* f : {"handmade.app", "handmade.hex"})
    std::filesystem::copy_file(kFixtures + f, dir / f);
  TULBFile dbg;
  AddGlobal(dbg, "answer", 0, 1, 0x60);
  AddGlobal(dbg, "count", 1, 2, 0x61);
  AddGlobal(dbg, "delta", 3, 1, 0x63);
  // A local of a routine: frame-relative, so never a global.
  dbg.Add(MakeUlbDebugVariable({.typeCode = 0, .size = 1, .address = -1, .displayName = "answer", .owner = "helper"}));
  EXPECT_EQ(dbg.SaveToFile(dir / "handmade.dbg"), 0);
  return dir / "handmade.app";
}

}  // namespace

TEST(E2eHarness, RunsAHandMadeImageAndReadsItsGlobals) {
  TempDir dir;
  E2eProgram p;
  ASSERT_TRUE(p.Load(PrepareHandmade(dir))) << p.Error();
  EXPECT_EQ(p.Device(), "ATMEGA16");
  EXPECT_EQ(p.ClockMHz(), 8.0);
  ASSERT_EQ(p.Flash().size(), 16u);  // one line of FFFF fill after the 13 words
  EXPECT_EQ(p.Flash()[12], 0xCFFF);
  EXPECT_EQ(p.Flash()[13], 0xFFFF);
  ASSERT_TRUE(p.Run(1000)) << p.Error();
  EXPECT_EQ(p.Cycles(), 12u);
  EXPECT_EQ(p.Core()->Pc(), 12u);
  EXPECT_EQ(p.Int("answer"), 42);
  EXPECT_EQ(p.Int("COUNT"), 0x1234);
  EXPECT_EQ(p.Int("delta"), -2);
  EXPECT_EQ(p.Bytes("count"), (std::vector<uint8_t>{0x34, 0x12}));
  EXPECT_EQ(p.Global("nothing"), nullptr);
  EXPECT_EQ(p.Int("nothing"), INT64_MIN);
}

TEST(E2eHarness, CycleLimitEndsARunThatNeverReachesItsEnd) {
  TempDir dir;
  E2eProgram p;
  ASSERT_TRUE(p.Load(PrepareHandmade(dir))) << p.Error();
  EXPECT_FALSE(p.Run(5));
  EXPECT_EQ(p.Error(), "no end within the cycle limit");
}

TEST(E2eHarness, HexReaderRefusesDamagedFiles) {
  TempDir dir;
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {":020000020000FC\n:0400000001020304F1\n:00000001FF\n", "line 2: checksum"},
      {":020000020000FC\n:04000000010203\n:00000001FF\n", "line 2: length"},
      {":020000020000FC\n:0400000001020304F2\n", "no end record"},
      {":0400000001020304F2\n:00000001FF\n:00000001FF\n", "line 3: text after the end record"},
      {":0400000001020G04F2\n", "line 1: not hexadecimal"},
  };
  for (const Case& c : cases) {
    std::ofstream(dir / "bad.hex", std::ios::binary) << c.text;
    std::vector<uint16_t> words;
    std::string error;
    EXPECT_FALSE(ReadIntelHex(dir / "bad.hex", words, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  std::ofstream(dir / "good.hex", std::ios::binary) << ":020000040001F9\n:020002001122C9\n:00000001FF\n";
  std::vector<uint16_t> words;
  std::string error;
  ASSERT_TRUE(ReadIntelHex(dir / "good.hex", words, error)) << error;
  ASSERT_EQ(words.size(), 0x8002u);  // the linear address record moves the data to 64K
  EXPECT_EQ(words[0x8001], 0x2211);
  EXPECT_EQ(words[0], 0xFFFF);
}

TEST(E2eHarness, MissingFilesAreReportedNotRun) {
  TempDir dir;
  E2eProgram p;
  EXPECT_FALSE(p.Load(dir / "none.app"));
  std::filesystem::copy_file(kFixtures + "handmade.app", dir / "handmade.app");
  EXPECT_FALSE(p.Load(dir / "handmade.app"));  // no ".hex" beside it
  EXPECT_NE(p.Error().find("handmade.hex"), std::string::npos) << p.Error();
}
