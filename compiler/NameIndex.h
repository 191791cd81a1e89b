#pragma once
// Hashed lookup of names in the symbol lists, without regard to case, so that declaring and
// finding a name costs the same however many names a build holds. The lists keep their order
// (declaration order decides which of equal names is found, and what the listings and the
// compiled-unit records show); the index only says where in a list a name stands.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// Names compare as platform::SameText compares them: ASCII letters without regard to case,
// every other byte as it is.
constexpr char FoldNameChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

inline bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldNameChar(a[i]) != FoldNameChar(b[i])) return false;
  return true;
}

struct TNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a over the folded bytes
    for (char c : s) {
      h ^= static_cast<unsigned char>(FoldNameChar(c));
      h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
  }
};

struct TNameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return SameName(a, b); }
};

// The first and the last position of every name in a list that only grows at its end. The
// index catches up lazily: a lookup first adds the items appended since the last one. A list
// that removes or renames items calls Reset, and the next lookup indexes it anew.
//
// `key(i)` answers the name of item i as a `const std::string*`, null for an item without
// one (it is never found). Every lookup checks the item it answers against the name and
// falls back to a scan of the list when an item was renamed behind the index's back; builds
// with assertions compare every answer with that scan.
class TNameIndex {
public:
  static constexpr std::size_t npos = SIZE_MAX;

  void Reset() {
    map_.clear();
    indexed_ = 0;
  }

  // Item `pos` was renamed from `from` to `to`.
  void Renamed(std::size_t pos, std::string_view from, const std::string& to) {
    if (pos >= indexed_) return;  // indexed under its new name when its turn comes
    if (auto it = map_.find(from); it != map_.end()) {
      Span& s = it->second;
      if (s.first == pos && s.last == pos) {
        map_.erase(it);
      } else if (s.first == pos || s.last == pos) {
        Reset();  // the span's new end is not known here
        return;
      }
    }
    auto [it, added] = map_.try_emplace(to, Span{pos, pos});
    if (!added) {
      if (pos < it->second.first) it->second.first = pos;
      if (pos > it->second.last) it->second.last = pos;
    }
  }

  // The first / last position in [0, count) whose name matches; npos when none.
  template <typename KeyOf>
  std::size_t FindFirst(std::size_t count, const KeyOf& key, std::string_view name) {
    return Find(count, key, name, true);
  }
  template <typename KeyOf>
  std::size_t FindLast(std::size_t count, const KeyOf& key, std::string_view name) {
    return Find(count, key, name, false);
  }

private:
  struct Span {
    std::size_t first;
    std::size_t last;
  };

  template <typename KeyOf>
  static std::size_t Scan(std::size_t count, const KeyOf& key, std::string_view name, bool first) {
    if (first) {
      for (std::size_t i = 0; i < count; ++i)
        if (const std::string* k = key(i); k && SameName(*k, name)) return i;
    } else {
      for (std::size_t i = count; i-- > 0;)
        if (const std::string* k = key(i); k && SameName(*k, name)) return i;
    }
    return npos;
  }

  template <typename KeyOf>
  std::size_t Find(std::size_t count, const KeyOf& key, std::string_view name, bool first) {
    if (count < indexed_) Reset();  // the list shrank without telling
    for (; indexed_ < count; ++indexed_) {
      const std::string* k = key(indexed_);
      if (!k) continue;
      auto [it, added] = map_.try_emplace(*k, Span{indexed_, indexed_});
      if (!added) it->second.last = indexed_;
    }
    std::size_t found = npos;
    if (auto it = map_.find(name); it != map_.end()) {
      found = first ? it->second.first : it->second.last;
      const std::string* k = key(found);
      if (!k || !SameName(*k, name)) {
        // Renamed since it was indexed: answer from the list itself and index it anew.
        Reset();
        found = Scan(count, key, name, first);
      }
    }
    assert(found == Scan(count, key, name, first));
    return found;
  }

  std::unordered_map<std::string, Span, TNameHash, TNameEqual> map_;
  std::size_t indexed_ = 0;
};
