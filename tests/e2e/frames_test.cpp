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


// The frame limit holds for what the program declares (60 bytes here); the compiler's
// temporaries may make a frame larger, and then the code reaches the bytes past Y+63.
TEST_P(Frames, TemporariesBeyondTheFrameLimit) {
  E2E_REQUIRE_PIPELINE();
  BuiltProject built(kFixtures, "bigframe", GetParam());
  ASSERT_EQ(built.Problem(), "");
  E2eProgram& p = built.Program();
  ASSERT_TRUE(p.Run(200000)) << p.Error();
  // p = 999, q = 2: a1 1001, a2 3003, a3 2004, a4 3005, a5 6010, a6 3007, a7 5011, a8 25055,
  // a9 22050, a10 28060, a11 25053, a12 30064; a12 + a8 + a9 + a10.
  EXPECT_EQ(p.Int("r"), 105229);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Settings, Frames, testing::ValuesIn(EveryOptimizerSetting()), SettingName);
