/*
 * Searches the built-in table in two ways: by exact lower-case name, or for the entries with a
 * listing place, sorted by it.
 */
#include "BuiltIns.h"

#include <algorithm>

const BuiltinEntry* FindBuiltin(std::string_view lowerName) {
  for (const BuiltinEntry& entry : BuiltinTable())
    if (lowerName == entry.Name) return &entry;
  return nullptr;
}

std::vector<const BuiltinEntry*> ListedBuiltins() {
  std::vector<const BuiltinEntry*> listed;
  for (const BuiltinEntry& entry : BuiltinTable())
    if (entry.Listing.Place >= 0) listed.push_back(&entry);
  // Stable, so entries with equal places keep table order.
  std::stable_sort(listed.begin(), listed.end(), [](const BuiltinEntry* a, const BuiltinEntry* b) {
    return a->Listing.Place < b->Listing.Place;
  });
  return listed;
}
