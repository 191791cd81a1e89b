// The encoder table checked against binutils: every valid row is assembled by avr-as and
// linked by avr-ld, and the bytes must be the encoder's words, low byte first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RunCommand.h"
#include "TempDir.h"
#include "encoder_cases.h"

namespace {

bool HaveTool(const char* name) { return testsupport::HaveProgram(name); }

TEST(EncodersAgainstAvrAs, SameBytesAsBinutils) {
  if (!HaveTool("avr-as") || !HaveTool("avr-ld") || !HaveTool("avr-objcopy"))
    GTEST_SKIP() << "binutils-avr is not installed";
  const TempDir tmp;
  const std::string& dir = tmp.Path();
  ASSERT_FALSE(dir.empty());
  const auto& rows = encoder_cases::Valid();
  {
    std::ofstream s(dir + "/t.s");
    // Relative branches reach 4 KB backwards; keep every row clear of address 0.
    s << "\t.text\n\t.skip 8192\n";
    for (const auto& c : rows) s << "\t" << c.gas << "\n";
  }
  std::string cmd = "cd '" + dir + "' && avr-as -mmcu=avr6 t.s -o t.o && avr-ld -mavr6 -Ttext=0 t.o -o t.elf" +
                    " && avr-objcopy -O binary -j .text t.elf t.bin";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream bin(dir + "/t.bin", std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(bin)), std::istreambuf_iterator<char>());
  size_t at = 8192;
  auto wordAt = [&bytes](size_t i) { return static_cast<uint32_t>(bytes[i] | (bytes[i + 1] << 8)); };
  encoder_cases::TestLookup lookup;
  for (const auto& c : rows) {
    SCOPED_TRACE(c.gas);
    ASSERT_LE(at + 2, bytes.size());
    EXPECT_EQ(WordText(wordAt(at)), WordText(c.word));
    at += 2;
    if (c.word2 >= 0) {
      ASSERT_LE(at + 2, bytes.size());
      EXPECT_EQ(WordText(wordAt(at)), WordText(static_cast<uint32_t>(c.word2)));
      at += 2;
    }
  }
  EXPECT_EQ(at, bytes.size());
}

}  // namespace
