// The decision whether a used unit's compiled file must be compiled again (MustRecompile),
// as a table: each row gives what the file reads would answer, the decision, and which
// reads were made (a read the decision does not need is a file opened for nothing, and the
// whole-file read fills the build's cache).
#include <gtest/gtest.h>

#include <string>

#include "UnitHeader.h"
#include "UnitUses.h"

namespace {

struct Row {
  const char* what;
  bool buildAll;
  bool recompiledAlready;
  bool headReads;
  int32_t sourceStamp;
  int32_t headDate;
  bool usesChanged;
  const char* headClock;
  double clock;
  bool loaded;
  bool wholeFileReads;
  bool stale;
  // The reads made, in order: H head, U used units' fingerprints, L loaded, W whole file.
  const char* asked;
};

constexpr Row kRows[] = {
    {"fresh and loaded", false, false, true, 100, 100, false, "8", 8, true, true, false, "HUL"},
    {"fresh, not loaded, reads whole", false, false, true, 100, 100, false, "8", 8, false, true, false, "HULW"},
    {"fresh head, damaged behind it", false, false, true, 100, 100, false, "8", 8, false, false, true, "HULW"},
    {"build-all, not compiled yet", true, false, true, 100, 100, false, "8", 8, true, true, true, ""},
    {"build-all, compiled already", true, true, true, 100, 100, false, "8", 8, true, true, false, "HUL"},
    {"head unreadable", false, false, false, 100, 0, false, "8", 8, true, true, true, "H"},
    {"head unreadable, clock 0", false, false, false, 100, 0, false, "", 0, true, true, true, "H"},
    {"source saved since", false, false, true, 101, 100, false, "8", 8, true, true, true, "H"},
    {"source stamp unknown", false, false, true, -1, 100, false, "8", 8, true, true, false, "HUL"},
    {"a used unit exports something else", false, false, true, 100, 100, true, "8", 8, true, true, true, "HU"},
    {"clock-independent unit, other clock", false, false, true, 100, 100, false, "zzz", 16, true, true, false, "HUL"},
    {"compiled for another clock", false, false, true, 100, 100, false, "8", 16, true, true, true, "HU"},
    {"fractional clock that matches", false, false, true, 100, 100, false, "7.3728", 7.3728, true, true, false, "HUL"},
    {"clock text that is no number", false, false, true, 100, 100, false, "x", 8, true, true, true, "HU"},
    {"clock 0 both", false, false, true, 100, 100, false, "0", 0, true, true, false, "HUL"},
};

TEST(RecompileDecision, Table) {
  for (const Row& row : kRows) {
    std::string asked;
    TRecompileQuestion q;
    q.BuildAll = row.buildAll;
    q.RecompiledAlready = row.recompiledAlready;
    q.SourceStamp = row.sourceStamp;
    q.Clock = row.clock;
    q.ReadHead = [&](TUnitHeader& head) {
      asked += 'H';
      head.SourceDate = row.headDate;
      head.Clock = row.headClock;
      return row.headReads;
    };
    q.UsesChanged = [&](const TUnitHeader& head) {
      asked += 'U';
      EXPECT_EQ(head.SourceDate, row.headDate) << row.what;  // the head that was read
      return row.usesChanged;
    };
    q.Loaded = [&] {
      asked += 'L';
      return row.loaded;
    };
    q.WholeFileReads = [&] {
      asked += 'W';
      return row.wholeFileReads;
    };
    EXPECT_EQ(MustRecompile(q), row.stale) << row.what;
    EXPECT_EQ(asked, row.asked) << row.what;
  }
}

}  // namespace
