#include "unULBFile.h"

#include <algorithm>
#include <bit>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <sys/stat.h>
#include <unordered_map>

#include <fcntl.h>
#include <unistd.h>

#include "DosDateTime.h"
#include "NumberText.h"
#include "Paths.h"
#include "UlbRecords.h"
#include "UnitCache.h"
#include "unMessages.h"

namespace {

constexpr char kMagic[3] = {'U', 'L', 'B'};
constexpr int32_t kTerminator = -1;

int32_t GetInt32(const unsigned char* b) {
  if constexpr (std::endian::native == std::endian::little) {
    int32_t v;
    std::memcpy(&v, b, 4);
    return v;
  }
  const uint32_t u = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
  return static_cast<int32_t>(u);
}

std::string Offset(uint64_t at) { return std::to_string(at); }

}  // namespace

const char* UlbRecordKindName(int32_t kind) {
  switch (kind) {
    case rkRoutineStart: return "rkRoutineStart";
    case rkInstruction: return "rkInstruction";
    case rkAsmInstruction: return "rkAsmInstruction";
    case rkLabel: return "rkLabel";
    case rkRoutineEnd: return "rkRoutineEnd";
    case rkSourceLine: return "rkSourceLine";
    case rkRefConstant: return "rkRefConstant";
    case rkRefGlobal: return "rkRefGlobal";
    case rkSourceDate: return "rkSourceDate";
    case rkSourceName: return "rkSourceName";
    case rkClock: return "rkClock";
    case rkDevice: return "rkDevice";
    case rkTypeBase: return "rkTypeBase";
    case rkTypeStep: return "rkTypeStep";
    case rkRoutine: return "rkRoutine";
    case rkVariable: return "rkVariable";
    case rkConstant: return "rkConstant";
    case rkConstData: return "rkConstData";
    case rkCallEdge: return "rkCallEdge";
    case rkUses: return "rkUses";
    case rkRecordType: return "rkRecordType";
    case rkRecordField: return "rkRecordField";
    case rkEnumValue: return "rkEnumValue";
    case rkSourceFile: return "rkSourceFile";
    case rkDebugVariable: return "rkDebugVariable";
    case rkMemorySummary: return "rkMemorySummary";
    case rkStackInfo: return "rkStackInfo";
    default: return "";
  }
}

int RecordTypeCodeSize(int32_t code) {
  switch (code) {
    case rtNoType: return 0;
    case rtByte: case rtShort: case rtBoolean: case rtChar: return 1;
    case rtWord: case rtInteger: return 2;
    case rtLongint: case rtReal: case rtDword: return 4;
    default: return -1;
  }
}

int32_t PositionToRecord(int64_t position) {
  const auto line = static_cast<uint32_t>(std::clamp(PositionLine(position), 0, 0xFFFF));
  const auto column = static_cast<uint32_t>(std::clamp(PositionColumn(position), 0, 0xFFFF));
  return static_cast<int32_t>(line << 16 | column);
}

int64_t PositionFromRecord(int32_t field) {
  const auto u = static_cast<uint32_t>(field);
  return MakePosition(u >> 16, u & 0xFFFF);
}

static_assert(sizeof(TULBStructure) <= ulbpool::kMaxPooledBytes, "records come from the block pool");

