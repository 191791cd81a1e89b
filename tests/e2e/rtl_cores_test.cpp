// Products on both kinds of core: the integer program built for a chip with MUL and MOVW
// (ATmega16) calls the run-time routines that use them, built for a classic chip (AT90S8535)
// it holds neither instruction; both builds compute the same values in simavr. simavr has
// no classic core, so the AT90S8535 build runs on its ATmega16, whose memory map holds the
// AT90S8535's (the program uses no interrupt, so the shorter vectors do not matter).
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "E2eProgram.h"
#include "IniFile.h"

using namespace e2e;

namespace {

struct CoreBuild {
  TempDir dir;
  BuildOutcome build;
  std::string assembler;  // the ".asm" the build wrote
  E2eProgram program;
};

// Builds the fixture "integers" for `device` and runs it on simavr's `runOn`.
void BuildFor(const std::string& device, const std::string& runOn, CoreBuild& b) {
  namespace fs = std::filesystem;
  const std::string src = std::string(KESTREL_FIXTURES_DIR) + "/e2e/integers";
  fs::copy(src, b.dir.Path(), fs::copy_options::recursive);
  const std::string app = b.dir / "integers.app";
  {
    platform::IniFile ini(app);
    ini.WriteString("DeviceName", "Value", device);
    ini.UpdateFile();
  }
  b.build = BuildProject(Toolchain::Get().Kestrel(), app, true);
  ASSERT_EQ(b.build.ExitCode, 0) << b.build.Output;
  b.assembler = b.dir.Read("integers.asm");
  ASSERT_FALSE(b.assembler.empty());
  platform::IniFile ini(app);
  ini.WriteString("DeviceName", "Value", runOn);
  ini.UpdateFile();
  ASSERT_TRUE(b.program.Load(app)) << b.program.Error();
  ASSERT_TRUE(b.program.Run(400000)) << b.program.Error();
}

bool Holds(const std::string& text, const char* pattern) {
  return std::regex_search(text, std::regex(pattern, std::regex::icase));
}

}  // namespace

TEST(RuntimeLibraryCores, ProductsUseTheMultiplierOnlyWhereTheChipHasIt) {
  E2E_REQUIRE_PIPELINE();
  CoreBuild enhanced, classic;
  ASSERT_NO_FATAL_FAILURE(BuildFor("ATMEGA16", "ATMEGA16", enhanced));
  ASSERT_NO_FATAL_FAILURE(BuildFor("AT90S8535", "ATMEGA16", classic));

  EXPECT_TRUE(Holds(enhanced.assembler, R"(\bmath_mpy(8|16|32)_hw\b)"));
  EXPECT_TRUE(Holds(enhanced.assembler, R"(\tMUL\tR16, R20)")) << "no MUL in the ATmega16 build";
  EXPECT_TRUE(Holds(enhanced.assembler, R"(\tMOVW\t)"));
  EXPECT_FALSE(Holds(classic.assembler, R"(_hw\b)"));
  EXPECT_FALSE(Holds(classic.assembler, R"(\t(MUL|MOVW|MULS|MULSU)\t)")) << "the AT90S8535 has neither";
  EXPECT_TRUE(Holds(classic.assembler, R"(\bmath_mpy32s\b)"));

  // Every global in SRAM comes out the same (the registers, such as SPH, differ by chip);
  // the values themselves are checked by the program tests.
  int compared = 0;
  for (const DebugVariable& v : enhanced.program.Variables()) {
    if (!v.Routine.empty() || v.Address < 0x60) continue;
    ASSERT_NE(classic.program.Global(v.Name), nullptr) << v.Name;
    EXPECT_EQ(classic.program.Bytes(v.Name), enhanced.program.Bytes(v.Name)) << v.Name;
    ++compared;
  }
  EXPECT_GT(compared, 40);
}
