#include "UlbString.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <ostream>

// The texts of one byte ("1", "0", "A") that the encoder and the linker set on every
// instruction record: one block each for the whole program, never freed (the table keeps
// one count of its own).
struct TULBString::OneByte {
  Block head;
  char bytes[2];
};

TULBString::Block* TULBString::Make(std::string_view s) {
  if (s.empty()) return nullptr;
  if (s.size() == 1) {
    static_assert(offsetof(OneByte, bytes) == sizeof(Block), "the bytes follow the head");
    static OneByte table[256] = {};
    static const bool filled = [] {
      for (int c = 0; c < 256; ++c) {
        table[c].head.refs.store(1, std::memory_order_relaxed);
        table[c].head.size = 1;
        table[c].bytes[0] = static_cast<char>(c);
      }
      return true;
    }();
    (void)filled;
    Block* b = &table[static_cast<unsigned char>(s[0])].head;
    Retain(b);
    return b;
  }
  if (s.size() > SIZE_MAX - sizeof(Block) - 1) throw std::bad_alloc();
  void* memory = ::operator new(sizeof(Block) + s.size() + 1);
  Block* b = new (memory) Block{{1}, s.size()};
  char* bytes = reinterpret_cast<char*>(b + 1);
  std::memcpy(bytes, s.data(), s.size());
  bytes[s.size()] = '\0';
  return b;
}

void TULBString::Free(Block* b) noexcept {
  b->~Block();
  ::operator delete(static_cast<void*>(b));
}

std::ostream& operator<<(std::ostream& out, const TULBString& s) { return out << s.view(); }
