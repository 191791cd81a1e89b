// Trees stored as text (the code explorer's shortcut and built-in trees).
#include <gtest/gtest.h>

#include "TreeText.h"

TEST(TreeText, LevelsAndTheFirstInvalidLine) {
  std::string error;
  auto nodes = ReadTreeText("Root\r\n\tChild\r\n  \r\n\t Grandchild\n Second\nOther\n", error);
  ASSERT_EQ(nodes.size(), 5u);
  EXPECT_EQ(nodes[1].Level, 1);
  EXPECT_EQ(nodes[2].Level, 2);
  EXPECT_EQ(nodes[2].Text, "Grandchild");
  EXPECT_EQ(nodes[4].Level, 0);
  EXPECT_TRUE(error.empty());
  // A line two levels below the one before ends the reading; what came before stays.
  nodes = ReadTreeText("Top\n\t\tDeep\nAfter\n", error);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(error, "Invalid level (2) for item \"Deep\"");
  // The first line must be a root.
  nodes = ReadTreeText("\tIndented\n", error);
  EXPECT_TRUE(nodes.empty());
  EXPECT_FALSE(error.empty());
}

TEST(TreeText, ShippedTreesReadWhole) {
  for (const char* name : {"shortcuts.txt", "built_in.txt"}) {
    std::string error;
    std::FILE* f = std::fopen((std::string(KESTREL_SOURCE_DIR) + "/ide/shipped/" + name).c_str(), "rb");
    ASSERT_NE(f, nullptr) << name;
    std::string text;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    EXPECT_GT(ReadTreeText(text, error).size(), 10u) << name;
    EXPECT_TRUE(error.empty()) << name << ": " << error;
  }
}
