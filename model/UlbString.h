#pragma once
// The text fields of compiled-unit records. A build holds hundreds of thousands of records, most
// of whose seven texts are empty or repeat a few names, and copies many of them from the unit
// files into the linked program. A TULBString is therefore one pointer: null for the empty
// text, else a shared, immutable block (reference count, length, bytes and a terminating NUL).
// Copying one copies the pointer and counts one more owner; the block goes when its last owner
// does. The count is atomic: the build reads units ahead on worker threads, so a text made on
// one thread may be released on another.
//
// A text holds any bytes, NUL included. It reads like a const std::string: view(), size(),
// data(), c_str(), comparisons, and conversions to std::string_view and std::string. The
// conversion to std::string is implicit so that code handing a record's text to the many
// functions that take `const std::string&` keeps reading as it did; it copies the bytes (a
// short text stays in the string's own buffer), so hot paths should take view() instead.
#include <atomic>
#include <compare>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

// The small blocks of compiled units: the records (TULBStructure) and the blocks of their texts.
// A build makes and frees hundreds of thousands of them in bursts (a unit read, a unit written,
// a program linked); the general allocator spends more time on them than the build does on
// most of its own work, and takes a word of bookkeeping from each. The pool hands them out of
// 64 KiB chunks mapped from the system, one list of chunks per size (in steps of 8 bytes up to
// kMaxPooledBytes), and gives a chunk back once none of its blocks is in use (keeping up to
// 4 MiB of empty chunks for the next burst). Blocks may be freed on any thread. A build with
// AddressSanitizer takes every block from the general allocator, so that misuse is found.
namespace ulbpool {
constexpr std::size_t kMaxPooledBytes = 96;
// `bytes` of memory aligned for any object of that size (at least 8); throws std::bad_alloc.
void* Allocate(std::size_t bytes);
// Frees a block that Allocate gave for the same number of bytes.
void Free(void* block, std::size_t bytes) noexcept;
}  // namespace ulbpool

class TULBString {
public:
  TULBString() noexcept = default;
  TULBString(std::string_view s) : block_(Make(s)) {}
  TULBString(const std::string& s) : block_(Make(s)) {}
  TULBString(const char* s) : block_(Make(std::string_view(s))) {}
  TULBString(const TULBString& other) noexcept : block_(other.block_) { Retain(block_); }
  TULBString(TULBString&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  ~TULBString() { Release(block_); }

  TULBString& operator=(const TULBString& other) noexcept {
    Retain(other.block_);
    Release(block_);
    block_ = other.block_;
    return *this;
  }
  TULBString& operator=(TULBString&& other) noexcept {
    if (this != &other) {
      Release(block_);
      block_ = other.block_;
      other.block_ = nullptr;
    }
    return *this;
  }
  // The new block is made before the old one is let go: `s = s.view().substr(1)` is safe, and
  // a failure to allocate leaves the text as it was.
  TULBString& operator=(std::string_view s) { return *this = TULBString(s); }
  TULBString& operator=(const std::string& s) { return *this = TULBString(std::string_view(s)); }
  TULBString& operator=(const char* s) { return *this = TULBString(std::string_view(s)); }

  TULBString& assign(const char* bytes, std::size_t n) { return *this = std::string_view(bytes, n); }
  TULBString& assign(std::string_view s) { return *this = s; }

  void clear() noexcept {
    Release(block_);
    block_ = nullptr;
  }

  std::string_view view() const noexcept {
    return block_ ? std::string_view(Bytes(block_), block_->size) : std::string_view();
  }
  operator std::string_view() const noexcept { return view(); }
  std::string str() const { return std::string(view()); }
  operator std::string() const { return str(); }

  bool empty() const noexcept { return block_ == nullptr; }
  std::size_t size() const noexcept { return block_ ? block_->size : 0; }
  std::size_t length() const noexcept { return size(); }
  // The bytes, followed by a NUL; "" for the empty text.
  const char* data() const noexcept { return block_ ? Bytes(block_) : ""; }
  const char* c_str() const noexcept { return data(); }
  char operator[](std::size_t i) const noexcept { return Bytes(block_)[i]; }
  char front() const noexcept { return Bytes(block_)[0]; }
  char back() const noexcept { return Bytes(block_)[block_->size - 1]; }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }

