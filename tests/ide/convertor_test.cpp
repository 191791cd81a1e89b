#include <gtest/gtest.h>

#include "Convertor.h"

using namespace convertor;

namespace {
// The boxes as the window starts them, then the source typed and converted.
struct Boxes {
  std::array<std::string, BoxCount> t;
  Boxes() { t.fill("0"); }
  Boxes& Type(Box box, const std::string& text) {
    t[box] = text;
    const Update u = Convert(box, t);
    for (int i = 0; i < BoxCount; ++i)
      if (u.text[i]) t[i] = *u.text[i];
    return *this;
  }
  std::string operator[](Box b) const { return Trim(t[b]); }
};
}  // namespace

TEST(Convertor, DecimalShowsIntegerTextsAndEmptiesWords) {
  Boxes b;
  b.Type(Decimal, "65");
  EXPECT_EQ(b[Hexadecimal], "41");
  EXPECT_EQ(b[Binary], "0100 0001");
  EXPECT_EQ(b[Character], "A");
  EXPECT_EQ(b[Radix115], "0000 0000 0000 0000");
  EXPECT_EQ(b[FloatIeee], "");
  EXPECT_EQ(b[FloatMicrochip], "");
  b.Type(Decimal, "0065");  // leading zeros go as one types
  EXPECT_EQ(b[Decimal], "65");
  b.Type(Decimal, "16706");
  EXPECT_EQ(b[Hexadecimal], "4142");
  EXPECT_EQ(b[Character], "AB");
  EXPECT_EQ(b[Binary], "0100 0001 0100 0010");
}

TEST(Convertor, FloatSourceGivesQ15AndBothWords) {
  Boxes b;
  b.Type(Float, "0.5");
  EXPECT_EQ(b[Decimal], "0");
  EXPECT_EQ(b[Radix115], "0100 0000 0000 0000");
  EXPECT_EQ(b[FloatIeee], "3F00 0000");
  EXPECT_EQ(b[FloatMicrochip], "7E00 0000");
  EXPECT_EQ(b[Float], "0.5");
}

TEST(Convertor, NegativeFloatShowsUnsignedTextsNotThePreviousNumber) {
  Boxes b;
  b.Type(Decimal, "65").Type(Float, "-1");
  EXPECT_EQ(b[Radix115], "1000 0000 0000 0000");
  EXPECT_EQ(b[FloatMicrochip], "7F80 0000");
  EXPECT_EQ(b[FloatIeee], "BF80 0000");
  EXPECT_EQ(b[Decimal], "-1");
  EXPECT_EQ(b[Hexadecimal], "FFFFFFFF");
  EXPECT_EQ(b[Binary], "1111 1111 1111 1111 1111 1111 1111 1111");
  b.Type(Hexadecimal, "80000000");
  EXPECT_EQ(b[Decimal], "-2147483648");
  EXPECT_EQ(b[Binary], "1000 0000 0000 0000 0000 0000 0000 0000");
}

TEST(Convertor, FloatOutsideIntegerRangeIsAReadErrorButKeepsItsWords) {
  Boxes b;
  b.Type(Decimal, "65").Type(Float, "1E20");
  EXPECT_EQ(b[Decimal], "0");
  EXPECT_EQ(b[Hexadecimal], "00");
  EXPECT_EQ(b[FloatIeee], "60AD 78EC");
  EXPECT_EQ(b[FloatMicrochip], "C12D 78EC");
  for (const char* bad : {"1e999", "", "1-2", "."}) {
    b.Type(Float, bad);
    EXPECT_EQ(b[Decimal], "0") << bad;
    EXPECT_EQ(b[FloatIeee], "") << bad;
    EXPECT_EQ(b[FloatMicrochip], "") << bad;
  }
}

TEST(Convertor, MicrochipAndRadixSources) {
  Boxes b;
  b.Type(FloatMicrochip, "7F00 0000");
  EXPECT_EQ(b[Float], "1");
  EXPECT_EQ(b[FloatIeee], "3F80 0000");
  EXPECT_EQ(b[FloatMicrochip], "7F00 0000");
  b.Type(Radix115, "1000 0000 0000 0000");
  EXPECT_EQ(b[Float], "-1");
  EXPECT_EQ(b[FloatIeee], "BF80 0000");
  EXPECT_EQ(b[FloatMicrochip], "7F80 0000");
  b.Type(Radix115, "0110 0000 0000 0000");
  EXPECT_EQ(b[Float], "0.75");
}

