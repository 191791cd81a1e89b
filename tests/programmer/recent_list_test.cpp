// The recent-file lists: moving to the front, choosing an item, the menu captions, and the
// values in chipburn's registry key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "RecentList.h"
#include "Registry.h"

namespace {

// Each insertion goes to the front, so the names are added from last to first and end up in the
// order given.
TRecentList ListOf(const std::vector<std::string>& names) {
  TRecentList l('F');
  for (auto it = names.rbegin(); it != names.rend(); ++it) l.PutAtFront(*it);
  return l;
}

// Copies all the places of the list, including empty ones, so comparisons with it also check the
// unused places.
std::vector<std::string> EntriesOf(const TRecentList& l) { return {l.Entries().begin(), l.Entries().end()}; }

TEST(RecentList, PutAtFrontAndChoose) {
  const std::vector<std::string> ten = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
  TRecentList l = ListOf(ten);
  ASSERT_EQ(EntriesOf(l), ten);
  l.PutAtFront("d");  // entry 3 comes first, 0 to 2 move down
  EXPECT_EQ(EntriesOf(l), (std::vector<std::string>{"d", "a", "b", "c", "e", "f", "g", "h", "i", "j"}));
  l.PutAtFront("new");  // entry 9 drops out
  EXPECT_EQ(EntriesOf(l), (std::vector<std::string>{"new", "d", "a", "b", "c", "e", "f", "g", "h", "i"}));
  l.PutAtFront("D");  // exact comparison: another name
  EXPECT_EQ(l.Entry(0), "D");
  EXPECT_EQ(l.Entry(2), "d");
  l.PutAtFront("D");  // already first: nothing moves
  EXPECT_EQ(l.Entry(1), "new");
  // Item 4 swaps entries 3 and 0.
  EXPECT_EQ(l.Choose(4), "a");
  EXPECT_EQ(EntriesOf(l), (std::vector<std::string>{"a", "new", "d", "D", "b", "c", "e", "f", "g", "h"}));
  // Items run from 1 to 10. A number outside that range gives an empty string and leaves the list
  // alone.
  EXPECT_EQ(l.Choose(11), "");
  EXPECT_EQ(l.Choose(0), "");
  TRecentList few = ListOf({"x", "y"});
  EXPECT_EQ(few.Choose(5), "") << "an empty entry does nothing";
  EXPECT_EQ(EntriesOf(few)[0], "x");
  few.PutAtFront("z");  // with empty places nothing drops out
  EXPECT_EQ(EntriesOf(few), (std::vector<std::string>{"z", "x", "y", "", "", "", "", "", "", ""}));
}

// Stored names count from 1, so "LastFile E1" fills entry 0. The missing E2 stays as a gap: its
// menu item is hidden and the third entry does not move up. The ampersand marks the shortcut
// digit, which is the 0 for item 10, and an empty item has none.
TEST(RecentList, MenuCaptions) {
  TempDir dir;
  platform::Registry reg = platform::Registry::AtFile(dir / "registry.ini");
  const std::string key = "Software\\Veltrona\\Chipburn AVR USB2.0 v2";
  reg.WriteString(key, "LastFile E1", "/p/a.hex");
  reg.WriteString(key, "LastFile E3", "/p/c.hex");
  reg.WriteString(key, "LastFile E10", "/p/j.hex");
  TRecentList l('E');
  l.Load(reg);
  const auto items = l.MenuItems();
  EXPECT_EQ(items[0].Caption, "&1 - /p/a.hex");
  EXPECT_TRUE(items[0].Visible);
  EXPECT_EQ(items[1].Caption, "2 -");
  EXPECT_FALSE(items[1].Visible);
  EXPECT_EQ(items[2].Caption, "&3 - /p/c.hex");
  EXPECT_EQ(items[9].Caption, "1&0 - /p/j.hex");
  EXPECT_TRUE(items[9].Visible);
  EXPECT_TRUE(l.AnyEntry());
  l.Clear();
  EXPECT_FALSE(l.AnyEntry());
  EXPECT_EQ(l.MenuItems()[9].Caption, "10 -");
}

// Both lists share one registry key and are kept apart by the letter in the value name.
TEST(RecentList, StoredUnderChipburnKey) {
  TempDir dir;
  platform::Registry reg = platform::Registry::AtFile(dir / "registry.ini");
  TRecentList flash('F'), eeprom('E');
  flash.PutAtFront("/p/a.hex");
  flash.PutAtFront("/p/b.hex");
  eeprom.PutAtFront("/p/e.hex");
  ASSERT_TRUE(flash.Save(reg));
  ASSERT_TRUE(eeprom.Save(reg));
  const std::string key = "Software\\Veltrona\\Chipburn AVR USB2.0 v2";
  // The default "?" tells a missing value from one stored as an empty string, which matters for
  // F10 below.
  EXPECT_EQ(reg.ReadString(key, "LastFile F1", "?"), "/p/b.hex");
  EXPECT_EQ(reg.ReadString(key, "LastFile F2", "?"), "/p/a.hex");
  EXPECT_TRUE(reg.ValueExists(key, "LastFile F10")) << "empty entries are written too";
  EXPECT_EQ(reg.ReadString(key, "LastFile F10", "?"), "");
  EXPECT_EQ(reg.ReadString(key, "LastFile E1", "?"), "/p/e.hex");
  TRecentList back('F');
  back.Load(reg);
  EXPECT_EQ(EntriesOf(back), EntriesOf(flash));
  TRecentList none('E');
  // Loading from a store without any values leaves the list empty.
  none.Load(platform::Registry::AtFile(dir / "empty.ini"));
  EXPECT_FALSE(none.AnyEntry());
  // A store that cannot be written reports it.
  platform::Registry bad = platform::Registry::AtFile(dir / "no/such/folder/r.ini");
  EXPECT_FALSE(flash.Save(bad));
}

}  // namespace
