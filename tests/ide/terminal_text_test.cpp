// The serial terminal's texts: received bytes per format, the data of a Send, typed text.
#include <gtest/gtest.h>

#include "TerminalText.h"

TEST(TerminalText, ReceivedBytesInEachFormat) {
  // The length is given because the data holds a zero byte, at which a plain C string would end.
  const std::string bytes("\x0D\x41\x00\xFF", 4);
  EXPECT_EQ(ReceivedText(bytes, rfAscii), bytes);
  EXPECT_EQ(ReceivedText(bytes, rfHex), "0x0D 0x41 0x00 0xFF ");
  EXPECT_EQ(ReceivedText(bytes, rfDec), "13 65 0 255 ");
}

TEST(TerminalText, SendDataAsTextOrNumber) {
  // A number is cut to its low byte: 321 - 256 = 65 and -191 + 256 = 65, both "A". An empty text
  // is an error as a number but fine as text, where only the line ending is sent.
  struct Case {
    const char* text;
    bool number, cr, lf;
    std::string data;
    const char* error;
  } cases[] = {
      {"65", true, false, false, "A", ""},
      {"321", true, false, false, "A", ""},
      {"$41", true, true, false, "A\r", ""},
      {"-191", true, false, false, "A", ""},
      {"abc", true, false, false, "", "'abc' is not a valid integer."},
      {"", true, false, false, "", "'' is not a valid integer."},
      {"hi", false, true, true, "hi\r\n", ""},
      {"", false, false, true, "\n", ""},
  };
  for (const Case& c : cases) {
    std::string data, error;
    const bool ok = SendData(c.text, c.number, c.cr, c.lf, data, error);
    // A row with an empty error text is one that must succeed.
    EXPECT_EQ(ok, *c.error == 0) << c.text;
    if (ok) {
      EXPECT_EQ(data, c.data) << c.text;
    }
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(TerminalText, TypedTextIsWhatAnEditAdded) {
  EXPECT_EQ(TypedText("", "a"), "a");
  EXPECT_EQ(TypedText("ab", "abc"), "c");
  // The start "a" and the end "c" are common to both texts, which leaves "b".
  EXPECT_EQ(TypedText("ac", "abc"), "b");
  EXPECT_EQ(TypedText("ab", "aXYZb"), "XYZ");
  // Start and end must not claim the same character twice: two are old, so exactly one "a" is new.
  EXPECT_EQ(TypedText("aa", "aaa"), "a");
  EXPECT_EQ(TypedText("abc", "ab"), "");
  // A replacement of equal length counts as nothing typed, like a deletion.
  EXPECT_EQ(TypedText("abc", "abd"), "");
  EXPECT_EQ(TypedText("", ""), "");
}
