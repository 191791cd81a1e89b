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
#include "ReadFile.h"
#include "ReplaceFile.h"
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

// The check's first four bytes.
constexpr char kCheckMark[4] = {'U', 'L', 'B', 'C'};

// CRC-32, reflected, polynomial 0xEDB88320, eight bytes a step ("slicing by eight"): a unit
// build checks every byte of every unit file it reads.
struct Crc32Tables {
  uint32_t t[8][256];
  constexpr Crc32Tables() : t{} {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
      for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
};
constexpr Crc32Tables kCrc32;

// What the last bytes of a file say of its check.
struct CheckEnd {
  TULBCheck check = TULBCheck::None;
  bool failed = false;
  std::size_t body = 0;  // the bytes before the check (all of them without one)
  std::string why;       // when failed
};

CheckEnd ReadCheck(std::string_view bytes) {
  CheckEnd end;
  end.body = bytes.size();
  if (bytes.size() < 3 + kULBCheckSize) return end;
  const std::size_t at = bytes.size() - kULBCheckSize;
  if (std::memcmp(bytes.data() + at, kCheckMark, 4) != 0) return end;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto stored = static_cast<uint32_t>(GetInt32(b + at + 8));
  end.body = at;
  if (ULBCrc32(bytes.substr(0, at + 8)) != stored) {
    end.failed = true;
    end.why = "its contents do not match the check written with them (the file was changed after it was written)";
    return end;
  }
  if (const int32_t version = GetInt32(b + at + 4); version != kULBCheckVersion) {
    end.failed = true;
    end.why = "its check is of version " + std::to_string(version) + ", which this program does not read";
    return end;
  }
  end.check = TULBCheck::Matched;
  return end;
}

}  // namespace

uint32_t ULBCrc32(std::string_view bytes, uint32_t crc) {
  const auto& t = kCrc32.t;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  crc = ~crc;
  for (; n >= 8; p += 8, n -= 8) {
    const uint32_t lo = crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]] ^
          t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (; n > 0; ++p, --n) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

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
    case rkNamedType: return "rkNamedType";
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
  // Goes on at byte `offset` (at most the end).
  void Skip(uint64_t offset) { at_ = begin_ + std::min<uint64_t>(offset, Size()); }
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

// Where a read stands between calls: the bytes parsed so far (whole records only) and the
// texts seen, so that a read handed more of the file goes on where it stopped.
struct ReadState {
  uint64_t at = 0;
  bool magicRead = false;
  TextPool pool;
};

// Reads the magic and the records from `bytes` (the file's first bytes) into `out`
// (appending), from where `state` stands. The rules: a file that ends before a record's seven
// integers are complete loses that record and ends the list with result 0 (the terminator is
// read as the header of one more record whose kind cannot be read); a string whose length is
// negative, larger than the bytes left, or cut short drops its record and ends the list with
// result 1; records read before stay. With `more` (the file goes on behind `bytes`), a record
// that `bytes` do not hold whole is left for the next call and `needMore` is set: what is
// decided then is decided as over the whole file.
ReadResult ReadRecords(std::string_view bytes, ReadState& state, const ReadOptions& opt, TULBFile::RecordList& out,
                       bool more, bool& needMore) {
  ReadResult r;
  needMore = false;
  ByteSource src(bytes);
  if (!state.magicRead) {
    if (more && bytes.size() < 3) {
      needMore = true;
      return r;
    }
    unsigned char magic[3] = {0, 0, 0};
    // The three bytes are read one at a time and all three are read even after a mismatch.
    bool magicOk = true;
    for (int i = 0; i < 3; ++i) {
      if (src.Read(&magic[i], 1) != 1 || magic[i] != static_cast<unsigned char>(kMagic[i])) magicOk = false;
    }
    if (!magicOk) return Failure("not a compiled-unit file (it does not begin with \"ULB\")");
    state.magicRead = true;
    state.at = src.Position();
  }
  src.Skip(state.at);

  // Room for as many records as the bytes could hold when the whole file is read: the list
  // never moves while it fills.
  if (!more && !opt.firstRecordOnly && opt.stopKindA == -255 && opt.stopKindB == -255)
    out.reserve(out.size() + static_cast<std::size_t>(src.Left() / kSmallestRecord));
  // A record the bytes do not hold whole: read again from its start once there are more.
  const auto waitForMore = [&] {
    needMore = true;
    return r;
  };
  while (true) {
    const uint64_t recordAt = src.Position();
    state.at = recordAt;
    if (src.Left() < kRecordHead) {
      if (more) return waitForMore();
      // The header or an integer is cut short: the list ends here. Only the terminator with
      // nothing behind it ends it cleanly.
      const uint64_t left = src.Left();
      const bool terminator = left == 4 && src.TakeInt32() == kTerminator;
      src.SkipRest();
      state.at = src.Position();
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
      if (src.Left() < 4) {
        if (more) return waitForMore();
        return Failure(CutReason(recordAt));
      }
      const int32_t len = src.TakeInt32();
      if (len < 0)
        return Failure("negative string length " + std::to_string(len) + " at offset " + Offset(lengthAt));
      // Checked before anything is allocated: a length can never claim more than the file holds.
      if (static_cast<uint64_t>(len) > src.Left()) {
        if (more) return waitForMore();
        return Failure("string length " + std::to_string(len) + " at offset " + Offset(lengthAt) + " exceeds the " +
                       std::to_string(src.Left()) + " bytes left");
      }
      if (len > 0) rec->Strs[i] = state.pool.Intern(src.TakeBytes(static_cast<std::size_t>(len)));
    }

    const int32_t kind = rec->Ints[0];
    out.push_back(std::move(rec));
    state.at = src.Position();
    if (opt.firstRecordOnly || kind == opt.stopKindA || kind == opt.stopKindB) {
      r.end = TULBReadEnd::Stopped;
      return r;
    }
  }
}

