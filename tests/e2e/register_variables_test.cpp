// Register variables in whole programs: a value kept in R4..R11 survives the arithmetic,
// calls and loops around it, whose temporaries would otherwise take the same registers.
// Built with every optimizer setting and run in simavr.
#include <gtest/gtest.h>

#include <string>

#include "E2eProgram.h"

using namespace e2e;

namespace {

const std::string kFixtures = std::string(KESTREL_FIXTURES_DIR) + "/e2e";

class RegisterVariables : public testing::TestWithParam<OptimizerSetting> {};

TEST_P(RegisterVariables, KeepTheirValuesAcrossArithmeticCallsAndLoops) {
  E2E_REQUIRE_PIPELINE();
  BuiltProject built(kFixtures, "regvars", GetParam());
  ASSERT_EQ(built.Problem(), "");
  E2eProgram& p = built.Program();
  ASSERT_TRUE(p.Run(2000000)) << p.Error();
  // The registers themselves, as the program left them (R10:R11 little-endian).
  const AvrCore& core = *p.Core();
  EXPECT_EQ(core.Reg(8), 22);
  EXPECT_EQ(core.Reg(10) | core.Reg(11) << 8, 1075);
  EXPECT_EQ(core.Reg(4), 15);  // the used unit's, which the program's temporaries must avoid
  EXPECT_EQ(core.Reg(9), 77);  // stored last, by a routine's local register variable
  // The copies the program made of them, and the results of the work around them.
  EXPECT_EQ(p.Int("rA"), 22);
  EXPECT_EQ(p.Int("rW"), 1075);
  EXPECT_EQ(p.Int("rTicks"), 15);
  EXPECT_EQ(p.Int("rLoc"), 32);  // the local register variable of the called routine
  EXPECT_EQ(p.Int("lOut"), 1479376625);
  EXPECT_EQ(p.Int("l2"), -907409241);
  EXPECT_EQ(p.Int("lSum"), -728109189);
}

INSTANTIATE_TEST_SUITE_P(Settings, RegisterVariables, testing::ValuesIn(EveryOptimizerSetting()), SettingName);

}  // namespace
