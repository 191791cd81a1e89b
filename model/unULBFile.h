#pragma once
// The compiled-unit container: the one record file format that every stage of the toolchain
// hands to the next (".ulb" per unit, ".dbg" for a linked project). A file is the three bytes
// "ULB", then records, then an int32 -1. A record is an int32 header, seven int32 and seven
// strings (int32 length, then the bytes); all integers little-endian, strings stored as bytes.
//
// The files are untrusted: the reader checks every length against the bytes that are left,
// never allocates more than the file holds and never throws; a file cut short ends the list.
//
// Every file written carries a check of its whole contents behind the terminator, as its last
// 12 bytes: the four bytes "ULBC", the int32 version of the check (1), and the CRC-32 (the
// polynomial of zip and PNG) of every byte before the CRC. A reader that knows the layout
// above only finds a record cut short after the terminator there, which ends its list; this
// one checks the CRC before it reads a record. A file whose check does not match, or whose
// check has another version, is refused whole. A file without one (written before checks,
// or whose end was cut off or added to) reads as before and says so (Check()): what it holds
// cannot be told from damage, and a compiled unit is not taken from such a file
// (UnitFreshness.h).
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "UlbString.h"

// Record kinds: Ints[0] of every record.
enum TUlbRecordKind : int32_t {
  rkRoutineStart = 200,
  rkInstruction = 210,
  rkAsmInstruction = 211,
  rkLabel = 212,
  rkRoutineEnd = 299,
  rkSourceLine = 900,
  rkRefConstant = 997,
  rkRefGlobal = 999,
  rkSourceDate = 1000,
  rkSourceName = 1001,
  rkClock = 1002,
  rkDevice = 1003,
  rkTypeBase = 1500,
  rkTypeStep = 1700,
  rkRoutine = 2000,
  rkVariable = 2001,
  rkConstant = 2002,
  rkConstData = 2005,
  rkCallEdge = 3000,
  rkUses = 4000,
  rkRecordType = 5000,
  rkNamedType = 5100,
  rkRecordField = 6000,
  rkEnumValue = 7000,
  rkSourceFile = 9090,
  rkDebugVariable = 10000,
  rkMemorySummary = 10001,
  rkStackInfo = 10013,
};

// Type codes carried by Ints[1] of routine, variable, constant, type-base and call-edge records.
enum RecordTypeCode : int32_t {
  rtNoType = 20,  // the "result" of a procedure; size 0
  rtByte = 21,
  rtShort = 22,
  rtBoolean = 23,
  rtWord = 24,
  rtInteger = 25,
  rtLongint = 26,
  rtReal = 27,  // 4-byte IEEE single
  rtChar = 28,
  rtDword = 29,
  rtPointer = 30,     // a type chain follows
  rtRecord = 31,      // a type chain follows
  rtStructured = 32,  // accepted by readers, never written
  rtEnum = 33,        // enumeration (7000 records follow); also the "unknown" built-in type
  rtVoid = 50,        // accepted by readers, never written
  rtArray = 100,      // a type chain follows
};

// The deepest type a unit file holds: from a variable's type through array elements,
// pointer targets and record fields, at most this many levels. The compiler refuses a deeper
// type at its declaration, so every type it accepts is written and read back whole; readers
// refuse a deeper chain as damaged.
constexpr int kMaxTypeDepth = 32;

// Source positions in records (Ints[2] of routine, variable, constant, type-base and
// call-edge records) keep the file's layout: the line in the high 16 bits, the column in the
// low 16. In memory a position holds 32 bits of each (TSourcePos); a line or column beyond
// 65,535 is stored as 65,535, so a position read back from a file names at most the last line
// the field can hold, never a wrapped small one. Messages are made from the positions in
// memory and always show the true line. (Source-line records hold the whole line number.)
int32_t PositionToRecord(int64_t position);
int64_t PositionFromRecord(int32_t field);

// Name of a record kind ("rkRoutine"), or "" for a kind outside the table.
const char* UlbRecordKindName(int32_t kind);
// Size in bytes of a simple record type code; -1 for the structured and unknown codes.
int RecordTypeCodeSize(int32_t code);

class TULBStructure {
public:
  TULBStructure() = default;
  explicit TULBStructure(int32_t kind) { Ints[0] = kind; }

  // Copies the seven integers and the seven strings, not the Id. The strings are shared, not
  // copied (see TULBString), so this never allocates.
  void Assign(const TULBStructure& other) noexcept;

