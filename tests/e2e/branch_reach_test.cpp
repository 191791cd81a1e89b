// Relative jumps and calls on chips with 4K words of flash and no JMP or CALL (ATmega8,
// ATtiny85, ATmega48/88): the program counter wraps around, so RJMP and RCALL reach every
// word, and a program above 2K words that fits must build and run. simavr is the oracle of
// where a wrapped branch lands, and kestrel's own simulator must land there too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "E2eProgram.h"
#include "TempDir.h"

using namespace e2e;

namespace {

class BranchReach : public testing::TestWithParam<OptimizerSetting> {};

// A loop whose body is 2100 words long: its RJMP back to the test and the jump out of it
// over the body are more than 2K words away and reach their labels only around the end of
// the flash. Then a call of Bump, behind the loop.
void WriteProgram(const std::filesystem::path& folder, const std::string& device) {
  std::filesystem::create_directories(folder);
  std::ofstream src(folder / "wrap.apas", std::ios::binary);
  src << "program wrap;\nvar\n  hits, i: byte;\n\nprocedure Bump;\nbegin\n  hits := hits + 1;\nend;\n\n"
         "begin\n  hits := 0;\n  i := 0;\n  while i < 2 do\n  begin\n    i := i + 1;\n    asm\n";
  for (int k = 0; k < 2100; ++k) src << "      nop\n";
  src << "    end;\n  end;\n  Bump;\n  hits := hits + 10;\nend.\n";
  std::ofstream app(folder / "wrap.app", std::ios::binary);
  app << "[DeviceName]\nValue=" << device
      << "\n[DeviceClock]\nValue=8\n[MainUnit]\nValue=wrap.apas\n[ProjectFiles]\nCount=1\nValue0=wrap.apas\n"
         "[OtherFiles]\nCount=0\n[SearchPath]\nCount=0\n";
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Settings, BranchReach, testing::ValuesIn(EveryOptimizerSetting()), SettingName);

TEST_P(BranchReach, WrapAroundReachesAllOfA4KWordFlash) {
  E2E_REQUIRE_PIPELINE();
  TempDir dir("kwrap");
  WriteProgram(std::filesystem::path(dir.Path()) / "wrap", "ATMEGA8");
  BuiltProject built(dir.Path(), "wrap", GetParam());
  ASSERT_EQ(built.Problem(), "");
  E2eProgram& p = built.Program();
  // Above 2K words, so some branch needs the way around.
  size_t used = 0;
  for (size_t w = 0; w < p.Flash().size(); ++w)
    if (p.Flash()[w] != 0xFFFF) used = w + 1;
  EXPECT_GT(used, 2048u);
  ASSERT_TRUE(p.Run(100000)) << p.Error();
  EXPECT_EQ(p.Int("i"), 2);
  EXPECT_EQ(p.Int("hits"), 11);
  // kestrel's simulator takes the same ways around the flash.
  EXPECT_EQ(DifferencesFromKestrelSimulator(p, built.Folder() + "/wrap.dbg", 0x60), "");
}
