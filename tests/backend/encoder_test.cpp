// Every instruction encoder on a table of operand texts, against the opcode words of the AVR
// instruction set; the same table is assembled by avr-as in encoder_avras_test.cpp.
#include "encoder_cases.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "unAVREncoders.h"
#include "AvrInstructionTable.h"

namespace {

using encoder_cases::TestLookup;

TEST(Encoders, TableMatchesOpcodeWords) {
  TestLookup lookup;
  for (const auto& c : encoder_cases::Valid()) {
    SCOPED_TRACE(testing::Message() << "#" << c.number << " " << c.op0 << ", " << c.op1);
    EncoderOutput out;
    ASSERT_EQ(EncodeInstruction(c.number, {c.op0, c.op1, c.address}, lookup, out), EncodeOk);
    EXPECT_EQ(out.Word, WordText(c.word));
    EXPECT_EQ(out.Word2, c.word2 < 0 ? std::string() : WordText(static_cast<uint32_t>(c.word2)));
    EXPECT_EQ(EncodedWordCount(c.number), c.word2 < 0 ? 1 : 2);
  }
}

// The instruction table against the independent rows: every word avr-as gives for an
// instruction fits the base word and mask of an instruction of the same form (the pointer
// forms of LD and ST are variants of their own), and the mnemonic of a named instruction and
// the word count are the ones avr-as knows.
TEST(Encoders, InstructionTableFitsEveryOpcodeWord) {
  for (const auto& c : encoder_cases::Valid()) {
    SCOPED_TRACE(testing::Message() << "#" << c.number << " " << c.gas);
    const AvrInstructionInfo& row = AvrInstructionOf(c.number);
    std::string mnemonic = c.gas.substr(0, c.gas.find_first_of(" \t"));
    for (char& ch : mnemonic) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (!row.Mnemonic.empty()) {
      EXPECT_EQ(row.Mnemonic, mnemonic);
    }
    EXPECT_EQ(row.Words, c.word2 < 0 ? 1 : 2);
    bool fits = false;
    for (int n = kFirstAvrInstruction; n <= kLastAvrInstruction; ++n) {
      const AvrInstructionInfo& form = AvrInstructionOf(n);
      fits = fits || (form.Form == row.Form && (c.word & form.Mask) == form.Base);
    }
    EXPECT_TRUE(fits) << std::hex << c.word;
  }
}

TEST(Encoders, TableCoversAllInstructionNumbers) {
  std::set<int> seen;
  for (const auto& c : encoder_cases::Valid()) seen.insert(c.number);
  for (int n = 1; n <= 136; ++n) EXPECT_TRUE(seen.count(n)) << "instruction " << n << " has no case";
}

TEST(Encoders, ErrorCodes) {
  TestLookup lookup;
  for (const auto& c : encoder_cases::Failing()) {
    SCOPED_TRACE(testing::Message() << "#" << c.number << " " << c.op0 << ", " << c.op1);
    EncoderOutput out;
    out.Word = "keep";
    EXPECT_EQ(EncodeInstruction(c.number, {c.op0, c.op1, c.address}, lookup, out), c.result);
    EXPECT_EQ(out.Word, "keep") << "a failing encoder writes nothing";
  }
}

TEST(Encoders, FrameConstantIsHandedBack) {
  TestLookup lookup;
  EncoderOutput out;
  ASSERT_EQ(EncodeInstruction(3, {"R28", "#Push_main_sub1", 0}, lookup, out), EncodeOk);
  EXPECT_EQ(out.Word, "9626");
  ASSERT_TRUE(out.ResolvedOp1.has_value());
  EXPECT_EQ(*out.ResolvedOp1, "6");
  ASSERT_EQ(EncodeInstruction(8, {"R28", "$10", 0}, lookup, out), EncodeOk);
  EXPECT_EQ(*out.ResolvedOp1, "16");
  // Other encoders leave the operand alone.
  ASSERT_EQ(EncodeInstruction(1, {"R16", "R17", 0}, lookup, out), EncodeOk);
  EXPECT_FALSE(out.ResolvedOp1.has_value());
}

TEST(Encoders, RegisterTexts) {
  struct Case {
    const char* text;
    int rc;
    int n;
  };
  const Case cases[] = {
      {"r0", 0, 0},    {"R31", 0, 31},  {"r24+1", 0, 25}, {"R28+3", 0, 31}, {"r30+2", 2, 0},
      {"r32", 2, 0},   {"r-1", 2, 0},   {"x", 1, 0},      {"", 1, 0},       {"16", 1, 0},
      {"rx", RegisterUnreadable, 0},    {"r", RegisterUnreadable, 0},      {"r16 x", RegisterUnreadable, 0},
      {"r24+", RegisterUnreadable, 0},  {" r5 ", 0, 5},
  };
  for (const auto& c : cases) {
    int n = -7;
    EXPECT_EQ(ParseRegister(c.text, n), c.rc) << c.text;
    if (c.rc == 0) {
      EXPECT_EQ(n, c.n) << c.text;
    }
  }
  int d = 0, r = 0;
  EXPECT_EQ(ParseRegisterPair("r1", "x", d, r), 1);
  EXPECT_EQ(ParseRegisterPair("r40", "x", d, r), 1) << "both must begin with r before any is read";
  EXPECT_EQ(ParseRegisterPair("r40", "r1", d, r), 2);
  EXPECT_EQ(ParseRegisterPair("r1", "r40", d, r), 2);
}

TEST(Encoders, IntegerTexts) {
  struct Case {
    const char* text;
    std::optional<int64_t> v;
  };
  const Case cases[] = {
      {"0", 0},         {"255", 255},   {"$FF", 255},     {"0x1f", 31},   {"0X1F", 31},
      {"-64", -64},     {"+7", 7},      {"  12", 12},     {"12 ", 12},
      {"", std::nullopt},  {"$", std::nullopt},  {"0x", std::nullopt},  {"1a", std::nullopt},
      {"--1", std::nullopt}, {"4294967295", 4294967295LL}, {"4294967296", std::nullopt},
      {"99999999999999999999999", std::nullopt}, {"-$10", -16},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadOperandInteger(c.text), c.v) << "'" << c.text << "'";
}

}  // namespace
