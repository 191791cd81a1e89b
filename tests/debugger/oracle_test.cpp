// Every instruction handler against simavr, one step at a time: the golden vectors that
// simavr produced (committed, so the suite runs without simavr), and, where libsimavr is
// installed, fresh random states run through both simulators.
#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "SimTestUtil.h"
#ifdef KESTREL_HAVE_SIMAVR
#include "SimavrOracle.h"

// libsimavr keeps some of its peripherals' allocations past avr_terminate; they are the
// oracle's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsimavr\n"; }
#endif

using simcheck::OracleCase;

namespace {

std::vector<OracleCase> ReadGolden() {
  std::vector<OracleCase> cases;
  std::ifstream in(std::string(KESTREL_FIXTURES_DIR) + "/sim/golden.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    OracleCase c;
    EXPECT_TRUE(simcheck::CaseFromLine(line, c)) << line.substr(0, 80);
    cases.push_back(std::move(c));
  }
  return cases;
}

void ExpectSame(const OracleCase& c, const simcheck::CpuState& ours) {
  EXPECT_EQ(simcheck::StateToText(ours), simcheck::StateToText(c.After))
      << c.Form << " (number " << c.Number << ") at " << c.PC << "\n  case: " << simcheck::CaseToLine(c);
}

}  // namespace

TEST(SimOracle, GoldenVectorsCoverEveryInstructionNumber) {
  auto cases = ReadGolden();
  ASSERT_GT(cases.size(), 1000u);
  std::set<int> numbers;
  for (const auto& c : cases) numbers.insert(c.Number);
  for (int n = 1; n <= 136; ++n) EXPECT_TRUE(numbers.count(n)) << "no golden case for instruction " << n;
}

TEST(SimOracle, GoldenVectorsMatch) {
  int failures = 0;
  for (const auto& c : ReadGolden()) {
    auto ours = simtest::RunOurs(c);
    if (!(ours == c.After)) {
      ExpectSame(c, ours);
      if (++failures > 20) break;
    }
  }
}

TEST(SimOracle, CaseTextRoundTrips) {
  auto cases = simcheck::MakeCases(1, 5);
  for (auto& c : cases) {
    c.After = c.Before;
    c.After.PC = 77;
    c.After.Cycles = 3;
    OracleCase back;
    ASSERT_TRUE(simcheck::CaseFromLine(simcheck::CaseToLine(c), back)) << c.Form;
    EXPECT_EQ(simcheck::CaseToLine(back), simcheck::CaseToLine(c));
  }
  OracleCase bad;
  EXPECT_FALSE(simcheck::CaseFromLine("ADD 1 atmega1280 at=zz |", bad));
}

#ifdef KESTREL_HAVE_SIMAVR
TEST(SimOracle, FreshRandomStatesMatchSimavr) {
  auto cases = simcheck::MakeCases(6, 20240601u);
  int failures = 0;
  for (auto& c : cases) {
    std::string error;
    ASSERT_TRUE(simcheck::RunInSimavr(c, error)) << error;
    auto ours = simtest::RunOurs(c);
    if (!(ours == c.After)) {
      ExpectSame(c, ours);
      if (++failures > 20) break;
    }
  }
}
#endif
