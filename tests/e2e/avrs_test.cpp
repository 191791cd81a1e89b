// The AVR Studio source (".avrs") assembled by a stand-alone Atmel-syntax assembler (avra)
// gives, word for word, the program of the ".hex": labels after an address gap stand after
// their ".org", the registers and variables the code names are defined at their addresses,
// and the compiler's own operand forms are written as the assembler reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "E2eProgram.h"
#include "RunCommand.h"

using namespace e2e;

namespace {

const std::string kFixtures = std::string(KESTREL_FIXTURES_DIR) + "/e2e";

class AvrStudioSource : public testing::TestWithParam<OptimizerSetting> {};

std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Assembles the project's ".avrs" with avra and compares its words with the ".hex".
void ExpectAssemblesToTheHex(BuiltProject& built, const std::string& name) {
  ASSERT_EQ(built.Problem(), "");
  const std::string base = built.Folder() + "/" + name;
  std::string output;
  const int rc = testsupport::RunCommand("cd '" + built.Folder() + "' && avra -o avra.hex -e avra.eep -l avra.lst '" +
                                             name + ".avrs' 2>&1",
                                         output);
  ASSERT_EQ(rc, 0) << output << "\n" << ReadText(base + ".avrs");
  EXPECT_EQ(output.find("Error"), std::string::npos) << output;
  std::vector<uint16_t> ours, theirs;
  std::string error;
  ASSERT_TRUE(ReadIntelHex(base + ".hex", ours, error)) << error;
  ASSERT_TRUE(ReadIntelHex(built.Folder() + "/avra.hex", theirs, error)) << error;
  const std::size_t size = std::max(ours.size(), theirs.size());
  ours.resize(size, 0xFFFF);
  theirs.resize(size, 0xFFFF);
  int shown = 0;
  for (std::size_t w = 0; w < size && shown < 8; ++w)
    if (ours[w] != theirs[w]) {
      ADD_FAILURE() << name << ": word " << w << " is " << std::hex << ours[w] << " in the .hex, " << theirs[w]
                    << " from the .avrs";
      ++shown;
    }
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Settings, AvrStudioSource, testing::ValuesIn(EveryOptimizerSetting()), SettingName);

// Programs with interrupt vectors (JMP vectors with gaps), device registers through IN and
// OUT, globals through LDS and STS, frames, calls into the run-time library, constants in
// program memory, the shared text buffer of the compiler ("?" names) and a register written
// in hexadecimal in inline assembler.
TEST_P(AvrStudioSource, AssemblesToTheWordsOfTheHex) {
  E2E_REQUIRE_PIPELINE();
  if (!testsupport::HaveProgram("avra")) GTEST_SKIP() << "avra is not installed";
  for (const char* fixture : {"interrupts", "calls", "data", "reals", "isr_registers", "twoliterals", "tinyisr"}) {
    SCOPED_TRACE(fixture);
    BuiltProject built(kFixtures, fixture, GetParam());
    ExpectAssemblesToTheHex(built, fixture);
  }
}

// The first routine's label after the vector table stands after the ".org" that moves past
// the table, so that the vectors' JMPs go where the listing says.
TEST_P(AvrStudioSource, LabelsFollowTheirOrg) {
  E2E_REQUIRE_PIPELINE();
  BuiltProject built(kFixtures, "interrupts", GetParam());
  ASSERT_EQ(built.Problem(), "");
  const std::string avrs = ReadText(built.Folder() + "/interrupts.avrs");
  const std::size_t org = avrs.find(".org\t$002A\r\n");
  ASSERT_NE(org, std::string::npos) << avrs;
  const std::size_t next = org + 12, end = avrs.find("\r\n", next);
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(avrs.substr(next, end - next), "interrupts_timeroverflow:") << avrs.substr(org, 80);
}
