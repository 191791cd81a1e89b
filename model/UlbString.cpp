#include "UlbString.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <ostream>

TULBString::Block* TULBString::Make(std::string_view s) {
  if (s.empty()) return nullptr;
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
