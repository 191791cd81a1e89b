/*
 * Table tests for splitting text into lines and counting its breaks, where CR LF is one break and
 * a lone CR or LF is one as well; a final break opens no extra line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextLines.h"

TEST(TextLines, EveryLineBreakFormSplitsAlike) {
  using Lines = std::vector<std::string>;
  const struct {
    std::string text;
    Lines lines;
  } cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\n\r\nb", {"a", "", "b"}},    // LF then CR LF: one empty line between
      {"\r\r", {"", ""}},
      {std::string("a\0b", 3), {std::string("a\0b", 3)}},  // NUL is text, not an end
  };
  for (const auto& c : cases) EXPECT_EQ(platform::SplitLines(c.text), c.lines) << c.text;
}

TEST(TextLines, LineBreaksCountAsTheEditorShowsThem) {
  const struct {
    std::string text;
    std::size_t breaks;
  } cases[] = {
      {"", 0}, {"a", 0}, {"a\r\nb", 1}, {"a\rb\r", 2}, {"a\nb\n", 2}, {"\n\r", 2}, {"\r\n\r\n", 2},
      {"a\rb\nc\r\nd", 3}, {"\r", 1},
  };
  // PrintToString escapes the control characters, so a failing case shows its breaks in readable
  // form.
  for (const auto& c : cases) EXPECT_EQ(platform::CountLineBreaks(c.text), c.breaks) << testing::PrintToString(c.text);
}
