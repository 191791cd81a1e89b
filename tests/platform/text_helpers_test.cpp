// Message formatting and locale-free number text.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "MessageFormat.h"
#include "NumberText.h"
#include "Paths.h"
#include "TempDir.h"

using namespace platform;

TEST(FormatMessage, ArgumentsAndEdges) {
  // Both arguments are always passed, empty or not, so the rows with fewer "%s" also show that
  // surplus arguments are ignored. Only "%s" and "%%" are special; any other percent sign stays as
  // it is.
  struct Case {
    const char* fmt;
    const char* a1;
    const char* a2;
    const char* want;
  } cases[] = {
      {"Syntax error: Expected '%s' but '%s' found", ";", "end", "Syntax error: Expected ';' but 'end' found"},
      {"Unknown identifier %s", "foo", "", "Unknown identifier foo"},
      {"Linker error: %s %s", "", "", "Linker error:  "},
      {"no arguments", "x", "y", "no arguments"},
      {"%s%s%s", "a", "b", "ab"},            // a third "%s" has no argument
      {"100%% done %s", "x", "", "100% done x"},
      {"%d and %x stay", "a", "", "%d and %x stay"},
      {"trailing %", "a", "", "trailing %"},
      {"%", "a", "", "%"},
      {"", "a", "b", ""},
      {"%s", "%s", "second", "%s"},          // arguments are not formatted again
  };
  for (const Case& c : cases) EXPECT_EQ(FormatMessage(c.fmt, c.a1, c.a2), c.want) << c.fmt;
  // 8-bit text and embedded NULs pass through unchanged.
  EXPECT_EQ(FormatMessage(std::string("\xE4%s\0z", 5), std::string("\0\xFF", 2)), std::string("\xE4\0\xFF\0z", 5));
}

TEST(NumberText, ClockTexts) {
  EXPECT_EQ(FloatToText(8), "8");
  EXPECT_EQ(FloatToText(7.3728), "7.3728");
  EXPECT_EQ(FloatToText(0.5), "0.5");
  EXPECT_EQ(FloatToText(16.0), "16");
  EXPECT_EQ(FloatToText(-1.25), "-1.25");
  // The text must carry enough digits to read back as the identical double, also for 0.1 and 1/3,
  // which have no exact binary form. For -0.0 the comparison treats both zeros as equal.
  for (double v : {8.0, 7.3728, 0.1, 1.0 / 3, 1e-9, 123456789.125, 1e300, -0.0})
    EXPECT_EQ(TextToFloat(FloatToText(v)), v) << FloatToText(v);
}

