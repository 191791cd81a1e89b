#pragma once
// A most-recently-used list of paths kept in the per-user registry store under one key:
// at most ten, most recent first, no duplicates (compared without regard to case), stored as
// the values "0" ... "9" of the key.
#include <string>
#include <vector>

namespace platform {
class Registry;
}

class TRecentList {
public:
  TRecentList(platform::Registry& registry, std::string key, size_t limit = 10);
  const std::vector<std::string>& Items() const { return items_; }
  // Puts the path on top (moving it when present) and stores the list.
  void Add(const std::string& path);
  void Remove(const std::string& path);
  void Reload();

private:
  void Store();
  platform::Registry& registry_;
  std::string key_;
  size_t limit_;
  std::vector<std::string> items_;
};
