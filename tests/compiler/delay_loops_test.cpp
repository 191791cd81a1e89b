// Delay loops: the emitted loop shape is run through a small cycle-counting interpreter of
// the instructions it may use (cycle counts from the AVR instruction set manual for the
// classic core), so the tests check the delay itself rather than the planner's formula.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DelayLoops.h"
#include "delay_test_support.h"

namespace {

using delaytest::RunCycles;

std::vector<TDelayLine> Plan(int64_t cycles) {
  int n = 0;
  return PlanDelayLoop(cycles, [&n] { return "L" + std::to_string(n++); });
}

std::vector<std::string> Texts(const std::vector<TDelayLine>& lines) {
  std::vector<std::string> out;
  for (const TDelayLine& l : lines) out.push_back(l.IsLabel ? l.Text + ":" : l.Text);
  return out;
}

TEST(DelayLoops, TakeExactlyTheAskedCycles) {
  for (int64_t n : {1, 2, 3, 4, 5, 6, 100, 766, 767, 768, 769, 1000, 22122, 100000, 1859999, 1860000, 1860001,
                    2000000, 12345678, 44999999, 45000000}) {
    std::set<int> touched;
    EXPECT_EQ(RunCycles(Plan(n), &touched), n) << n;
    // Only the registers no temporary lives in across statements.
    for (int reg : touched) EXPECT_TRUE(reg == 15 || reg == 30 || reg == 31) << "R" << reg << " in delay " << n;
  }
}

TEST(DelayLoops, EveryShortCountIsExact) {
  for (int64_t n = 0; n < 4000; ++n) ASSERT_EQ(RunCycles(Plan(n)), n) << n;
}

TEST(DelayLoops, ZeroOrNegativeEmitsNothing) {
  EXPECT_TRUE(Plan(0).empty());
  EXPECT_TRUE(Plan(-5).empty());
}

TEST(DelayLoops, ShortDelaysAreNopsAndOneCountedLoop) {
  EXPECT_EQ(Texts(Plan(1)), (std::vector<std::string>{"NOP"}));
  EXPECT_EQ(Texts(Plan(3)), (std::vector<std::string>{"LDI\tR30, 1", "L0:", "DEC\tR30", "BRNE\tL0"}));
  EXPECT_EQ(Texts(Plan(5)), (std::vector<std::string>{"NOP", "NOP", "LDI\tR30, 1", "L0:", "DEC\tR30", "BRNE\tL0"}));
  EXPECT_EQ(Texts(Plan(767)),
            (std::vector<std::string>{"NOP", "NOP", "LDI\tR30, 255", "L0:", "DEC\tR30", "BRNE\tL0"}));
  // NOPs carry flag 0, the loop lines flag 1.
  const auto lines = Plan(5);
  EXPECT_EQ(lines[0].Flag, 0);
  EXPECT_EQ(lines[2].Flag, 1);
}

TEST(DelayLoops, LongDelaysUseThreeLevelsThenTheRest) {
  const auto lines = Texts(Plan(768));
  ASSERT_GE(lines.size(), 13u);
  EXPECT_EQ(lines[1], "MOV\tR15, R30");
  EXPECT_EQ(lines[5], "LDI\tR30, 16");
  const auto big = Texts(Plan(45000000));
  EXPECT_EQ(big[5], "LDI\tR30, 255");
  // The rest of the 255 loop is made by a loop with inner count 16 and then a single loop.
  EXPECT_EQ(std::count(big.begin(), big.end(), "LDI\tR30, 16"), 1);
  EXPECT_EQ(std::count(big.begin(), big.end(), "MOV\tR15, R30"), 2);
}

TEST(DelayLoops, LabelsAreFreshAndInOrder) {
  std::vector<std::string> asked;
  int n = 0;
  const auto lines = PlanDelayLoop(45000000, [&] {
    asked.push_back("X" + std::to_string(n++));
    return asked.back();
  });
  std::set<std::string> defined;
  for (const auto& l : lines)
    if (l.IsLabel) {
      EXPECT_TRUE(defined.insert(l.Text).second);
    }
  EXPECT_EQ(defined.size(), asked.size());
}

TEST(DelayLoops, ThreeLevelCostMatchesTheRunningLoop) {
  for (int inner : {16, 255})
    for (auto [i, j] : std::vector<std::pair<int, int>>{{1, 1}, {2, 3}, {14, 1}, {255, 255}, {242, 242}}) {
      std::vector<TDelayLine> lines = {
          {false, "LDI\tR30, " + std::to_string(i), 1}, {false, "MOV\tR15, R30", 1}, {true, "A", 0},
          {false, "LDI\tR31, " + std::to_string(j), 1}, {true, "B", 0},
          {false, "LDI\tR30, " + std::to_string(inner), 1}, {true, "C", 0},
          {false, "DEC\tR30", 1},  {false, "BRNE\tC", 1}, {false, "DEC\tR31", 1},
          {false, "BRNE\tB", 1},   {false, "DEC\tR15", 1}, {false, "BRNE\tA", 1}};
      EXPECT_EQ(RunCycles(lines), ThreeLevelLoopCycles(inner, i, j)) << inner << " " << i << " " << j;
    }
}

// Every count a delay built-in accepts has a three-level loop whose rest the next stage can
// make: below 768 after the loop with inner count 16, at most 1860000 after the one with 255.
TEST(DelayLoops, EveryCountInRangeHasALoop) {
  struct Range {
    int inner;
    int64_t from, to, restLimit;
  };
  for (const Range& range : {Range{16, 768, 1860000, 768}, Range{255, 1860001, kMaxDelayCycles, 1860001}}) {
    std::vector<int64_t> costs;
    for (int i = 1; i <= 255; ++i)
      for (int j = 1; j <= 255; ++j) costs.push_back(ThreeLevelLoopCycles(range.inner, i, j));
    std::sort(costs.begin(), costs.end());
    costs.erase(std::unique(costs.begin(), costs.end()), costs.end());
    // The largest cost not above c must leave less than restLimit, for every c in range.
    ASSERT_LE(costs.front(), range.from);
    EXPECT_LT(range.from - costs.front(), range.restLimit);
    for (std::size_t k = 1; k < costs.size() && costs[k - 1] <= range.to; ++k) {
      const int64_t gapEnd = std::min(costs[k] - 1, range.to);
      if (gapEnd >= range.from) {
        ASSERT_LT(gapEnd - costs[k - 1], range.restLimit) << costs[k - 1];
      }
    }
    if (costs.back() < range.to) {
      EXPECT_LT(range.to - costs.back(), range.restLimit);
    }
  }
}

TEST(DelayLoops, CyclesForMicrosecondsAndMilliseconds) {
  struct Case {
    double amount, clock, perUnit;
    int64_t cycles;
  };
  for (const Case& c : {Case{10, 8, 1, 80}, Case{1, 8, 1000, 8000}, Case{1, 7.3728, 1, 7}, Case{10, 7.3728, 1, 74},
                        Case{1, 7.3728, 1000, 7373}, Case{250, 7.3728, 1000, 1843200},
                        // Halves go to the even neighbour.
                        Case{0.0625, 8, 1, 0}, Case{0.1875, 8, 1, 2}, Case{0.3125, 8, 1, 2},
                        Case{0.4375, 8, 1, 4}, Case{0.5, 1, 1, 0}, Case{1.5, 1, 1, 2}}) {
    EXPECT_EQ(DelayCyclesFor(c.amount, c.clock, c.perUnit), c.cycles) << c.amount << " at " << c.clock;
  }
}

}  // namespace
