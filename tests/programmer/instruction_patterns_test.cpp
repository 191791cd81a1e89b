// The emulated chips decode instructions through patterns generated from avrdude's chip
// database: the committed table must be what the script makes of the installed database,
// and an instruction a chip does not know reads as FF.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "ChipTable.h"
#include "programmer_test_support.h"

namespace chipburn {
namespace {

std::string Slurp(FILE* f) {
  std::string s;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), f)) > 0) s.append(buf.data(), n);
  return s;
}

TEST(InstructionPatterns, CommittedTableMatchesTheDatabase) {
  const std::string src = KESTREL_SOURCE_DIR;
  FILE* p = popen(("python3 " + src + "/scripts/gen-chip-patterns.py /etc/avrdude.conf").c_str(), "r");
  ASSERT_NE(p, nullptr);
  const std::string generated = Slurp(p);
  ASSERT_EQ(pclose(p), 0) << "scripts/gen-chip-patterns.py needs python3 and /etc/avrdude.conf (avrdude)";
  std::ifstream f(src + "/programmer/chips/InstructionPatterns.cpp", std::ios::binary);
  std::stringstream committed;
  committed << f.rdbuf();
  EXPECT_EQ(generated, committed.str());
  EXPECT_EQ(ChipPatternCount(), ChipTable().size());
}

TEST(InstructionPatterns, AnUnknownInstructionReadsFf) {
  struct Case {
    const char* chip;
    std::vector<std::uint8_t> instr;
    std::uint8_t want;
  };
  const Case cases[] = {
      {"ATmega8", {0x50, 0x00, 0x00}, 0xE1},    // low fuse
      {"ATmega8", {0x50, 0x08, 0x00}, 0xFF},    // extended fuse: the ATmega8 has none
      {"AT90S1200", {0x50, 0x00, 0x00}, 0xFF},  // its fuses cannot be read serially
      {"ATmega2560", {0x50, 0x08, 0x00}, 0xFF}, // efuse FF
      {"AT90S2323", {0x30, 0x00, 0x02}, 0x02},  // its own signature on a sibling's patterns
      {"ATmega323", {0x30, 0x00, 0x02}, 0x01},
  };
  for (const Case& c : cases) {
    EmuBench b(c.chip);
    ASSERT_TRUE(b.OpenAndEnable()) << c.chip;
    ASSERT_TRUE(SpiTransfer(b.core, c.instr, 3, 1, 1, 3, 0));
    EXPECT_EQ(b.core.queue.prog.SpiResult[0], c.want) << c.chip;
  }
}

}  // namespace
}  // namespace chipburn