void TULBStructure::Assign(const TULBStructure& other) noexcept {
  Ints = other.Ints;
  Strs = other.Strs;
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// The bytes of a file, read from the front; every length read from them is checked against
// the bytes that are left before it is believed.
class ByteSource {
public:
  explicit ByteSource(std::string_view b)
      : at_(reinterpret_cast<const unsigned char*>(b.data())), begin_(at_), end_(at_ + b.size()) {}
  // Reads up to n bytes; answers how many were read (fewer only at the end).
  std::size_t Read(void* dst, std::size_t n) {
    const std::size_t k = std::min(n, Left());
    if (k) std::memcpy(dst, at_, k);
    at_ += k;
    return k;
  }
  // The next four bytes as an integer; the caller has made sure they are there.
  int32_t TakeInt32() {
    const int32_t v = GetInt32(at_);
    at_ += 4;
    return v;
  }
  // The next n bytes as a view; the caller has made sure they are there.
  std::string_view TakeBytes(std::size_t n) {
    const std::string_view v(reinterpret_cast<const char*>(at_), n);
    at_ += n;
    return v;
  }
  // Skips what is left.
  void SkipRest() { at_ = end_; }
  uint64_t Left() const { return static_cast<uint64_t>(end_ - at_); }
  uint64_t Position() const { return static_cast<uint64_t>(at_ - begin_); }
  uint64_t Size() const { return static_cast<uint64_t>(end_ - begin_); }

private:
  const unsigned char* at_;
  const unsigned char* begin_;
  const unsigned char* end_;
};

struct ReadOptions {
  bool firstRecordOnly;
  int32_t stopKindA;
  int32_t stopKindB;
};

struct ReadResult {
  int result = 0;
  TULBReadEnd end = TULBReadEnd::None;
  std::string error;
};

ReadResult Failure(std::string why) { return {1, TULBReadEnd::Failed, std::move(why)}; }

// What cut a record short: the end of the data (the file is read whole before it is parsed).
std::string CutReason(uint64_t recordAt) { return "the file ends inside the record at offset " + Offset(recordAt); }

// The texts seen so far in one file, each held once: a unit repeats its names (a routine's name
// in every edge, a variable's in every reference, the same operands) thousands of times, and
// every record holding one then shares a block. An open-addressing table of the blocks, keyed
// by a hash of the bytes: a file's texts are read in a few hundred nanoseconds each.
class TextPool {
public:
  TULBString Intern(std::string_view bytes) {
    if (bytes.empty()) return {};
    if (2 * (count_ + 1) > slots_.size()) Grow();
    const uint64_t h = Hash(bytes);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(h) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.text.empty()) {
        s.hash = h;
        s.text = TULBString(bytes);
        ++count_;
        return s.text;
      }
      if (s.hash == h && s.text.view() == bytes) return s.text;
    }
  }

