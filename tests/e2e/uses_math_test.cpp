// A program whose uses clause names the run-time unit that the device unit brings in
// already: `kestrel --build-all` compiles that unit once and the program computes in simavr
// what the dialect defines, with the optimizer on and off.
#include <gtest/gtest.h>

#include <string>

#include "E2eProgram.h"

using namespace e2e;

namespace {

class UsesMath : public testing::TestWithParam<OptimizerSetting> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Optimizer, UsesMath, testing::ValuesIn(OptimizerOnAndOff()), SettingName);

TEST_P(UsesMath, BuildsAllAndComputesThroughTheRunTimeUnit) {
  E2E_REQUIRE_PIPELINE();
  BuiltProject project(std::string(KESTREL_FIXTURES_DIR) + "/e2e", "usesmath", GetParam());
  ASSERT_EQ(project.Problem(), "") << project.Build().Output;
  EXPECT_EQ(project.Build().Output.find("already declared"), std::string::npos) << project.Build().Output;
  E2eProgram& p = project.Program();
  ASSERT_TRUE(p.Run(200000)) << p.Error();
  EXPECT_EQ(p.Int("bMul"), (200 * 13) & 0xFF);
  EXPECT_EQ(p.Int("bDiv"), 15);
  EXPECT_EQ(p.Int("bMod"), 5);
  EXPECT_EQ(p.Int("iMul"), -7000);
  EXPECT_EQ(p.Int("iDiv"), -142);
  EXPECT_FLOAT_EQ(p.Real("rMul"), -3.375f);
}
