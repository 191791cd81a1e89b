// Frames of routines against interrupts and against the frame size limit: whole programs
// built with `kestrel --build` with every optimizer setting and run in simavr.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "E2eProgram.h"

using namespace e2e;

namespace {

const std::string kFixtures = std::string(KESTREL_FIXTURES_DIR) + "/e2e";

class Frames : public testing::TestWithParam<OptimizerSetting> {};

// An interrupt routine with a frame (and a call with arguments of its own) interrupts the
// main program every 1000 cycles while the main program stores the arguments of its calls:
// the interrupted code must find every byte it stored unchanged.
TEST_P(Frames, InterruptRoutineLeavesArgumentsInFlightAlone) {
  E2E_REQUIRE_PIPELINE();
  BuiltProject built(kFixtures, "isrframe", GetParam());
  ASSERT_EQ(built.Problem(), "");
  E2eProgram& p = built.Program();
  ASSERT_TRUE(p.Run(20000000)) << p.Error();
  EXPECT_EQ(p.Int("calls"), 2000);
  EXPECT_EQ(p.Int("bad"), 0);
  const int64_t ticks = p.Int("ticks");
  EXPECT_GT(ticks, 20) << "the interrupt came too seldom to prove anything";
  EXPECT_EQ(p.Int("sum"), (ticks * (0xA1 + 0xA2)) & 0xFFFF);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Settings, Frames, testing::ValuesIn(EveryOptimizerSetting()), SettingName);