private:
  struct Slot {
    uint64_t hash = 0;
    TULBString text;
  };

  static uint64_t Hash(std::string_view b) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ b.size();
    const char* p = b.data();
    std::size_t n = b.size();
    for (; n >= 8; p += 8, n -= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
      h ^= h >> 29;
    }
    // The last one to seven bytes without reading past them: two overlapping words of four,
    // or the first, middle and last byte.
    if (n >= 4) {
      uint32_t a, z;
      std::memcpy(&a, p, 4);
      std::memcpy(&z, p + n - 4, 4);
      h = (h ^ (uint64_t{a} << 32 | z)) * 0xBF58476D1CE4E5B9ull;
    } else if (n > 0) {
      const auto* u = reinterpret_cast<const unsigned char*>(p);
      h = (h ^ (uint64_t{u[0]} << 16 | uint64_t{u[n >> 1]} << 8 | u[n - 1])) * 0xBF58476D1CE4E5B9ull;
    }
    h ^= h >> 32;
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 29);
  }

  void Grow() {
    std::vector<Slot> old(slots_.empty() ? 256 : 2 * slots_.size());
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (Slot& s : old) {
      if (s.text.empty()) continue;
      std::size_t i = static_cast<std::size_t>(s.hash) & mask;
      while (!slots_[i].text.empty()) i = (i + 1) & mask;
      slots_[i] = std::move(s);
    }
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

// The fewest bytes a record takes: its header, seven integers and seven string lengths.
constexpr std::size_t kRecordHead = 4 + 7 * 4;
constexpr std::size_t kSmallestRecord = kRecordHead + 7 * 4;

// Reads the magic and the records into `out` (appending). The rules: a file that ends before
// a record's seven integers are complete loses that record and ends the list with result 0
// (the terminator is read as the header of one more record whose kind cannot be read); a
// string whose length is negative, larger than the bytes left, or cut short drops its record
// and ends the list with result 1; records read before stay.
ReadResult ReadRecords(ByteSource& src, const ReadOptions& opt, TULBFile::RecordList& out) {
  ReadResult r;
  unsigned char magic[3] = {0, 0, 0};
  // The three bytes are read one at a time and all three are read even after a mismatch.
  bool magicOk = true;
  for (int i = 0; i < 3; ++i) {
    if (src.Read(&magic[i], 1) != 1 || magic[i] != static_cast<unsigned char>(kMagic[i])) magicOk = false;
  }
  if (!magicOk) return Failure("not a compiled-unit file (it does not begin with \"ULB\")");

  // Room for as many records as the bytes could hold when the whole file is read: the list
  // never moves while it fills.
  if (!opt.firstRecordOnly && opt.stopKindA == -255 && opt.stopKindB == -255)
    out.reserve(out.size() + static_cast<std::size_t>(src.Left() / kSmallestRecord));
  TextPool pool;
  while (true) {
    const uint64_t recordAt = src.Position();
    if (src.Left() < kRecordHead) {
      // The header or an integer is cut short: the list ends here. Only the terminator with
      // nothing behind it ends it cleanly.
      const uint64_t left = src.Left();
      const bool terminator = left == 4 && src.TakeInt32() == kTerminator;
      src.SkipRest();
      if (terminator) {
        r.end = TULBReadEnd::Terminated;
      } else {
        r.end = TULBReadEnd::CutShort;
        r.error = left == 0 ? "the file ends without the terminator" : CutReason(recordAt);
      }
      return r;
    }
    // Header: kept as the record's Id so that a read and written container keeps it.
    auto rec = std::make_unique<TULBStructure>();
    rec->Id = src.TakeInt32();
    for (std::size_t i = 0; i < 7; ++i) rec->Ints[i] = src.TakeInt32();

    for (std::size_t i = 0; i < 7; ++i) {
      const uint64_t lengthAt = src.Position();
      if (src.Left() < 4) return Failure(CutReason(recordAt));
      const int32_t len = src.TakeInt32();
      if (len < 0)
        return Failure("negative string length " + std::to_string(len) + " at offset " + Offset(lengthAt));
      // Checked before anything is allocated: a length can never claim more than the file holds.
      if (static_cast<uint64_t>(len) > src.Left())
        return Failure("string length " + std::to_string(len) + " at offset " + Offset(lengthAt) + " exceeds the " +
                       std::to_string(src.Left()) + " bytes left");
      if (len > 0) rec->Strs[i] = pool.Intern(src.TakeBytes(static_cast<std::size_t>(len)));
    }

    const int32_t kind = rec->Ints[0];
    out.push_back(std::move(rec));
    if (opt.firstRecordOnly || kind == opt.stopKindA || kind == opt.stopKindB) {
      r.end = TULBReadEnd::Stopped;
      return r;
    }
  }
}

// ReadRecords, with a failure of memory turned into a failed read like any other.
ReadResult ReadGuarded(ByteSource& src, const ReadOptions& opt, TULBFile::RecordList& out) {
  try {
    return ReadRecords(src, opt, out);
  } catch (const std::bad_alloc&) {
    return Failure("out of memory");
  }
}

}  // namespace

int TULBFile::LoadFromBuffer(std::string_view bytes) {
  records_.clear();
  ByteSource src(bytes);
  ReadResult r = ReadGuarded(src, {FirstRecordOnly, StopKindA, StopKindB}, records_);
  lastError_ = std::move(r.error);
  readEnd_ = r.end;
  return r.result;
}

namespace {

// Reads a whole regular file in as few reads as the system allows; false on an error of the
// file system, with `why` saying which.
bool ReadWholeFile(int fd, uint64_t size, std::string& bytes, std::string& why) {
  if (size > static_cast<uint64_t>(SIZE_MAX / 2)) {
    why = "out of memory";
    return false;
  }
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t k = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (k < 0) {
      if (errno == EINTR) continue;
      why = "read error at offset " + Offset(got);
      return false;
    }
    if (k == 0) break;  // the file shrank meanwhile: what is there is read like any cut
    got += static_cast<std::size_t>(k);
  }
  bytes.resize(got);
  return true;
}

}  // namespace

