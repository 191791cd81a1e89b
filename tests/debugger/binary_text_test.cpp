/*
 * Checks the conversions between integers and binary text, in both directions, including grouping,
 * width and refused input.
 */
#include <gtest/gtest.h>

#include "unBinaryText.h"

// digits is a least width, not a limit. Groups are formed from the left, so the nine digits of
// 0x1FF end in a lone 1. A non-zero value ends with a blank after a full group, zero does not, and
// -1 prints all 64 bits.
TEST(BinaryText, GroupedBinaryTexts) {
  struct Case {
    int64_t value, digits;
    const char* text;
  } cases[] = {
      {0, 32, "0000 0000 0000 0000 0000 0000 0000 0000"},
      {0, 16, "0000 0000 0000 0000"},
      {0, 8, "0000 0000"},
      {0, 4, ""},
      {65, 8, "0100 0001 "},
      {0x1FF, 8, "1111 1111 1"},
      {0x1234, 32, "0000 0000 0000 0000 0001 0010 0011 0100 "},
      {5, 0, "101"},
      {-1, 8, "1111 1111 1111 1111 1111 1111 1111 1111 1111 1111 1111 1111 1111 1111 1111 1111 "},
  };
  for (const Case& c : cases) EXPECT_EQ(IntToGroupedBin(c.value, c.digits), c.text) << c.value << "/" << c.digits;
}

TEST(BinaryText, ReadsBinaryDigitsAndRejectsOthers) {
  EXPECT_EQ(BinToInt64(""), 0);
  EXPECT_EQ(BinToInt64("1"), 1);
  EXPECT_EQ(BinToInt64("01000001"), 65);
  // Leading zeros do not count towards the size limit.
  EXPECT_EQ(BinToInt64(std::string(40, '0') + "1"), 1);
  EXPECT_EQ(BinToInt64("1" + std::string(62, '0')), int64_t{1} << 62);
  try {
    BinToInt64("0100 0001");
    FAIL() << "a blank must be refused";
  } catch (const EInvalidBinaryNumber& e) {
    EXPECT_STREQ(e.what(), "Not a valid binary number: 0b0100 0001");
  }
  EXPECT_THROW(BinToInt64("102"), EInvalidBinaryNumber);
  // Bit 63 cannot be represented: a failure of another kind.
  try {
    BinToInt64("1" + std::string(63, '0'));
    FAIL();
  } catch (const EInvalidBinaryNumber&) {
    FAIL() << "not an invalid-digit error";
  } catch (const std::exception&) {
  }
}
