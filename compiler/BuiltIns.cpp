#include "BuiltIns.h"

const BuiltinEntry* FindBuiltin(std::string_view lowerName) {
  for (const BuiltinEntry& entry : BuiltinTable())
    if (lowerName == entry.Name) return &entry;
  return nullptr;
}