  static constexpr std::size_t npos = std::string_view::npos;
  std::size_t find(std::string_view s, std::size_t pos = 0) const noexcept { return view().find(s, pos); }
  std::size_t find(char c, std::size_t pos = 0) const noexcept { return view().find(c, pos); }
  std::size_t rfind(std::string_view s, std::size_t pos = npos) const noexcept { return view().rfind(s, pos); }
  std::size_t rfind(char c, std::size_t pos = npos) const noexcept { return view().rfind(c, pos); }
  bool starts_with(std::string_view s) const noexcept { return view().starts_with(s); }
  bool ends_with(std::string_view s) const noexcept { return view().ends_with(s); }
  // A part as a new std::string, as std::string::substr answers.
  std::string substr(std::size_t pos = 0, std::size_t n = npos) const { return std::string(view().substr(pos, n)); }

  // Whether two texts share one block (for tests and the reader's sharing of repeated texts).
  bool SharesBlockWith(const TULBString& other) const noexcept { return block_ == other.block_; }

  friend bool operator==(const TULBString& a, const TULBString& b) noexcept {
    return a.block_ == b.block_ || a.view() == b.view();
  }
  friend bool operator==(const TULBString& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const TULBString& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const TULBString& a, const char* b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const TULBString& a, const TULBString& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const TULBString& a, std::string_view b) noexcept {
    return a.view() <=> b;
  }
  friend std::strong_ordering operator<=>(const TULBString& a, const std::string& b) noexcept {
    return a.view() <=> std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const TULBString& a, const char* b) noexcept {
    return a.view() <=> std::string_view(b);
  }

  // Joining with a text makes a new std::string, as joining two std::strings does. One
  // overload per kind of other side: with conversions on both sides, fewer would be ambiguous.
  friend std::string operator+(const TULBString& a, const TULBString& b) { return Join(a.view(), b.view()); }
  friend std::string operator+(const TULBString& a, std::string_view b) { return Join(a.view(), b); }
  friend std::string operator+(const TULBString& a, const std::string& b) { return Join(a.view(), b); }
  friend std::string operator+(const TULBString& a, const char* b) { return Join(a.view(), b); }
  friend std::string operator+(const TULBString& a, char b) { return Join(a.view(), std::string_view(&b, 1)); }
  friend std::string operator+(std::string_view a, const TULBString& b) { return Join(a, b.view()); }
  friend std::string operator+(const std::string& a, const TULBString& b) { return Join(a, b.view()); }
  friend std::string operator+(const char* a, const TULBString& b) { return Join(a, b.view()); }
  friend std::string operator+(char a, const TULBString& b) { return Join(std::string_view(&a, 1), b.view()); }

  // Writes the bytes as they are, as for a std::string.
  friend std::ostream& operator<<(std::ostream& out, const TULBString& s);

private:
  static std::string Join(std::string_view a, std::string_view b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a).append(b);
    return out;
  }

  // Reference count, length, then the bytes and a NUL right behind the head.
  struct Block {
    std::atomic<std::size_t> refs;
    std::size_t size;
  };
  struct OneByte;
  static Block* Make(std::string_view s);
  static void Free(Block* b) noexcept;
  static void Retain(Block* b) noexcept {
    if (b) b->refs.fetch_add(1, std::memory_order_relaxed);
  }
  // The owner that lets go last frees the block; acq_rel makes every other owner's use of the
  // bytes happen before that.
  static void Release(Block* b) noexcept {
    if (b && b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) Free(b);
  }
  static const char* Bytes(const Block* b) noexcept { return reinterpret_cast<const char*>(b + 1); }

  Block* block_ = nullptr;
};