int TULBFile::LoadFromFile(const std::string& path) {
  struct stat st {};
  // Only a regular file counts as existing: a folder, a device or a pipe has no size to check
  // lengths against and is treated like a missing file (the records stay as they are).
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    lastError_ = "file not found";
    readEnd_ = TULBReadEnd::Failed;
    return 1;
  }
  records_.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    lastError_ = std::string("cannot open: ") + std::strerror(errno);
    readEnd_ = TULBReadEnd::Failed;
    return 1;
  }
  struct stat fst {};
  const uint64_t size = ::fstat(fd, &fst) == 0 ? static_cast<uint64_t>(fst.st_size) : 0;
  // The file is read in one piece and parsed from memory: one system call instead of one
  // library call per field.
  std::string bytes;
  std::string why;
  bool read = false;
  try {
    read = ReadWholeFile(fd, size, bytes, why);
  } catch (const std::bad_alloc&) {
    why = "out of memory";
  }
  ::close(fd);
  if (!read) {
    lastError_ = why;
    readEnd_ = TULBReadEnd::Failed;
    return 1;
  }
  ByteSource src(bytes);
  ReadResult r = ReadGuarded(src, {FirstRecordOnly, StopKindA, StopKindB}, records_);
  lastError_ = std::move(r.error);
  readEnd_ = r.end;
  return r.result;
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

// The bytes one record takes in the file.
std::size_t RecordBytes(const TULBStructure& rec) {
  std::size_t n = kSmallestRecord;
  for (const TULBString& s : rec.Strs) n += s.size();
  return n;
}

char* PutInt32(char* p, int32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, 4);
  } else {
    const auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<char>(u & 0xFF);
    p[1] = static_cast<char>((u >> 8) & 0xFF);
    p[2] = static_cast<char>((u >> 16) & 0xFF);
    p[3] = static_cast<char>((u >> 24) & 0xFF);
  }
  return p + 4;
}

// Lays one record out at `p`, which has RecordBytes(rec) bytes of room; answers its end.
char* PutRecord(char* p, const TULBStructure& rec) {
  p = PutInt32(p, rec.Id);
  for (int32_t v : rec.Ints) p = PutInt32(p, v);
  for (const TULBString& s : rec.Strs) {
    p = PutInt32(p, static_cast<int32_t>(s.size()));
    if (!s.empty()) {
      std::memcpy(p, s.data(), s.size());
      p += s.size();
    }
  }
  return p;
}

// Lays the records out in file order, handing the bytes to `flush` in pieces of about `piece`
// bytes (a whole program's ".dbg" is several megabytes that need not be held at once).
// `flush` answers false to stop; Emit then answers false.
template <typename Flush>
bool EmitRecords(const TULBFile::RecordList& records, std::size_t piece, Flush flush) {
  std::string buffer(piece, '\0');
  std::size_t at = 0;
  auto room = [&](std::size_t n) {
    if (at + n <= buffer.size()) return true;
    if (!flush(std::string_view(buffer.data(), at))) return false;
    at = 0;
    if (n > buffer.size()) buffer.resize(n);
    return true;
  };
  std::memcpy(buffer.data(), kMagic, 3);
  at = 3;
  for (const auto& rec : records) {
    const std::size_t n = RecordBytes(*rec);
    if (!room(n)) return false;
    at = static_cast<std::size_t>(PutRecord(buffer.data() + at, *rec) - buffer.data());
  }
  if (!room(4)) return false;
  PutInt32(buffer.data() + at, kTerminator);
  return flush(std::string_view(buffer.data(), at + 4));
}

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t k = ::write(fd, p, left);
    if (k < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += k;
    left -= static_cast<std::size_t>(k);
  }
  return true;
}

}  // namespace

std::string TULBFile::SaveToBuffer() const {
  std::size_t size = 3 + 4;
  for (const auto& rec : records_) size += RecordBytes(*rec);
  std::string out(size, '\0');
  char* p = out.data();
  std::memcpy(p, kMagic, 3);
  p += 3;
  for (const auto& rec : records_) p = PutRecord(p, *rec);
  PutInt32(p, kTerminator);
  return out;
}

int TULBFile::SaveToFile(const std::string& path) const {
  std::string& err = lastError_;
  err.clear();
  for (const auto& rec : records_)
    for (const TULBString& s : rec->Strs)
      if (s.size() > static_cast<std::size_t>(INT32_MAX)) {
        err = "a string is too long for the file format";
        return 1;
      }
  if (path.empty()) {
    err = "no file name";
    return 1;
  }

  // The records go to a new file beside the target that replaces it only once it is whole:
  // a failed or interrupted write must never leave a truncated file that a later freshness
  // test would take for an up-to-date one.
  static std::atomic<unsigned> counter{0};
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    err = std::string("cannot create: ") + std::strerror(errno);
    return 1;
  }
  // The bytes go out in pieces as they are laid out: the whole file is never held in memory.
  constexpr std::size_t kPiece = 256 * 1024;
  bool ok = false;
  bool noMemory = false;
  try {
    ok = EmitRecords(records_, kPiece, [fd](std::string_view bytes) { return WriteAll(fd, bytes); });
  } catch (const std::bad_alloc&) {
    noMemory = true;
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (!ok) err = noMemory ? std::string("out of memory") : std::string("cannot write: ") + std::strerror(errno);
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = std::string("cannot write: ") + std::strerror(errno);
  }
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = std::string("cannot replace the file: ") + std::strerror(errno);
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The list

