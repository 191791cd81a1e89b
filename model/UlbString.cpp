#include "UlbString.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <thread>

#if defined(__unix__)
#include <sys/mman.h>
#endif

// ---------------------------------------------------------------------------------------------
// The block pool

#if defined(__SANITIZE_ADDRESS__)
#define KESTREL_ULB_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTREL_ULB_POOL 0
#endif
#endif
#ifndef KESTREL_ULB_POOL
#define KESTREL_ULB_POOL 1
#endif

namespace ulbpool {

#if KESTREL_ULB_POOL
namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;  // a power of two: a block finds its chunk by masking
constexpr std::size_t kGrain = 8;
constexpr std::size_t kSizes = kMaxPooledBytes / kGrain;

struct FreeBlock {
  FreeBlock* next;
};

// The head of a chunk; its blocks follow from kFirstBlock on.
struct Chunk {
  Chunk* prev;  // in the list of chunks with a free block
  Chunk* next;
  FreeBlock* freed;  // blocks given back
  char* fresh;       // the first block never handed out
  std::size_t used;  // blocks in use
};
constexpr std::size_t kFirstBlock = 64;
static_assert(sizeof(Chunk) <= kFirstBlock);

// One size of block: its chunks that have a free block.
struct SizeClass {
  std::atomic_flag busy;
  Chunk* open;
};

constinit SizeClass classes[kSizes] = {};

class Lock {
public:
  explicit Lock(SizeClass& c) : c_(c) {
    while (c_.busy.test_and_set(std::memory_order_acquire))
      while (c_.busy.test(std::memory_order_relaxed)) std::this_thread::yield();
  }
  ~Lock() { c_.busy.clear(std::memory_order_release); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

private:
  SizeClass& c_;
};

// Chunks are mapped from the system directly, aligned to their size (taken from the general
// allocator's heap, aligned chunks leave gaps between them that it cannot give back), a region
// of kRegionChunks at a time. An empty chunk waits in a cache for the next burst of any size
// (a unit head read and dropped, a unit written and dropped: mapping afresh would fault every
// page in again); beyond kCachedChunks empty chunks, each goes back to the system on its own.
constexpr std::size_t kCachedChunks = 64;  // 4 MiB

struct ChunkSupply {
  std::atomic_flag busy;
  char* next;  // the rest of the last region mapped
  char* end;
  void* cached[kCachedChunks];
  std::size_t cachedCount;
};
constinit ChunkSupply supply = {};

class SupplyLock {
public:
  SupplyLock() {
    while (supply.busy.test_and_set(std::memory_order_acquire))
      while (supply.busy.test(std::memory_order_relaxed)) std::this_thread::yield();
  }
  ~SupplyLock() { supply.busy.clear(std::memory_order_release); }
  SupplyLock(const SupplyLock&) = delete;
  SupplyLock& operator=(const SupplyLock&) = delete;
};

#if defined(__unix__)
constexpr std::size_t kRegionChunks = 16;

void* MapChunk() {
  SupplyLock lock;
  if (supply.cachedCount > 0) return supply.cached[--supply.cachedCount];
  if (supply.next == supply.end) {
    const std::size_t bytes = (kRegionChunks + 1) * kChunkBytes;
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (at + kChunkBytes - 1) & ~(kChunkBytes - 1);
    const std::uintptr_t used = aligned + kRegionChunks * kChunkBytes;
    if (aligned > at) ::munmap(p, aligned - at);
    if (at + bytes > used) ::munmap(reinterpret_cast<void*>(used), at + bytes - used);
    supply.next = reinterpret_cast<char*>(aligned);
    supply.end = reinterpret_cast<char*>(used);
  }
  void* chunk = supply.next;
  supply.next += kChunkBytes;
  return chunk;
}

void UnmapChunk(void* chunk) {
  {
    SupplyLock lock;
    if (supply.cachedCount < kCachedChunks) {
      supply.cached[supply.cachedCount++] = chunk;
      return;
    }
  }
  ::munmap(chunk, kChunkBytes);
}
#else
void* MapChunk() {
  {
    SupplyLock lock;
    if (supply.cachedCount > 0) return supply.cached[--supply.cachedCount];
  }
  return std::aligned_alloc(kChunkBytes, kChunkBytes);
}

void UnmapChunk(void* chunk) {
  {
    SupplyLock lock;
    if (supply.cachedCount < kCachedChunks) {
      supply.cached[supply.cachedCount++] = chunk;
      return;
    }
  }
  std::free(chunk);
}
#endif

// How many blocks of each size a chunk holds.
constexpr auto kCapacity = [] {
  std::array<std::size_t, kSizes> c{};
  for (std::size_t i = 0; i < kSizes; ++i) c[i] = (kChunkBytes - kFirstBlock) / ((i + 1) * kGrain);
  return c;
}();

void Unlink(SizeClass& c, Chunk* k) {
  (k->prev ? k->prev->next : c.open) = k->next;
  if (k->next) k->next->prev = k->prev;
  k->prev = k->next = nullptr;
}

void PushFront(SizeClass& c, Chunk* k) {
  k->prev = nullptr;
  k->next = c.open;
  if (c.open) c.open->prev = k;
  c.open = k;
}

void Reset(Chunk* k) {
  k->prev = k->next = nullptr;
  k->freed = nullptr;
  k->fresh = reinterpret_cast<char*>(k) + kFirstBlock;
  k->used = 0;
}

}  // namespace

void* Allocate(std::size_t bytes) {
  if (bytes == 0 || bytes > kMaxPooledBytes) return ::operator new(bytes);
  const std::size_t index = (bytes - 1) / kGrain;
  const std::size_t size = (index + 1) * kGrain;
  SizeClass& c = classes[index];
  {
    Lock lock(c);
    if (Chunk* k = c.open) {
      void* block;
      if (k->freed) {
        block = k->freed;
        k->freed = k->freed->next;
      } else {
        block = k->fresh;
        k->fresh += size;
      }
      if (++k->used == kCapacity[index]) Unlink(c, k);  // full
      return block;
    }
  }
  // No chunk with room: a new one, made outside the lock.
  void* memory = MapChunk();
  if (!memory) throw std::bad_alloc();
  Chunk* k = static_cast<Chunk*>(memory);
  Reset(k);
  void* block = k->fresh;
  k->fresh += size;
  k->used = 1;
  Lock lock(c);
  PushFront(c, k);
  return block;
}

void Free(void* block, std::size_t bytes) noexcept {
  if (!block) return;
  if (bytes == 0 || bytes > kMaxPooledBytes) {
    ::operator delete(block);
    return;
  }
  const std::size_t index = (bytes - 1) / kGrain;
  SizeClass& c = classes[index];
  Chunk* k = reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(block) & ~(kChunkBytes - 1));
  Chunk* release = nullptr;
  {
    Lock lock(c);
    const bool wasFull = k->used == kCapacity[index];
    auto* f = static_cast<FreeBlock*>(block);
    f->next = k->freed;
    k->freed = f;
    --k->used;
    if (wasFull) {
      PushFront(c, k);
    } else if (k->used == 0) {
      Unlink(c, k);
      release = k;
    }
  }
  if (release) UnmapChunk(release);
}
#else
void* Allocate(std::size_t bytes) { return ::operator new(bytes); }
void Free(void* block, std::size_t) noexcept { ::operator delete(block); }
#endif

}  // namespace ulbpool

// ---------------------------------------------------------------------------------------------
// Texts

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
  void* memory = ulbpool::Allocate(sizeof(Block) + s.size() + 1);
  Block* b = new (memory) Block{{1}, s.size()};
  char* bytes = reinterpret_cast<char*>(b + 1);
  std::memcpy(bytes, s.data(), s.size());
  bytes[s.size()] = '\0';
  return b;
}

void TULBString::Free(Block* b) noexcept {
  const std::size_t bytes = sizeof(Block) + b->size + 1;
  b->~Block();
  ulbpool::Free(static_cast<void*>(b), bytes);
}

std::ostream& operator<<(std::ostream& out, const TULBString& s) { return out << s.view(); }