  // Records come from the block pool (see ulbpool in UlbString.h).
  static void* operator new(std::size_t bytes) { return ulbpool::Allocate(bytes); }
  static void operator delete(void* p, std::size_t bytes) noexcept { ulbpool::Free(p, bytes); }
  int32_t Kind() const { return Ints[0]; }

  int32_t Id = 0;  // the record header; not interpreted by anyone
  std::array<int32_t, 7> Ints{};
  std::array<TULBString, 7> Strs;
};

// Whether the bytes read carried a check of the whole contents that matched them.
enum class TULBCheck {
  None,     // no check at the file's end (written before checks, cut short, bytes added)
  Matched,  // the check matched every byte: the file is as it was written
  Damaged,  // the check does not match, or is of another version: the read failed, no record
};

// The check's bytes at a file's end.
constexpr std::size_t kULBCheckSize = 12;
constexpr int32_t kULBCheckVersion = 1;
// The CRC-32 of `bytes` going on from `crc` (0 to start): the polynomial of zip and PNG.
uint32_t ULBCrc32(std::string_view bytes, uint32_t crc = 0);
// Tests the check at the end of a file's bytes: false, with `why`, when there is one that
// does not match them or is of another version; else `check` says whether there is one.
// `body` is how many bytes stand before the check (all of them without one).
bool TestULBCheck(std::string_view bytes, TULBCheck& check, std::size_t& body, std::string& why);

// How the last read ended (for tools and diagnostics; LoadFromFile's result stays 0/1).
enum class TULBReadEnd {
  None,        // nothing read yet
  Terminated,  // ended at the -1 terminator, nothing behind it
  Stopped,     // stopped by FirstRecordOnly or a stop kind
  CutShort,    // the file ended among a record's integers (that record is dropped)
  Failed,      // result 1: missing file, bad magic, a hostile or cut string, a file error
};

class TULBFile {
public:
  using RecordList = std::vector<std::unique_ptr<TULBStructure>>;

  TULBFile() = default;
  TULBFile(const TULBFile&) = delete;
  TULBFile& operator=(const TULBFile&) = delete;

  // Reader options.
  bool FirstRecordOnly = false;   // stop after the first record
  int32_t StopKindA = -255;       // stop after the first record of this kind
  int32_t StopKindB = -255;       // stop after the first record of this kind
  std::string FileName;           // kept for the owner; the container does not use it

  // Replaces the records by those of the file: 0 on success, 1 on failure. A missing file
  // leaves the records as they are. Whole records read before a failure stay in the list; the
  // record being read when it failed (a damaged length, no memory) is dropped. A text that
  // repeats within the file is held once and shared by every record that has it.
  int LoadFromFile(const std::string& path);
  // The same reading rules over bytes held in memory (no "missing file" case).
  int LoadFromBuffer(std::string_view bytes);
  // Writes the records in list order, then the check, through a temporary file in the same
  // folder that is renamed over `path` only when complete: a failure leaves any previous file
  // untouched. 0 on success, 1 on failure.
  int SaveToFile(const std::string& path) const;
  // The exact bytes that SaveToFile writes.
  std::string SaveToBuffer() const;
  // How many bytes SaveToBuffer gives, and the last `n` bytes before its check (all when
  // fewer; they end with the terminator): the end of the records of the file a container was
  // read whole from or saved to, without laying the rest out.
  std::size_t SavedSize() const;
  std::string SavedTail(std::size_t n) const;

  // Why the last load or save failed, or what cut the last load short ("" when clean).
  const std::string& LastError() const { return lastError_; }
  TULBReadEnd ReadEnd() const { return readEnd_; }
  // Whether the bytes of the last load carried a matching check (Damaged when they carried one
  // that does not match; else None after a failed load).
  // A container saved and handed over as read back (TULBFileCache) counts as checked.
  TULBCheck Check() const { return check_; }

  // The owned records, in order.
  RecordList& Records() { return records_; }
  const RecordList& Records() const { return records_; }
  std::size_t Count() const { return records_.size(); }
  bool Empty() const { return records_.empty(); }
  TULBStructure& operator[](std::size_t i) { return *records_.at(i); }
  const TULBStructure& operator[](std::size_t i) const { return *records_.at(i); }
  TULBStructure* First() { return records_.empty() ? nullptr : records_.front().get(); }
  const TULBStructure* First() const { return records_.empty() ? nullptr : records_.front().get(); }
  TULBStructure* Last() { return records_.empty() ? nullptr : records_.back().get(); }
  const TULBStructure* Last() const { return records_.empty() ? nullptr : records_.back().get(); }

