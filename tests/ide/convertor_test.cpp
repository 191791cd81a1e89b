/*
 * Drives the converter functions directly, with no window. A Boxes object plays the window's part:
 * it holds one text for each box, stores what is typed into one of them, and writes the texts that
 * Convert answers back into the boxes, so a series of typed sources carries state from step to
 * step. One table test checks whole sequences that way. The other tests call the number, layout,
 * text and key functions on their own, largely at the ends of their ranges.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Convertor.h"

using namespace convertor;

namespace {
// The boxes as the window starts them, then the source typed and converted.
struct Boxes {
  // Indexed by Box, so the enumerators must run from 0 to BoxCount - 1.
  std::array<std::string, BoxCount> t;
  Boxes() { t.fill("0"); }
  // Keeps what earlier calls left: a box for which the update holds no text stays as it was, while
  // an empty text in the update does clear its box.
  Boxes& Type(Box box, const std::string& text) {
    t[box] = text;
    // Convert reads the source from the array, so the typed text must be stored first.
    const Update u = Convert(box, t);
    for (int i = 0; i < BoxCount; ++i)
      if (u.text[i]) t[i] = *u.text[i];
    return *this;
  }
  // Trimmed, so the tables below say nothing about blanks around a text.
  std::string operator[](Box b) const { return Trim(t[b]); }
};
}  // namespace

// Each case types its sources in order into a fresh window, then reads the boxes.
TEST(Convertor, SourcesShowTheOtherBoxes) {
  using Texts = std::vector<std::pair<Box, std::string>>;
  struct Case {
    const char* name;
    Texts typed;
    Texts shows;
  };
  // Fills the number and word boxes before a bad float is typed, so the rows built on it show that
  // old words are cleared and not just absent.
  const Texts floatRead = {{Decimal, "65"}, {Float, "1E20"}};
  // Takes the first list by value and appends to that copy, so floatRead can start several rows.
  auto after = [](Texts first, const Texts& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
  };
  // The expected words can be checked by hand. The Microchip layout holds the whole exponent in
  // its top byte and the sign in the bit after it: -1 is BF80 0000 in IEEE form and 7F80 0000
  // here. Likewise 60AD 78EC has exponent C1 and fraction 2D78EC, which gives C12D 78EC. Q15 is
  // the value times 32768: 0.5 becomes 16384, or 0100 0000 0000 0000.
  const Case cases[] = {
      {"decimal gives integer texts and empties the words",
       {{Decimal, "65"}},
       {{Hexadecimal, "41"}, {Binary, "0100 0001"}, {Character, "A"}, {Radix115, "0000 0000 0000 0000"},
        {FloatIeee, ""}, {FloatMicrochip, ""}}},
      {"leading zeros go as one types", {{Decimal, "65"}, {Decimal, "0065"}}, {{Decimal, "65"}}},
      {"two characters",
       {{Decimal, "16706"}},
       {{Hexadecimal, "4142"}, {Character, "AB"}, {Binary, "0100 0001 0100 0010"}}},
      {"float gives Q15 and both words",
       {{Float, "0.5"}},
       {{Decimal, "0"}, {Radix115, "0100 0000 0000 0000"}, {FloatIeee, "3F00 0000"}, {FloatMicrochip, "7E00 0000"},
        {Float, "0.5"}}},
      {"a negative float shows unsigned texts, not the previous number",
       {{Decimal, "65"}, {Float, "-1"}},
       {{Radix115, "1000 0000 0000 0000"}, {FloatMicrochip, "7F80 0000"}, {FloatIeee, "BF80 0000"}, {Decimal, "-1"},
        {Hexadecimal, "FFFFFFFF"}, {Binary, "1111 1111 1111 1111 1111 1111 1111 1111"}}},
      {"bit 31 from hexadecimal",
       {{Decimal, "65"}, {Float, "-1"}, {Hexadecimal, "80000000"}},
       {{Decimal, "-2147483648"}, {Binary, "1000 0000 0000 0000 0000 0000 0000 0000"}}},
      {"a float outside the integer range is a read error but keeps its words",
       floatRead,
       {{Decimal, "0"}, {Hexadecimal, "00"}, {FloatIeee, "60AD 78EC"}, {FloatMicrochip, "C12D 78EC"}}},
      {"float 1e999", after(floatRead, {{Float, "1e999"}}), {{Decimal, "0"}, {FloatIeee, ""}, {FloatMicrochip, ""}}},
      {"float empty", after(floatRead, {{Float, ""}}), {{Decimal, "0"}, {FloatIeee, ""}, {FloatMicrochip, ""}}},
      {"float 1-2", after(floatRead, {{Float, "1-2"}}), {{Decimal, "0"}, {FloatIeee, ""}, {FloatMicrochip, ""}}},
      {"float .", after(floatRead, {{Float, "."}}), {{Decimal, "0"}, {FloatIeee, ""}, {FloatMicrochip, ""}}},
      {"microchip source",
       {{FloatMicrochip, "7F00 0000"}},
       {{Float, "1"}, {FloatIeee, "3F80 0000"}, {FloatMicrochip, "7F00 0000"}}},
      {"radix source -1",
       {{FloatMicrochip, "7F00 0000"}, {Radix115, "1000 0000 0000 0000"}},
       {{Float, "-1"}, {FloatIeee, "BF80 0000"}, {FloatMicrochip, "7F80 0000"}}},
      {"radix source 0.75", {{Radix115, "0110 0000 0000 0000"}}, {{Float, "0.75"}}},
      {"a decimal out of range reads as zero",
       {{Decimal, "65"}, {Decimal, "4294967295"}},
       {{Decimal, "0"}, {Character, "0"}, {Hexadecimal, "00"}, {Binary, "0000 0000"}}},
  };
  for (const Case& c : cases) {
    Boxes b;
    // The boxes are read only after the last source, so a row states the end result and not the
    // steps between.
    for (const auto& [box, text] : c.typed) b.Type(box, text);
    for (const auto& [box, text] : c.shows) EXPECT_EQ(b[box], text) << c.name << ", box " << box;
  }
}

TEST(Convertor, DisplayBoxesConvertNothing) {
  Boxes b;
  b.Type(Decimal, "65");
  const auto before = b.t;
  b.t[Character] = "Z";
  const Update u = Convert(Character, b.t);
  // No text at all, not even an empty one, which would clear a box.
  for (const auto& t : u.text) EXPECT_FALSE(t.has_value());
  EXPECT_FALSE(Converts(Character));
  EXPECT_FALSE(Converts(FloatIeee));
  EXPECT_TRUE(Converts(Radix115));
}

// Negative values come back as the unsigned 16-bit word: -0.5 is -16384, so 49152 or 0xC000, the
// same word that 1.5 gives. Just 1, whose 32768 would read as -1, is lowered to 32767.
TEST(Convertor, FloatToQ15) {
  // Ties go to the even neighbour: 0.5/32768 and 1.5/32768, 2.5/32768.
  const std::pair<double, int> cases[] = {{0, 0},          {1, 32767},         {1.5, 49152},        {-1, 0x8000},
                                          {-0.5, 0xC000},  {0.5 / 32768, 0},   {1.5 / 32768, 2},    {2.5 / 32768, 2}};
  for (const auto& [value, q15] : cases) EXPECT_EQ(FloatToQ15(value), q15) << value;
  EXPECT_FALSE(FloatToQ15(1e300).has_value());
}

TEST(Convertor, MicrochipLayoutEdges) {
  EXPECT_EQ(FloatToMicrochipBytes(0), (std::array<uint8_t, 4>{0, 0, 0, 0}));
  // 1e-40 is below the smallest normal single, and 1e39 is too large even after halving.
  EXPECT_FALSE(FloatToMicrochipBytes(1e-40).has_value());
  EXPECT_FALSE(FloatToMicrochipBytes(1e39).has_value());
  // Above the largest single: halved, exponent byte 255; and back again.
  const auto big = FloatToMicrochipBytes(6e38);
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ((*big)[0], 255);
  // The bytes come highest first, so byte 0, the exponent, goes to the top of the word.
  const uint32_t w = uint32_t((*big)[0]) << 24 | uint32_t((*big)[1]) << 16 | uint32_t((*big)[2]) << 8 | (*big)[3];
  // Compared as a ratio, since rounding to a 24-bit significand costs up to about 6e-8 of the
  // value.
  EXPECT_NEAR(MicrochipToFloat(w) / 6e38, 1.0, 1e-7);
  // One step of the exponent byte doubles the value, also on the last step to 255, which an IEEE
  // single keeps for infinity and NaN.
  EXPECT_EQ(MicrochipToFloat(0xFF000000u), 2.0 * MicrochipToFloat(0xFE000000u));
}

// At most 15 significant digits: 0.1f widened to double shows the error of the single, where a
// shorter text would hide it.
TEST(Convertor, GeneralFloatTexts) {
  const std::pair<double, const char*> cases[] = {
      {0.5, "0.5"}, {1e20, "1E20"}, {-1.25e-7, "-1.25E-7"}, {1, "1"}, {0.1f, "0.100000001490116"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(FloatToGeneral15(value), text);
}

TEST(Convertor, KeyFilters) {
  struct Case {
    Box box;
    char32_t key;
    bool accepted;
  };
  const Case cases[] = {
      {Decimal, '7', true},       {Decimal, '-', false}, {Decimal, 8, true},  // control characters pass
      {Hexadecimal, 'f', true},   {Hexadecimal, 'g', false}, {Binary, '2', false},
      {Float, 'E', true},         {Float, ',', false},   {Character, U'\u00e9', true},
  };
  // The key is cast to a number for the failure message, as it may be a control character.
  for (const Case& c : cases) EXPECT_EQ(KeyAccepted(c.box, c.key), c.accepted) << c.box << " " << uint32_t(c.key);
}