TEST(NumberText, TextToFloat) {
  struct Case {
    const char* text;
    std::optional<double> want;
  } cases[] = {
      {"8", 8.0},           {"7.3728", 7.3728}, {" 7.3728 ", 7.3728}, {"+2.5", 2.5},  {"-2.5", -2.5},
      {".5", 0.5},          {"5.", 5.0},        {"1e3", 1000.0},      {"1.5E-2", 0.015},
      {"zzz", std::nullopt}, {"", std::nullopt}, {"  ", std::nullopt}, {"7,3728", std::nullopt},
      {"7.3.1", std::nullopt}, {"8MHz", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
      {"0x10", std::nullopt}, {"1e", std::nullopt}, {".", std::nullopt}, {"-", std::nullopt},
      {"+-1", std::nullopt}, {"1e999", std::nullopt},
  };
  // Outer blanks are dropped, then the whole rest must be a decimal number: "8MHz" is not read as
  // 8. The words inf and nan and hexadecimal, which strtod would take, are refused, and 1e999
  // overflows to no value instead of infinity.
  for (const Case& c : cases) EXPECT_EQ(TextToFloat(c.text), c.want) << '"' << c.text << '"';
}

TEST(NumberText, Integers) {
  struct Case {
    const char* text;
    std::optional<int64_t> want;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {" -17 ", -17},
      {"+5", 5},
      {"$FF", 255},
      {"$ff", 255},
      {"0x1A", 26},
      {"-$10", -16},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"$FFFFFFFFFFFFFFFF", -1},
      {"$10000000000000000", std::nullopt},
      {"", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"12a", std::nullopt},
      {"1.0", std::nullopt},
      {"--1", std::nullopt},
      {"-+1", std::nullopt},
      {"zzz", std::nullopt},
  };
  // Decimal text must fit int64_t, so one past the maximum gives no value. Hexadecimal text may
  // fill all 64 bits and is taken as a bit pattern, which makes sixteen F digits -1; a seventeenth
  // digit is too many.
  for (const Case& c : cases) EXPECT_EQ(TextToInt(c.text), c.want) << '"' << c.text << '"';
  // The smallest value has no positive counterpart in int64_t, so simply negating it before
  // printing would overflow.
  EXPECT_EQ(IntToText(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(IntToText(-3), "-3");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  // The second argument is a minimum width: 255 at width 4 is padded to "00FF", but a longer
  // number is never cut.
  EXPECT_EQ(IntToHex(0xABCDE, 2), "ABCDE");
  EXPECT_EQ(IntToHex(0, 0), "0");
  EXPECT_EQ(IntToHex(~uint64_t(0), 1), "FFFFFFFFFFFFFFFF");
}

// The process locale must not change how numbers read and write. Uses an installed
// comma-decimal locale, else compiles a small one (decimal comma only) into a temporary
// folder with localedef; skips when neither is possible.
TEST(NumberText, IgnoresCommaDecimalLocale) {
  // A null name only asks for the current locale. The answer is copied because later setlocale
  // calls may overwrite the buffer it points to.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  ScopedEnv locPath("LOCPATH", std::getenv("LOCPATH") ? std::getenv("LOCPATH") : "");
  TempDir tmp;
  bool active = false;
  // For a locale that is not installed setlocale returns null and changes nothing, so the loop can
  // simply try the next name.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name)) {
      active = true;
      break;
    }
  if (!active) {
    // U+002C is the comma and U+002E the full stop, which here groups the thousands.
    tmp.Write("comma.src",
              "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
              "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3;3\nEND LC_NUMERIC\n");
    const std::string cmd = "localedef -c -i '" + (tmp / "comma.src") + "' -f UTF-8 '" + (tmp / "xx_COMMA.UTF-8") +
                            "' >/dev/null 2>&1";
    // The exit status is not relied on, since localedef can report warnings and still write its
    // output; the folder it should have made decides. LOCPATH must then be set before setlocale,
    // which searches there.
    if (std::system(cmd.c_str()) != -1 && std::filesystem::is_directory(tmp / "xx_COMMA.UTF-8")) {
      ::setenv("LOCPATH", tmp.Path().c_str(), 1);
      active = std::setlocale(LC_NUMERIC, "xx_COMMA.UTF-8") != nullptr;
    }
  }
  if (active) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    EXPECT_STREQ(buf, "1,5");  // the locale really is in force
    EXPECT_EQ(FloatToText(7.3728), "7.3728");
    EXPECT_EQ(FloatToText(8), "8");
    EXPECT_EQ(TextToFloat("7.3728"), 7.3728);
    EXPECT_EQ(TextToFloat("7,3728"), std::nullopt);
    EXPECT_EQ(TextToFloat("zzz"), std::nullopt);
    // No thousands separators either, although the locale may define them.
    EXPECT_EQ(IntToText(1234567), "1234567");
    EXPECT_EQ(TextToInt("1234567"), 1234567);
  }
  // Restored before the skip below, because GTEST_SKIP returns from the test at once. The failed
  // expectations above do not return, so this line is reached after them too.
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!active) GTEST_SKIP() << "no comma-decimal locale available";
}

TEST(TextCase, AsciiOnly) {
  EXPECT_TRUE(SameText("Unit1.APAS", "unit1.apas"));
  EXPECT_FALSE(SameText("unit1", "unit12"));
  EXPECT_FALSE(SameText("a[", "A{"));  // only letters fold: "[" and "{" differ by 32 too
  EXPECT_FALSE(SameText("\xC4", "\xE4"));  // 8-bit letters are not folded
  // The digits, the underscore and the byte above 127 pass through unchanged.
  EXPECT_EQ(UpperCase("abz\xE4_09"), "ABZ\xE4_09");
  EXPECT_EQ(LowerCase("ABZ\xC4_09"), "abz\xC4_09");
  // Control characters such as \x01 are trimmed like blanks; the space between x and y stays.
  EXPECT_EQ(Trim(" \t\r\n x y \x01"), "x y");
  EXPECT_EQ(Trim("   "), "");
}
