// Whole programs that once failed between the stages of the tool chain, built with
// `kestrel --build` and run in simavr, with the optimizer's passes and without.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "E2eProgram.h"

using namespace e2e;

namespace {

const std::string kFixtures = std::string(KESTREL_FIXTURES_DIR) + "/e2e";

class Integration : public testing::TestWithParam<const char*> {
protected:
  std::vector<std::string> Options() const {
    const std::string o = GetParam();
    return o.empty() ? std::vector<std::string>{} : std::vector<std::string>{o};
  }
};

// An interrupt routine that calls a routine of the program (which calls the run-time
// library) is linked with what it calls, and its context save keeps the main program's
// values while both multiply.
TEST_P(Integration, InterruptRoutineCallingARoutine) {
  E2E_REQUIRE_PIPELINE();
  BuiltProject built(kFixtures, "isrcalls", Options());
  ASSERT_EQ(built.Problem(), "");
  E2eProgram& p = built.Program();
  ASSERT_TRUE(p.Run(400000)) << p.Error();
  const int64_t ticks = p.Int("ticks");
  EXPECT_GE(ticks, 6);
  EXPECT_LE(ticks, 12);
  EXPECT_EQ(p.Int("acc"), 37 * ticks * (ticks - 1) / 2);  // Weight(0) + ... + Weight(ticks - 1)
  // keep3 was computed with the m before the loop's last step (which wraps 50 to 3).
  const int64_t lastM = p.Int("m") == 3 ? 50 : p.Int("m") - 1;
  EXPECT_EQ(p.Int("keep3"), 1000 * lastM + 2000 / lastM);
  EXPECT_EQ(p.Int("lsum"), 820000);
  EXPECT_EQ(p.Int("gotoCount"), 4);
  EXPECT_EQ(p.Int("hb"), 0x9C);
  EXPECT_EQ(p.Int("lb"), 0x40);
  const std::vector<uint8_t> big = p.Bytes("big");
  ASSERT_EQ(big.size(), 80u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(big[size_t(2 * i)] | big[size_t(2 * i + 1)] << 8, (i + 1) * 1000) << i;
}

INSTANTIATE_TEST_SUITE_P(Settings, Integration, testing::Values("", "--no-optimize", "--no-prepare-operands"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           const std::string o = info.param;
                           return o.empty() ? std::string("Optimized")
                                            : o == "--no-optimize" ? std::string("Unoptimized")
                                                                   : std::string("Unprepared");
                         });

}  // namespace