TULBStructure* TULBFile::Add(int32_t kind) { return Add(std::make_unique<TULBStructure>(kind)); }

TULBStructure* TULBFile::Add(std::unique_ptr<TULBStructure> rec) {
  records_.push_back(std::move(rec));
  return records_.back().get();
}

TULBStructure* TULBFile::Insert(std::size_t index, std::unique_ptr<TULBStructure> rec) {
  if (index > records_.size()) index = records_.size();
  return records_.insert(records_.begin() + static_cast<std::ptrdiff_t>(index), std::move(rec))->get();
}

void TULBFile::Delete(std::size_t index) {
  if (index < records_.size()) records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(index));
}

long TULBFile::IndexOfKind(int32_t kind, std::size_t start) const {
  for (std::size_t i = start; i < records_.size(); ++i)
    if (records_[i]->Ints[0] == kind) return static_cast<long>(i);
  return -1;
}

TULBStructure* TULBFile::FindKind(int32_t kind) {
  const long i = IndexOfKind(kind);
  return i < 0 ? nullptr : records_[static_cast<std::size_t>(i)].get();
}

const TULBStructure* TULBFile::FindKind(int32_t kind) const {
  const long i = IndexOfKind(kind);
  return i < 0 ? nullptr : records_[static_cast<std::size_t>(i)].get();
}

// ---------------------------------------------------------------------------------------------
// The per-build cache

namespace {

struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtimeNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

bool IdentityOf(const std::string& path, FileIdentity& id) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

struct CacheEntry {
  FileIdentity id;
  std::shared_ptr<const TULBFile> file;
};

struct CacheState {
  bool active = false;
  std::size_t reads = 0;
  std::unordered_map<std::string, CacheEntry> entries;
};

// The build runs on one thread; a cache per thread keeps other threads (tests running builds
// side by side) apart.
CacheState& State() {
  thread_local CacheState state;
  return state;
}

}  // namespace

TULBFileCache::Scope::Scope() : outer_(!State().active) {
  if (outer_) {
    State().active = true;
    State().reads = 0;
    State().entries.clear();
  }
}

TULBFileCache::Scope::~Scope() {
  if (outer_) {
    State().active = false;
    State().entries.clear();
  }
}

bool TULBFileCache::Active() { return State().active; }

void TULBFileCache::Forget() { State().entries.clear(); }

std::size_t TULBFileCache::ReadCount() { return State().reads; }

std::shared_ptr<const TULBFile> TULBFileCache::LoadShared(const std::string& path) {
  CacheState& state = State();
  FileIdentity id;
  const bool known = state.active && IdentityOf(path, id);
  if (known) {
    const auto it = state.entries.find(path);
    if (it != state.entries.end() && it->second.id == id) return it->second.file;
  }
  auto file = std::make_shared<TULBFile>();
  ++state.reads;
  if (file->LoadFromFile(path) != 0) {
    if (known) state.entries.erase(path);
    return nullptr;
  }
  // The identity seen before the read: a file replaced during the read is read again later.
  if (known) state.entries[path] = {id, file};
  return file;
}

void TULBFileCache::Remember(const std::string& path, std::shared_ptr<const TULBFile> file) {
  CacheState& state = State();
  if (!state.active || !file) return;
  FileIdentity id;
  if (!IdentityOf(path, id)) return;
  state.entries[path] = {id, std::move(file)};
}

void TULBFileCache::RememberWritten(const std::string& path, TULBFile& written) {
  CacheState& state = State();
  FileIdentity id;
  if (!state.active || !IdentityOf(path, id)) return;
  auto file = std::make_shared<TULBFile>();
  file->records_.swap(written.records_);
  TextPool pool;
  for (const auto& rec : file->records_)
    for (TULBString& text : rec->Strs) text = pool.Intern(text.view());
  file->readEnd_ = TULBReadEnd::Terminated;
  state.entries[path] = {id, std::move(file)};
}