// ReadRecords over the whole file, its check read first: a file whose check does not match
// gives no record at all. A failure of memory is a failed read like any other.
ReadResult ReadGuarded(std::string_view bytes, const ReadOptions& opt, TULBFile::RecordList& out, TULBCheck& check) {
  check = TULBCheck::None;
  try {
    const CheckEnd end = ReadCheck(bytes);
    if (end.failed) {
      check = TULBCheck::Damaged;
      return Failure(end.why);
    }
    ReadState state;
    bool needMore = false;
    ReadResult r = ReadRecords(bytes.substr(0, end.body), state, opt, out, false, needMore);
    if (r.result == 0) check = end.check;
    return r;
  } catch (const std::bad_alloc&) {
    return Failure("out of memory");
  }
}

}  // namespace

int TULBFile::LoadFromBuffer(std::string_view bytes) {
  records_.clear();
  ReadResult r = ReadGuarded(bytes, {FirstRecordOnly, StopKindA, StopKindB}, records_, check_);
  lastError_ = std::move(r.error);
  readEnd_ = r.end;
  return r.result;
}

struct TULBFrontReader::State {
  ReadState read;
  int32_t stopKind;
};

TULBFrontReader::TULBFrontReader(int32_t stopKind) : state_(new State{{}, stopKind}) {}

TULBFrontReader::~TULBFrontReader() = default;

bool TULBFrontReader::Feed(std::string_view front, uint64_t fileSize) {
  if (done_) return true;
  bool needMore = false;
  ReadResult r;
  try {
    // The whole file: its records end where its check begins. (Before that, no record reaches
    // into the check: the terminator and the check are too short for a record.)
    const bool whole = front.size() >= fileSize;
    const std::size_t body = whole ? ReadCheck(front).body : front.size();
    r = ReadRecords(front.substr(0, std::min(body, front.size())), state_->read, {false, state_->stopKind, -255},
                    file_.records_, !whole, needMore);
  } catch (const std::bad_alloc&) {
    r = Failure("out of memory");
    needMore = false;
  }
  if (needMore) return false;
  file_.lastError_ = std::move(r.error);
  file_.readEnd_ = r.end;
  done_ = true;
  return true;
}

bool TestULBCheck(std::string_view bytes, TULBCheck& check, std::size_t& body, std::string& why) {
  const CheckEnd end = ReadCheck(bytes);
  check = end.check;
  body = end.body;
  why = end.why;
  return !end.failed;
}

