/*
 * Keeps ten file names in a fixed array whose slot 0 is the latest, reorders them when a file is
 * loaded or picked from the menu, and copies the array to and from numbered registry values.
 */
#include "RecentList.h"

#include <algorithm>

#include "NumberText.h"
#include "Registry.h"

std::string TRecentList::ValueName(int i) const {
  return std::string("LastFile ") + kind_ + platform::IntToText(i + 1);
}

void TRecentList::Load(const platform::Registry& registry) {
  for (int i = 0; i < kCount; ++i) entries_[i] = registry.ReadString(kChipburnRegistryKey, ValueName(i), "");
}

bool TRecentList::Save(platform::Registry& registry) const {
  bool ok = true;
  // The write stands before "&& ok", so one failed value does not keep the later ones from being
  // written.
  for (int i = 0; i < kCount; ++i) ok = registry.WriteString(kChipburnRegistryKey, ValueName(i), entries_[i]) && ok;
  return ok;
}

void TRecentList::PutAtFront(const std::string& name) {
  auto at = std::find(entries_.begin(), entries_.end(), name);
  if (at == entries_.end()) at = entries_.end() - 1;
  // With the name found at index 3, entries 0 to 2 move to 1 to 3 and entries 4 to 9 stay.
  std::rotate(entries_.begin(), at, at + 1);
  entries_[0] = name;
}

std::string TRecentList::Choose(int n) {
  if (n < 1 || n > kCount || entries_[n - 1].empty()) return {};
  std::swap(entries_[0], entries_[n - 1]);
  return entries_[0];
}

void TRecentList::Clear() { entries_.fill({}); }

bool TRecentList::AnyEntry() const {
  return std::any_of(entries_.begin(), entries_.end(), [](const std::string& e) { return !e.empty(); });
}

std::array<TRecentMenuItem, TRecentList::kCount> TRecentList::MenuItems() const {
  std::array<TRecentMenuItem, kCount> items;
  for (int i = 0; i < kCount; ++i) {
    const int n = i + 1;
    if (entries_[i].empty()) {
      items[i].Caption = platform::IntToText(n) + " -";
    } else {
      // The ampersand marks the menu's access key; item 10 uses 0, since 1 belongs to item 1.
      items[i].Caption = (n == 10 ? std::string("1&0") : "&" + platform::IntToText(n)) + " - " + entries_[i];
      items[i].Visible = true;
    }
  }
  return items;
}