TEST(Convertor, DecimalOutOfRangeReadsAsZero) {
  Boxes b;
  b.Type(Decimal, "65").Type(Decimal, "4294967295");
  EXPECT_EQ(b[Decimal], "0");
  EXPECT_EQ(b[Character], "0");
  EXPECT_EQ(b[Hexadecimal], "00");
  EXPECT_EQ(b[Binary], "0000 0000");
}

TEST(Convertor, DisplayBoxesConvertNothing) {
  Boxes b;
  b.Type(Decimal, "65");
  const auto before = b.t;
  b.t[Character] = "Z";
  const Update u = Convert(Character, b.t);
  for (const auto& t : u.text) EXPECT_FALSE(t.has_value());
  EXPECT_FALSE(Converts(Character));
  EXPECT_FALSE(Converts(FloatIeee));
  EXPECT_TRUE(Converts(Radix115));
}

TEST(Convertor, FloatToQ15) {
  EXPECT_EQ(FloatToQ15(0), 0);
  EXPECT_EQ(FloatToQ15(1), 32767);
  EXPECT_EQ(FloatToQ15(1.5), 49152);
  EXPECT_EQ(FloatToQ15(-1), 0x8000);
  EXPECT_EQ(FloatToQ15(-0.5), 0xC000);
  // Ties go to the even neighbour: 0.5/32768 and 1.5/32768, 2.5/32768.
  EXPECT_EQ(FloatToQ15(0.5 / 32768), 0);
  EXPECT_EQ(FloatToQ15(1.5 / 32768), 2);
  EXPECT_EQ(FloatToQ15(2.5 / 32768), 2);
  EXPECT_FALSE(FloatToQ15(1e300).has_value());
}

TEST(Convertor, MicrochipLayoutEdges) {
  EXPECT_EQ(FloatToMicrochipBytes(0), (std::array<uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_FALSE(FloatToMicrochipBytes(1e-40).has_value());
  EXPECT_FALSE(FloatToMicrochipBytes(1e39).has_value());
  // Above the largest single: halved, exponent byte 255; and back again.
  const auto big = FloatToMicrochipBytes(6e38);
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ((*big)[0], 255);
  const uint32_t w = uint32_t((*big)[0]) << 24 | uint32_t((*big)[1]) << 16 | uint32_t((*big)[2]) << 8 | (*big)[3];
  EXPECT_NEAR(MicrochipToFloat(w) / 6e38, 1.0, 1e-7);
  EXPECT_EQ(MicrochipToFloat(0xFF000000u), 2.0 * MicrochipToFloat(0xFE000000u));
}

TEST(Convertor, GeneralFloatTexts) {
  EXPECT_EQ(FloatToGeneral15(0.5), "0.5");
  EXPECT_EQ(FloatToGeneral15(1e20), "1E20");
  EXPECT_EQ(FloatToGeneral15(-1.25e-7), "-1.25E-7");
  EXPECT_EQ(FloatToGeneral15(1), "1");
  EXPECT_EQ(FloatToGeneral15(0.1f), "0.100000001490116");
}

TEST(Convertor, KeyFilters) {
  EXPECT_TRUE(KeyAccepted(Decimal, '7'));
  EXPECT_FALSE(KeyAccepted(Decimal, '-'));
  EXPECT_TRUE(KeyAccepted(Decimal, 8));  // control characters pass
  EXPECT_TRUE(KeyAccepted(Hexadecimal, 'f'));
  EXPECT_FALSE(KeyAccepted(Hexadecimal, 'g'));
  EXPECT_FALSE(KeyAccepted(Binary, '2'));
  EXPECT_TRUE(KeyAccepted(Float, 'E'));
  EXPECT_FALSE(KeyAccepted(Float, ','));
  EXPECT_TRUE(KeyAccepted(Character, U'\u00e9'));
}
