// The end-to-end programs built with the optimizer's passes left out and with the "Prepare
// Operands" setting off (and both) leave the same values in their globals as the default
// build, which the program checks hold to the values the dialect defines. Each setting must
// really change the code, or the comparison would prove nothing.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "E2eProgram.h"

using namespace e2e;

namespace {

const std::string kFixtures = std::string(KESTREL_FIXTURES_DIR) + "/e2e";

struct Fixture {
  const char* name;
  uint64_t cycles;
  std::set<std::string> timingDependent;  // globals whose values depend on the code's speed
};

void PrintTo(const Fixture& f, std::ostream* os) { *os << f.name; }

// Globals of the program itself: the device's registers lie below the SRAM.
std::vector<DebugVariable> ProgramGlobals(const E2eProgram& p) {
  std::vector<DebugVariable> out;
  for (const DebugVariable& v : p.Variables())
    if (v.Routine.empty() && v.Address >= 0x60) out.push_back(v);
  return out;
}

class OptimizerSettings : public testing::TestWithParam<Fixture> {};

TEST_P(OptimizerSettings, SameResultsWithEverySetting) {
  const Fixture& f = GetParam();
  E2E_REQUIRE_PIPELINE();
  BuiltProject reference(kFixtures, f.name, OptimizerOnAndOff().front());
  ASSERT_EQ(reference.Problem(), "");
  ASSERT_TRUE(reference.Program().Run(f.cycles)) << reference.Program().Error();
  const std::vector<DebugVariable> globals = ProgramGlobals(reference.Program());
  ASSERT_FALSE(globals.empty());

  const std::vector<std::vector<std::string>> settings = {
      {"--no-optimize"}, {"--no-prepare-operands"}, {"--no-optimize", "--no-prepare-operands"}};
  for (const auto& options : settings) {
    std::string label;
    for (const std::string& o : options) label += o + " ";
    SCOPED_TRACE(label);
    BuiltProject built(kFixtures, f.name, options);
    ASSERT_EQ(built.Problem(), "");
    E2eProgram& p = built.Program();
    EXPECT_NE(p.Flash(), reference.Program().Flash()) << "the setting left the code as it was";
    ASSERT_TRUE(p.Run(f.cycles)) << p.Error();
    for (const DebugVariable& v : globals) {
      if (f.timingDependent.count(v.Name)) continue;
      ASSERT_NE(p.Global(v.Name), nullptr) << v.Name;
      EXPECT_EQ(p.Bytes(v.Name), reference.Program().Bytes(v.Name)) << v.Name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, OptimizerSettings,
                         testing::Values(Fixture{"integers", 400000, {}}, Fixture{"reals", 400000, {}},
                                         Fixture{"control", 400000, {}}, Fixture{"data", 400000, {}},
                                         Fixture{"calls", 1000000, {}},
                                         Fixture{"interrupts", 400000, {"loops", "seen", "ticks"}}),
                         [](const testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

}  // namespace
