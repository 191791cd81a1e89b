// The IDE's lists of built-in routines come from the compiler's table: the completion list,
// the code explorer's help tree (the shipped "built_in.txt") and the help index.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "BuiltIns.h"
#include "CodeAssist.h"
#include "HelpIndex.h"
#include "Paths.h"

namespace {

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(KESTREL_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(BuiltinLists, ListingsAreWellFormed) {
  const std::vector<const BuiltinEntry*> listed = ListedBuiltins();
  ASSERT_FALSE(listed.empty());
  std::set<std::string> names;
  for (int i = 0; i < static_cast<int>(listed.size()); ++i) {
    const BuiltinEntry& e = *listed[static_cast<size_t>(i)];
    SCOPED_TRACE(e.Name);
    EXPECT_EQ(e.Listing.Place, i) << "the places run from 0 without gaps or twins";
    ASSERT_NE(e.Listing.Shown, nullptr);
    // Listed under its own name, spelled as the IDE shows it.
    EXPECT_EQ(platform::LowerCase(e.Listing.Shown), e.Name);
    if (e.Listing.Kind) {
      EXPECT_TRUE(std::set<std::string>({"function", "procedure", "asm"}).count(e.Listing.Kind));
      EXPECT_NE(e.Listing.Signature, nullptr);
    } else {
      EXPECT_EQ(e.Listing.Signature, nullptr);
    }
  }
  for (const BuiltinEntry& e : BuiltinTable()) {
    EXPECT_TRUE(names.insert(e.Name).second) << "twice: " << e.Name;
    if (e.Listing.Place < 0) {
      EXPECT_EQ(e.Listing.Shown, nullptr) << e.Name;
    }
  }
}

// The completion list offers the listed routines that have a kind, nothing else.
TEST(BuiltinLists, CompletionOffersTheListedRoutinesWithAKind) {
  std::vector<TCompletionEntry> list;
  AddBuiltinCompletions(list);
  std::vector<std::string> want, got;
  for (const BuiltinEntry* e : ListedBuiltins())
    if (e->Listing.Kind) want.push_back(e->Listing.Shown);
  for (const TCompletionEntry& c : list) got.push_back(c.Insert);
  EXPECT_EQ(got, want);
}

// "built_in.txt" stays a shipped file (the code explorer reads it from the program folder);
// its routines are the table's listed ones, in their order and spelling. The types after
// them are not routines and stay as written.
TEST(BuiltinLists, ShippedHelpTreeListsTheTablesRoutines) {
  const std::string shipped = ReadSource("ide/shipped/built_in.txt");
  ASSERT_FALSE(shipped.empty());
  std::string routines = "Routines\n";
  for (const BuiltinEntry* e : ListedBuiltins()) routines += std::string("\t") + e->Listing.Shown + "\n";
  const size_t types = shipped.find("Types\n");
  ASSERT_NE(types, std::string::npos);
  EXPECT_EQ(shipped.substr(0, types), routines) << "ide/shipped/built_in.txt should begin:\n" << routines;
}

// F1 and the code explorer look a built-in up by its name: every one has a help entry.
TEST(BuiltinLists, HelpIndexHoldsEveryBuiltin) {
  THelpIndex help;
  ASSERT_TRUE(help.Load(std::string(KESTREL_SOURCE_DIR) + "/ide/help"));
  for (const BuiltinEntry& e : BuiltinTable()) {
    EXPECT_NE(help.Lookup(e.Name), "") << e.Name;
    if (e.Listing.Shown) {
      EXPECT_NE(help.Lookup(e.Listing.Shown), "") << e.Listing.Shown;
    }
  }
}

}  // namespace