// ---------------------------------------------------------------------------------------------
// Header records

std::unique_ptr<TULBStructure> MakeSourceDateRecord(const std::string& sourcePath) {
  const int32_t age = sourcePath.empty() ? -1 : platform::FileAgeDos(sourcePath);
  return MakeUlbSourceDate(age != -1 ? age : platform::ToDosDateTime(std::time(nullptr)));
}

std::unique_ptr<TULBStructure> MakeSourceNameRecord(const std::string& sourcePath) {
  return MakeUlbSourceName(platform::ExtractFileName(sourcePath));
}

std::string UnitClockText(bool clockDependent, double clockMHz) {
  return clockDependent ? platform::FloatToText(clockMHz) : std::string("zzz");
}

std::unique_ptr<TULBStructure> MakeClockRecord(bool clockDependent, double clockMHz) {
  return MakeUlbClock(clockDependent, UnitClockText(clockDependent, clockMHz));
}

std::unique_ptr<TULBStructure> MakeDeviceRecord(const std::string& device) {
  return MakeUlbDevice(device);
}

// ---------------------------------------------------------------------------------------------
// Paths

std::string UlbPathOfSource(const std::string& sourcePath) {
  const std::string beside = platform::ChangeFileExt(sourcePath, ".ulb");
  const std::string folder = platform::ExtractFilePath(beside);
  const std::string units = platform::CompiledUnitFolder(folder);
  return units == folder ? beside : units + platform::ExtractFileName(beside);
}

std::string SourcePathOfUlb(const std::string& ulbPath) {
  const std::string folder = platform::ExtractFilePath(ulbPath);
  const std::string sources = platform::SourceFolderOfUnits(folder);
  const std::string exact =
      platform::ChangeFileExt(sources == folder ? ulbPath : sources + platform::ExtractFileName(ulbPath), ".apas");
  if (platform::FileExists(exact)) return exact;
  const std::string other =
      platform::FindFileInFolder(platform::ExtractFilePath(exact), platform::ExtractFileName(exact));
  return other.empty() ? exact : other;
}

// ---------------------------------------------------------------------------------------------
// Text form

std::string QuoteULBString(std::string_view s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (u >= 0x20 && u < 0x7F) {
      out += c;
    } else {
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 0xF];
    }
  }
  out += '"';
  return out;
}

bool UnquoteULBString(std::string_view q, std::string& out) {
  out.clear();
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') return false;
  auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (std::size_t i = 1; i + 1 < q.size(); ++i) {
    const char c = q[i];
    if (c == '"') return false;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i + 2 >= q.size()) return false;
    const char e = q[++i];
    if (e == '\\' || e == '"') {
      out += e;
    } else if (e == 'x') {
      if (i + 3 >= q.size()) return false;
      const int h = hexValue(q[i + 1]), l = hexValue(q[i + 2]);
      if (h < 0 || l < 0) return false;
      out += static_cast<char>(h * 16 + l);
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

std::string ULBRecordToText(const TULBStructure& rec) {
  const char* name = UlbRecordKindName(rec.Ints[0]);
  std::string out = *name ? name : "-";
  out += '\t';
  out += std::to_string(rec.Id);
  for (int32_t v : rec.Ints) {
    out += '\t';
    out += std::to_string(v);
  }
  for (const TULBString& s : rec.Strs) {
    out += '\t';
    out += QuoteULBString(s);
  }
  return out;
}

bool ParseULBRecordText(std::string_view line, TULBStructure& out) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (fields.size() != 16) return false;
  auto toInt = [](std::string_view t, int32_t& v) {
    if (t.empty()) return false;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
  };
  TULBStructure rec;
  if (!toInt(fields[1], rec.Id)) return false;
  for (std::size_t i = 0; i < 7; ++i)
    if (!toInt(fields[2 + i], rec.Ints[i])) return false;
  std::string text;
  for (std::size_t i = 0; i < 7; ++i) {
    if (!UnquoteULBString(fields[9 + i], text)) return false;
    rec.Strs[i] = text;
  }
  out.Id = rec.Id;
  out.Assign(rec);
  return true;
}
