// Freshness tests of compiled-unit files beside their sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "DosDateTime.h"
#include "UnitFreshness.h"
#include "UlbRecords.h"
#include "unULBFile.h"
#include "utils_test_support.h"

namespace {

namespace fs = std::filesystem;

class UnitFiles : public ::testing::Test {
 protected:
  testsupport::TempDir dir{"utils_units"};

  std::string Source(const std::string& rel, const std::string& text = "unit u; end.") {
    fs::path p = dir.path / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  static void Write(const std::string& path, TULBFile& f) { ASSERT_EQ(f.SaveToFile(path), 0); }
  static void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  // A compiled unit as the compiler leaves it: source date first, clock last.
  static void Compiled(const std::string& ulb, int32_t stamp, const std::string& clock = "zzz") {
    TULBFile f;
    f.Add(MakeUlbSourceDate(stamp));
    f.Add(MakeUlbSourceName("u.apas"));
    f.Add(MakeUlbClock(false, "8"));
    f.Add(MakeUlbUses("Delays"));
    f.Add(MakeUlbRoutineStart("main"));
    f.Add(MakeUlbUses("AfterRoutines"));
    f.Add(MakeUlbClock(false, clock));
    Write(ulb, f);
  }
};

TEST_F(UnitFiles, PathsAndNames) {
  EXPECT_EQ(UnitNameFromPath("a/b/Unit1.apas"), "Unit1");
  EXPECT_EQ(UnitNameFromPath("a\\b\\Unit1.apas"), "Unit1");
  EXPECT_EQ(CompiledUnitPath("proj/u.apas"), "proj/u.ulb");
  // Only the file name's extension changes, whatever its case, never a folder name.
  EXPECT_EQ(CompiledUnitPath("my.apas.d/Unit.APAS"), "my.apas.d/Unit.ulb");
  EXPECT_EQ(CompiledUnitPath("x.apas/u.apas"), "x.apas/u.ulb");
}

TEST_F(UnitFiles, StaleWhenMissingDifferentOrUnreadable) {
  const std::string src = Source("u.apas");
  const std::string ulb = CompiledUnitPath(src);
  const int32_t stamp = platform::FileAgeDos(src);
  ASSERT_NE(stamp, -1);

  EXPECT_TRUE(IsUnitStale(src)) << "no compiled file";
  Compiled(ulb, stamp);
  EXPECT_FALSE(IsUnitStale(src)) << "stamp matches";
  Compiled(ulb, stamp + 1);
  EXPECT_TRUE(IsUnitStale(src)) << "stamp differs";

  // Only a whole unit file counts as fresh: the source date first and the clock last. What
  // a failed compile could leave (uses and routine records) is compiled again.
  TULBFile other;
  other.Add(MakeUlbUses("x"));
  UlbRoutine(*other.Add(rkRoutine)).SetName("ua_main");
  Write(ulb, other);
  EXPECT_TRUE(IsUnitStale(src)) << "no source date";
  TULBFile noClock;
  noClock.Add(MakeUlbSourceDate(stamp));
  UlbRoutine(*noClock.Add(rkRoutine)).SetName("ua_main");
  Write(ulb, noClock);
  EXPECT_TRUE(IsUnitStale(src)) << "no clock at the end";

  TULBFile empty;
  Write(ulb, empty);
  EXPECT_TRUE(IsUnitStale(src)) << "no records";

  WriteBytes(ulb, "XYZ");
  EXPECT_TRUE(IsUnitStale(src)) << "not a compiled-unit file";
}

TEST_F(UnitFiles, AFileCutShortIsNeverFresh) {
  const std::string src = Source("u.apas");
  const std::string ulb = CompiledUnitPath(src);
  const int32_t stamp = platform::FileAgeDos(src);
  Compiled(ulb, stamp);
  TULBFile f;
  ASSERT_EQ(f.LoadFromFile(ulb), 0);
  const std::string whole = f.SaveToBuffer();
  // Cut anywhere after the first record: what is left still starts with the right stamp,
  // yet the unit must be rebuilt and its clock reads as unknown.
  for (size_t cut : {whole.size() - 4, whole.size() - 5, size_t(3 + 4 + 28 + 28 + 10)}) {
    WriteBytes(ulb, whole.substr(0, cut));
    EXPECT_TRUE(IsUnitStale(src)) << cut;
    EXPECT_EQ(ReadUnitClock(ulb), "0") << cut;
  }
  WriteBytes(ulb, whole);
  EXPECT_FALSE(IsUnitStale(src));
}

TEST_F(UnitFiles, MissingSourceCountsAsFresh) {
  const std::string src = (dir.path / "gone.apas").string();
  Compiled(CompiledUnitPath(src), 12345);
  EXPECT_FALSE(IsUnitStale(src));
}

TEST_F(UnitFiles, SourceWithUpperCaseExtensionInDottedFolder) {
  const std::string src = Source("lib.apas/Unit.APAS");
  Compiled((dir.path / "lib.apas" / "Unit.ulb").string(), platform::FileAgeDos(src));
  EXPECT_FALSE(IsUnitStale(src));
}

TEST_F(UnitFiles, ReadUnitClock) {
  const std::string ulb = (dir.path / "u.ulb").string();
  EXPECT_EQ(ReadUnitClock(ulb), "0") << "missing";
  Compiled(ulb, 1, "zzz");
  EXPECT_EQ(ReadUnitClock(ulb), "zzz");
  Compiled(ulb, 1, "7.3728");
  EXPECT_EQ(ReadUnitClock(ulb), "7.3728") << "the last clock record counts";
  TULBFile errors;  // a unit saved with errors ends without a clock record
  errors.Add(rkRoutineStart);
  errors.Add(MakeUlbUses("x"));
  Write(ulb, errors);
  EXPECT_EQ(ReadUnitClock(ulb), "0");
  TULBFile empty;
  Write(ulb, empty);
  EXPECT_EQ(ReadUnitClock(ulb), "0");
  WriteBytes(ulb, "ULB");
  EXPECT_EQ(ReadUnitClock(ulb), "0");
}

TEST_F(UnitFiles, UnitUsesUnitLooksBeforeTheFirstRoutine) {
  const std::string src = Source("u.apas");
  EXPECT_FALSE(UnitUsesUnit(src, "Delays")) << "no compiled file";
  Compiled(CompiledUnitPath(src), 1);
  EXPECT_TRUE(UnitUsesUnit(src, "Delays"));
  EXPECT_TRUE(UnitUsesUnit(src, "DELAYS"));
  EXPECT_FALSE(UnitUsesUnit(src, "Delay"));
  EXPECT_FALSE(UnitUsesUnit(src, "AfterRoutines"));
  WriteBytes(CompiledUnitPath(src), "garbage");
  EXPECT_FALSE(UnitUsesUnit(src, "Delays"));
}

}  // namespace
