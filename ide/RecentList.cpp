/*
 * Mirrors a short list of paths between memory and numbered registry values. The constructor loads
 * it, and Add changes the copy in memory before storing it whole.
 */
#include "RecentList.h"

#include <algorithm>

#include "Paths.h"
#include "Registry.h"

TRecentList::TRecentList(platform::Registry& registry, std::string key, size_t limit)
    : registry_(registry), key_(std::move(key)), limit_(limit) {
  Reload();
}

void TRecentList::Reload() {
  items_.clear();
  for (size_t i = 0; i < limit_; ++i) {
    const std::string v = registry_.ReadString(key_, std::to_string(i), "");
    // Missing and empty values are skipped, so gaps in the numbering close up.
    if (v.empty()) continue;
    if (std::none_of(items_.begin(), items_.end(), [&](const std::string& s) { return platform::SameText(s, v); }))
      items_.push_back(v);
  }
}

void TRecentList::Add(const std::string& path) {
  if (path.empty()) return;
  // Taking out the old entry first keeps the path unique, whatever its case.
  Remove(path);
  items_.insert(items_.begin(), path);
  if (items_.size() > limit_) items_.resize(limit_);
  Store();
}

void TRecentList::Remove(const std::string& path) {
  items_.erase(std::remove_if(items_.begin(), items_.end(),
                              [&](const std::string& s) { return platform::SameText(s, path); }),
               items_.end());
}

void TRecentList::Store() {
  for (size_t i = 0; i < limit_; ++i) {
    if (i < items_.size())
      registry_.WriteString(key_, std::to_string(i), items_[i]);
    else if (registry_.ValueExists(key_, std::to_string(i)))
      registry_.DeleteValue(key_, std::to_string(i));
  }
}
