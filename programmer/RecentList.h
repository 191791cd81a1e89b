#pragma once
// The recent-file lists of the FLASH and EEPROM HEX files: ten entries each, entry 0 the
// most recent, empty entries allowed, kept in chipburn's registry key as "LastFile F1" to
// "LastFile F10" (EEPROM: "LastFile E1" to "LastFile E10").
#include <array>
#include <string>

namespace platform {
class Registry;
}

// chipburn's settings key in the per-user registry store.
inline constexpr const char* kChipburnRegistryKey = "\\Software\\Veltrona\\Chipburn AVR USB2.0 v2";

struct TRecentMenuItem {
  std::string Caption;  // "&1 - name" ... "&9 - name", "1&0 - name"; "n -" for an empty entry
  bool Visible = false;  // only items of non-empty entries are shown and do something
};

class TRecentList {
public:
  static constexpr int kCount = 10;
  // 'F' for the FLASH list, 'E' for the EEPROM list.
  explicit TRecentList(char kind) : kind_(kind) {}

  // Reads the ten values; missing ones (or an unreadable store) read as empty.
  void Load(const platform::Registry& registry);
  // Writes all ten values, empty ones included; false when the store could not be written.
  bool Save(platform::Registry& registry) const;

  // A file just loaded: when it is in the list (exact comparison) at k, entries 0 to k-1
  // move down one place; otherwise every entry moves down and entry 9 drops out; the
  // name becomes entry 0.
  void PutAtFront(const std::string& name);
  // Menu item n (1 to 10): entries n-1 and 0 change places; returns the chosen name, the
  // new entry 0 ("" for an empty entry or an n out of range, when nothing changes).
  std::string Choose(int n);
  void Clear();

  const std::string& Entry(int i) const { return entries_.at(static_cast<std::size_t>(i)); }
  const std::array<std::string, kCount>& Entries() const { return entries_; }
  // Whether any entry is set (the Reload button is enabled then).
  bool AnyEntry() const;
  std::array<TRecentMenuItem, kCount> MenuItems() const;
  // The registry value name of entry i (0 to 9): "LastFile F1" ... "LastFile F10".
  std::string ValueName(int i) const;

private:
  char kind_;
  std::array<std::string, kCount> entries_;
};