  // Appends a new empty record (Id 0) of the given kind and returns it.
  TULBStructure* Add(int32_t kind = 0);
  // Appends (or inserts before `index`) a record and takes ownership; returns it.
  TULBStructure* Add(std::unique_ptr<TULBStructure> rec);
  TULBStructure* Insert(std::size_t index, std::unique_ptr<TULBStructure> rec);
  // Removes and frees one record; an index out of range does nothing.
  void Delete(std::size_t index);
  // Frees every record.
  void Clear() { records_.clear(); }

  // Index of the first record of `kind` at or after `start`, or -1.
  long IndexOfKind(int32_t kind, std::size_t start = 0) const;
  // The first record of `kind`, or nullptr.
  TULBStructure* FindKind(int32_t kind);
  const TULBStructure* FindKind(int32_t kind) const;

private:
  friend class TULBFileCache;  // hands a written container over as if read back
  friend class TULBFrontReader;
  RecordList records_;
  mutable std::string lastError_;
  TULBReadEnd readEnd_ = TULBReadEnd::None;
  TULBCheck check_ = TULBCheck::None;
};

// Reads the records at the front of a file as more of its bytes come in, going on where the
// last call stopped: the head of a unit file (UnitHeader.h) without reading the rest, and
// without parsing a byte twice however often the window grows.
class TULBFrontReader {
public:
  // Stops after the first record of `stopKind`, as TULBFile::StopKindA does.
  explicit TULBFrontReader(int32_t stopKind);
  ~TULBFrontReader();
  TULBFrontReader(const TULBFrontReader&) = delete;
  TULBFrontReader& operator=(const TULBFrontReader&) = delete;

  // Parses what `front`, the first bytes of a file of `fileSize` bytes (at least as many as the
  // last call had), holds beyond what was parsed before. True once the read is over: File()
  // then holds what LoadFromBuffer over the whole file without its check would (records,
  // ReadEnd, LastError).
  // False while a record goes on behind `front`. The check of the whole contents is not tested
  // (a read that stops at its first routine never reaches it; Check() stays None), but where
  // it stands the records end: a reader that must believe what it reads tests the check
  // first (TestULBCheck).
  bool Feed(std::string_view front, uint64_t fileSize);
  const TULBFile& File() const { return file_; }

private:
  struct State;
  std::unique_ptr<State> state_;
  TULBFile file_;
  bool done_ = false;
};

// Parts of one file (a unit file's head and its end) read without reading it whole. The bytes
// read are kept: a part asked for again, or the whole file read later (TULBFileCache::LoadShared
// goes on with what its head read left), costs no second read of them.
class TULBFileParts {
public:
  // A file held in memory whole.
  explicit TULBFileParts(std::string bytes);
  ~TULBFileParts();
  TULBFileParts(const TULBFileParts&) = delete;
  TULBFileParts& operator=(const TULBFileParts&) = delete;

  uint64_t Size() const { return size_; }
  // The first `n` bytes (all when the file is shorter), valid until the next call; false when
  // they cannot be read (a read error, or a file that shrank meanwhile).
  bool Front(uint64_t n, std::string_view& out);
  // The `length` bytes at `offset`; false when they lie beyond the end or cannot be read.
  bool Read(uint64_t offset, uint64_t length, std::string& out);

private:
  friend class TULBFileCache;
  TULBFileParts(int fd, uint64_t size);
  bool ReadFromFile(uint64_t offset, uint64_t length, char* to, uint64_t& got);
  // The whole file: what was read before and the rest; false on a read error, with `why`.
  bool ReadWhole(std::string& bytes, std::string& why);

  int fd_ = -1;
  uint64_t size_ = 0;
  std::string front_;  // bytes [0, front_.size())
  std::string back_;   // bytes [size_ - back_.size(), size_)
};

