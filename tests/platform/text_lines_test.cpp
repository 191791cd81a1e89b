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