int TULBFile::LoadFromFile(const std::string& path) {
  // Only a regular file counts as existing: a folder, a device or a pipe has no size to check
  // lengths against and is treated like a missing file (the records stay as they are). The
  // kind is judged on the opened file, which is read in one piece and parsed from memory.
  std::string bytes;
  const platform::ReadResult read = platform::ReadRegularFile(path, bytes);
  if (read.Failure == platform::ReadFailure::Missing || read.Failure == platform::ReadFailure::NotRegular) {
    lastError_ = "file not found";
    readEnd_ = TULBReadEnd::Failed;
    check_ = TULBCheck::None;
    return 1;
  }
  records_.clear();
  check_ = TULBCheck::None;
  if (!read.Ok()) {
    lastError_ = read.Failure == platform::ReadFailure::TooLarge ? read.Message(path)
                 : read.ErrorNumber == ENOMEM                    ? std::string("out of memory")
                                                                 : std::string("cannot read: ") + std::strerror(read.ErrorNumber);
    readEnd_ = TULBReadEnd::Failed;
    return 1;
  }
  ReadResult r = ReadGuarded(bytes, {FirstRecordOnly, StopKindA, StopKindB}, records_, check_);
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

// Lays the records out in file order, then the check, handing the bytes to `flush` in pieces
// of about `piece` bytes (a whole program's ".dbg" is several megabytes that need not be held
// at once). `flush` answers false to stop; Emit then answers false.
template <typename Flush>
bool EmitRecords(const TULBFile::RecordList& records, std::size_t piece, Flush flush) {
  std::string buffer(std::max(piece, kULBCheckSize + 4), '\0');
  std::size_t at = 0;
  uint32_t crc = 0;
  const auto out = [&] {
    const std::string_view bytes(buffer.data(), at);
    crc = ULBCrc32(bytes, crc);
    at = 0;
    return flush(bytes);
  };
  auto room = [&](std::size_t n) {
    if (at + n <= buffer.size()) return true;
    if (!out()) return false;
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
  if (!room(4 + kULBCheckSize)) return false;
  char* p = PutInt32(buffer.data() + at, kTerminator);
  std::memcpy(p, kCheckMark, 4);
  p = PutInt32(p + 4, kULBCheckVersion);
  at = static_cast<std::size_t>(p - buffer.data());
  // The CRC of everything before it, the bytes flushed already included.
  const uint32_t sum = ULBCrc32(std::string_view(buffer.data(), at), crc);
  PutInt32(p, static_cast<int32_t>(sum));
  return flush(std::string_view(buffer.data(), at + 4));
}

}  // namespace

std::string TULBFile::SaveToBuffer() const {
  std::string out(SavedSize(), '\0');
  char* p = out.data();
  std::memcpy(p, kMagic, 3);
  p += 3;
  for (const auto& rec : records_) p = PutRecord(p, *rec);
  p = PutInt32(p, kTerminator);
  std::memcpy(p, kCheckMark, 4);
  p = PutInt32(p + 4, kULBCheckVersion);
  PutInt32(p, static_cast<int32_t>(ULBCrc32(std::string_view(out.data(), out.size() - 4))));
  return out;
}

std::size_t TULBFile::SavedSize() const {
  std::size_t size = 3 + 4 + kULBCheckSize;
  for (const auto& rec : records_) size += RecordBytes(*rec);
  return size;
}

std::string TULBFile::SavedTail(std::size_t n) const {
  // The records from the back that the last n bytes before the check reach, the magic too
  // when they reach it.
  std::size_t first = records_.size();
  std::size_t reach = 4;
  while (first > 0 && reach < n) reach += RecordBytes(*records_[--first]);
  std::string out;
  if (reach < n) {
    out.assign(kMagic, 3);
    reach += 3;
  }
  const std::size_t at = out.size();
  out.resize(reach);
  char* p = out.data() + at;
  for (std::size_t i = first; i < records_.size(); ++i) p = PutRecord(p, *records_[i]);
  PutInt32(p, kTerminator);
  return out.size() > n ? out.substr(out.size() - n) : out;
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
  // test would take for an up-to-date one. The bytes go out in pieces as they are laid out:
  // the whole file is never held in memory.
  constexpr std::size_t kPiece = 256 * 1024;
  bool noMemory = false;
  int errorNumber = 0;
  const bool ok = platform::ReplaceFileWith(path, [&](const platform::WriteSink& write) {
    try {
      // A small unit needs no piece larger than itself (most units are a few kilobytes).
      return EmitRecords(records_, std::min(kPiece, SavedSize()), [&write](std::string_view bytes) { return write(bytes); });
    } catch (const std::bad_alloc&) {
      noMemory = true;
      return false;
    }
  }, &errorNumber);
  if (!ok) {
    // The system's reason alone: the messages that report it name the file and the failed write.
    err = noMemory ? std::string("out of memory") : std::string(std::strerror(errorNumber));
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
// Files as the cache knows them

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
  std::shared_ptr<const TULBFile> file;  // read whole
  std::shared_ptr<TULBFileParts> parts;  // or only parts of it so far, the file kept open
};

struct CacheState {
  bool active = false;
  std::size_t reads = 0;
  std::unordered_map<std::string, std::size_t> readsOf;
  std::unordered_map<std::string, CacheEntry> entries;
};

// The build runs on one thread; a cache per thread keeps other threads (tests running builds
// side by side) apart.
CacheState& State() {
  thread_local CacheState state;
  return state;
}

// Files a build keeps open after reading their heads, at most: a unit read whole, or written
// again, lets go of its file, so only the units a build finds stale and does not replace (or
// finds loaded already) stay open until it ends; past this many, a head read closes its file.
constexpr std::size_t kMaxFilesKeptOpen = 64;

std::size_t FilesKeptOpen(const CacheState& state) {
  std::size_t n = 0;
  for (const auto& [path, entry] : state.entries) n += entry.parts ? 1 : 0;
  return n;
}

void CountRead(CacheState& state, const std::string& path) {
  if (!state.active) return;
  ++state.reads;
  ++state.readsOf[path];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Parts of a file

TULBFileParts::TULBFileParts(std::string bytes) : size_(bytes.size()), front_(std::move(bytes)) {}

TULBFileParts::TULBFileParts(int fd, uint64_t size) : fd_(fd), size_(size) {}

TULBFileParts::~TULBFileParts() {
  if (fd_ >= 0) ::close(fd_);
}

bool TULBFileParts::ReadFromFile(uint64_t offset, uint64_t length, char* to, uint64_t& got) {
  got = 0;
  while (got < length && fd_ >= 0) {
    const ssize_t k = ::pread(fd_, to + got, static_cast<std::size_t>(length - got), static_cast<off_t>(offset + got));
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return false;
    if (k == 0) break;  // the file shrank meanwhile
    got += static_cast<uint64_t>(k);
  }
  return true;
}

bool TULBFileParts::Front(uint64_t n, std::string_view& out) {
  n = std::min(n, size_);
  if (n > front_.size()) {
    const std::size_t have = front_.size();
    front_.resize(static_cast<std::size_t>(n));
    uint64_t got = 0;
    if (!ReadFromFile(have, n - have, front_.data() + have, got) || got != n - have) {
      front_.resize(have);
      return false;
    }
  }
  out = std::string_view(front_.data(), static_cast<std::size_t>(n));
  return true;
}

bool TULBFileParts::Read(uint64_t offset, uint64_t length, std::string& out) {
  if (offset > size_ || length > size_ - offset) return false;
  if (offset + length <= front_.size()) {
    out.assign(front_, static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    return true;
  }
  const uint64_t backAt = size_ - back_.size();
  if (offset >= backAt) {
    out.assign(back_, static_cast<std::size_t>(offset - backAt), static_cast<std::size_t>(length));
    return true;
  }
  out.resize(static_cast<std::size_t>(length));
  uint64_t got = 0;
  if (!ReadFromFile(offset, length, out.data(), got) || got != length) return false;
  if (offset + length == size_) back_ = out;  // the end, kept for the whole read
  return true;
}

bool TULBFileParts::ReadWhole(std::string& bytes, std::string& why) {
  if (size_ > static_cast<uint64_t>(SIZE_MAX / 2)) {
    why = "out of memory";
    return false;
  }
  bytes = front_;
  const uint64_t have = bytes.size();
  if (have >= size_) return true;
  // The middle, then the end read before (when it was).
  const uint64_t backAt = size_ - back_.size();
  const uint64_t middleEnd = std::max(backAt, have);
  bytes.resize(static_cast<std::size_t>(size_));
  uint64_t got = 0;
  if (!ReadFromFile(have, middleEnd - have, bytes.data() + have, got)) {
    why = "read error at offset " + Offset(have + got);
    return false;
  }
  if (got < middleEnd - have) {
    bytes.resize(static_cast<std::size_t>(have + got));  // what is there is read like any cut
    return true;
  }
  std::memcpy(bytes.data() + middleEnd, back_.data() + (middleEnd - backAt), static_cast<std::size_t>(size_ - middleEnd));
  return true;
}

// ---------------------------------------------------------------------------------------------
// The per-build cache

TULBFileCache::Scope::Scope() : outer_(!State().active) {
  if (outer_) {
    State().active = true;
    State().reads = 0;
    State().readsOf.clear();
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

std::size_t TULBFileCache::ReadCount(const std::string& path) {
  const auto it = State().readsOf.find(path);
  return it == State().readsOf.end() ? 0 : it->second;
}

std::map<std::string, std::size_t> TULBFileCache::ReadCounts() {
  return {State().readsOf.begin(), State().readsOf.end()};
}

std::shared_ptr<const TULBFile> TULBFileCache::Held(const std::string& path) {
  CacheState& state = State();
  FileIdentity id;
  if (!state.active || !IdentityOf(path, id)) return nullptr;
  const auto it = state.entries.find(path);
  return it != state.entries.end() && it->second.id == id ? it->second.file : nullptr;
}

std::shared_ptr<TULBFileParts> TULBFileCache::OpenParts(const std::string& path, std::string& error) {
  CacheState& state = State();
  FileIdentity id;
  const bool known = state.active && IdentityOf(path, id);
  const auto it = known ? state.entries.find(path) : state.entries.end();
  const bool same = it != state.entries.end() && it->second.id == id;
  if (same && it->second.parts) return it->second.parts;

  // Only a regular file: a folder, a device or a pipe has no size to check lengths against.
  // The kind is judged on the opened file (opened without blocking, so a FIFO cannot hold
  // the open), never on the name before it.
  if (path.empty()) {
    error = "file not found";
    return nullptr;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = errno == ENOENT || errno == ENOTDIR ? std::string("file not found")
                                                : std::string("cannot open: ") + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "file not found";
    ::close(fd);
    return nullptr;
  }
  std::shared_ptr<TULBFileParts> parts;
  try {
    parts.reset(new TULBFileParts(fd, static_cast<uint64_t>(st.st_size)));
  } catch (const std::bad_alloc&) {
    ::close(fd);
    throw;
  }
  CountRead(state, path);
  // The identity seen before the open, as for a whole read. A container held whole stays:
  // only a file whose head alone is wanted is kept open.
  if (known && !same && FilesKeptOpen(state) < kMaxFilesKeptOpen) state.entries[path] = {id, nullptr, parts};
  return parts;
}

std::shared_ptr<const TULBFile> TULBFileCache::LoadShared(const std::string& path, std::string* why) {
  CacheState& state = State();
  FileIdentity id;
  const bool known = state.active && IdentityOf(path, id);
  std::shared_ptr<TULBFileParts> parts;
  if (known) {
    const auto it = state.entries.find(path);
    if (it != state.entries.end() && it->second.id == id) {
      if (it->second.file) return it->second.file;
      parts = std::move(it->second.parts);  // its head was read: the rest follows
      state.entries.erase(it);
    }
  }
  auto file = std::make_shared<TULBFile>();
  int failed = 0;
  std::string readWhy;
  if (parts) {
    std::string bytes;
    bool read = false;
    try {
      read = parts->ReadWhole(bytes, readWhy);
    } catch (const std::bad_alloc&) {
      readWhy = "out of memory";
    }
    parts.reset();  // the file is closed
    failed = read ? file->LoadFromBuffer(bytes) : 1;
    if (read) readWhy = file->LastError();
  } else {
    if (known) CountRead(state, path);
    failed = file->LoadFromFile(path);
    readWhy = file->LastError();
  }
  if (failed != 0) {
    if (why) *why = readWhy;
    if (known) state.entries.erase(path);
    return nullptr;
  }
  // The identity seen before the read: a file replaced during the read is read again later.
  if (known) state.entries[path] = {id, file, nullptr};
  return file;
}

void TULBFileCache::Remember(const std::string& path, std::shared_ptr<const TULBFile> file) {
  CacheState& state = State();
  if (!state.active || !file) return;
  FileIdentity id;
  if (!IdentityOf(path, id)) return;
  state.entries[path] = {id, std::move(file), nullptr};
}

void TULBFileCache::RememberWritten(const std::string& path, TULBFile& written) {
  CacheState& state = State();
  FileIdentity id;
  if (!state.active || !IdentityOf(path, id)) return;
  auto file = std::make_shared<TULBFile>();
  file->records_.swap(written.records_);
  try {
    TextPool pool;
    for (const auto& rec : file->records_)
      for (TULBString& text : rec->Strs) text = pool.Intern(text.view());
  } catch (const std::bad_alloc&) {
    // No memory to hold it as a read would: the importers read the file instead.
    written.records_.swap(file->records_);
    state.entries.erase(path);
    return;
  }
  file->readEnd_ = TULBReadEnd::Terminated;
  file->check_ = TULBCheck::Matched;  // as SaveToFile wrote it
  state.entries[path] = {id, std::move(file), nullptr};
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