// Compiled-unit files read once per build. While a TULBFileCache::Scope lives (the build
// driver opens one per build), LoadShared answers the container it read before for a file
// that is still the same file (same inode, size and modification time): every stage of the
// build (freshness tests, imports, the linker) then shares one read. A file written in the
// meantime is a different file and is read anew. Without a scope every call reads the file.
// The answer is null when the file cannot be read (LoadFromFile's result 1); a file cut short
// is answered, with its ReadEnd() saying so. The heads of the files (OpenParts) go through the
// same cache, so that a build opens each file once: a head read keeps the file open and what
// it read, and the whole read goes on from there.
class TULBFileCache {
public:
  class Scope {
  public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    bool outer_;  // the scope that opened the cache; nested scopes share it
  };
  // `why`, when given, says why the answer is null (LoadFromFile's LastError).
  static std::shared_ptr<const TULBFile> LoadShared(const std::string& path, std::string* why = nullptr);
  // The container held for `path` while it is still the same file, or null; never reads.
  static std::shared_ptr<const TULBFile> Held(const std::string& path);
  // Opens `path` for reads of its parts. Within a scope the parts of a file that stays the
  // same are shared by every reader until the file is read whole; without one, they are the
  // caller's. Null, with `error` saying why ("file not found" for a missing file or one that
  // is no regular file, "cannot open: ...", "cannot read: ..."), when it cannot be opened.
  static std::shared_ptr<TULBFileParts> OpenParts(const std::string& path, std::string& error);
  // Hands a container just written to `path` to the cache, so that the build reads it from
  // memory; does nothing without a scope or when the file cannot be looked at.
  static void Remember(const std::string& path, std::shared_ptr<const TULBFile> file);
  // Hands the records of a container just saved to `path` to the cache, taking them out of
  // `written` (left empty), as they would be read back: the texts that repeat are held once
  // and the read ends at the terminator. Without a scope, or when the file cannot be looked
  // at, `written` is left as it is.
  static void RememberWritten(const std::string& path, TULBFile& written);
  static bool Active();
  // Lets go of every container read so far (the scope stays open): the build's later steps
  // need none of them, and their memory serves those steps.
  static void Forget();
  // How many times a file was opened to be read since the scope opened, in all and of one
  // path (for tests and benchmarks; kept after the scope closes, until the next one opens).
  static std::size_t ReadCount();
  static std::size_t ReadCount(const std::string& path);
  static std::map<std::string, std::size_t> ReadCounts();
};

// The header records of a unit file, made from what the compiler knows (the fields are those
// of UlbRecords.h; every field not named is 0 or empty):
// 1000 with DosDate the source file's DOS date-time, or the current time when it is missing;
std::unique_ptr<TULBStructure> MakeSourceDateRecord(const std::string& sourcePath);
// 1001 with the source file name without folder;
std::unique_ptr<TULBStructure> MakeSourceNameRecord(const std::string& sourcePath);
// 1002 with ClockDependent 1 and ClockText the clock in MHz ("8", "7.3728") when the unit
// calls a clock-dependent built-in, else ClockDependent 0 and ClockText "zzz";
std::unique_ptr<TULBStructure> MakeClockRecord(bool clockDependent, double clockMHz);
// 1003 with the device name.
std::unique_ptr<TULBStructure> MakeDeviceRecord(const std::string& device);
// The clock text of a 1002 record.
std::string UnitClockText(bool clockDependent, double clockMHz);

// The compiled-unit file of a source: the same name with the file name's extension (whatever
// its case) replaced by ".ulb" (a dot inside a folder name is never touched), in the same
// folder, or in the user's cache when that folder cannot be written (see UnitCache.h).
std::string UlbPathOfSource(const std::string& sourcePath);
// The source of a compiled-unit file: the extension replaced by ".apas", in the source folder
// the unit's folder stands for; when no file of that exact name exists, a file of that name
// in another case in the same folder ("LCD.APAS").
std::string SourcePathOfUlb(const std::string& ulbPath);

// One record as a line of text: kind name, Id, the seven integers and the seven strings,
// separated by tabs, each string in double quotes with '\\', '"' and every byte outside
// printable ASCII escaped ("\\xHH"). The dumping tool prints it; tests parse it.
std::string ULBRecordToText(const TULBStructure& rec);
// Escapes a string as ULBRecordToText does (with the quotes), and the reverse; the reverse
// answers false for text that is not such a quoted string.
std::string QuoteULBString(std::string_view s);
bool UnquoteULBString(std::string_view quoted, std::string& out);
// Reads a line of ULBRecordToText back into a record (the kind name is not checked against
// Ints[0]); false for a line of another shape.
bool ParseULBRecordText(std::string_view line, TULBStructure& out);
