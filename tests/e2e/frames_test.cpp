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

// The main program's own frame (20 bytes of temporaries on the ATtiny2313, whose device
// unit leaves 16 bytes for the hardware stack) lies below the stack's room like every other
// frame: in it, F's return addresses would overwrite it, and past RAMEND it would be lost.
TEST_P(Frames, MainFrameLiesBelowTheHardwareStack) {
  E2E_REQUIRE_PIPELINE();
  BuiltProject built(kFixtures, "tinymain", GetParam());
  ASSERT_EQ(built.Problem(), "");
  E2eProgram& p = built.Program();
  ASSERT_TRUE(p.Run(200000)) << p.Error();
  EXPECT_EQ(p.Int("done"), 1);
  EXPECT_EQ(p.Int("r"), 3 * 21 + 6);  // F(n) = 3n + 1 for n = 1..6
}

// An interrupt whose context (return address, SREG and 20 registers) is larger than the
// stack room the device unit leaves comes every 1000 cycles while the main program passes
// arguments: the stack room is sized from the program, so no argument is overwritten.
TEST_P(Frames, InterruptContextFitsTheStackRoom) {
  E2E_REQUIRE_PIPELINE();
  BuiltProject built(kFixtures, "tinyisr", GetParam());
  ASSERT_EQ(built.Problem(), "");
  E2eProgram& p = built.Program();
  ASSERT_TRUE(p.Run(5000000)) << p.Error();
  EXPECT_EQ(p.Int("calls"), 1000);
  EXPECT_EQ(p.Int("bad"), 0);
  const int64_t ticks = p.Int("ticks");
  EXPECT_GT(ticks, 20) << "the interrupt came too seldom to prove anything";
  EXPECT_EQ(p.Int("acc"), int64_t(int32_t(uint32_t(ticks * (300000 - 7)))));
}

// Frames, call depth and an interrupt context that the RAM above the globals cannot hold:
// the build is refused and the message says what does not fit.
TEST_P(Frames, ProgramThatCannotFitIsRefused) {
  E2E_REQUIRE_PIPELINE();
  BuiltProject built(kFixtures, "tinyfull", GetParam());
  EXPECT_NE(built.Build().ExitCode, 0);
  const std::string& out = built.Build().Output;
  EXPECT_NE(out.find("Linker error: Not enough RAM  for the frames of main and its calls (28 bytes) and the hardware "
                     "stack ("),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("for interrupt Tick): 33 bytes free above the globals"), std::string::npos) << out;
}

// Declared locals and parameters that LDD and STD cannot reach from the frame pointer: the
// link is refused with a message at the routine's declaration that names it and its sizes.
TEST_P(Frames, DeclaredFrameBeyondTheLimitIsRefusedAtTheRoutine) {
  E2E_REQUIRE_PIPELINE();
  BuiltProject built(kFixtures + "/found", "framelimit", GetParam());
  EXPECT_NE(built.Build().ExitCode, 0);
  const std::string& out = built.Build().Output;
  EXPECT_NE(out.find("E-0 8:11 framelimit.apas: Linker error: Not enough RAM  in the frame of routine Big: its locals "
                     "take 70 bytes and its parameters 1, more than the 63 that a frame holds\n"),
            std::string::npos)
      << out;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Settings, Frames, testing::ValuesIn(EveryOptimizerSetting()), SettingName);
