#include "UnitHeader.h"

#include <algorithm>
#include <functional>
#include <new>
#include <span>

#include "DosDateTime.h"
#include "Paths.h"
#include "UlbRecords.h"
#include "UnitFreshness.h"
#include "unULBFile.h"

namespace {

// Most heads (date, call edges, names, uses) fit the first chunk; a longer one doubles it.
constexpr uint64_t kFirstChunk = 4096;

TUnitHeader::Use UseOf(const TULBStructure& rec) {
  const UlbUses use(rec);
  return {std::string(use.UnitName()), std::string(use.Fingerprint())};
}

// The head of a file as read: its records up to the first routine (that one included).
struct Head {
  std::span<const std::unique_ptr<TULBStructure>> records;
  bool whole = false;  // read up to the first routine or the terminator
  std::string error;   // why not
  TULBCheck check = TULBCheck::None;  // the check of the whole file, when it was read whole
  uint64_t size = 0;   // the file's size
  // The last `length` bytes of the file before its check; false when they cannot be read.
  std::function<bool(uint64_t length, std::string& out)> tail;
};

// What the head answers; with `checkEnd`, also that the file ends as a whole one does, and
// that the head has its date and clock records.
bool Interpret(const Head& head, TUnitHeader& header, std::string& error, bool checkEnd) {
  header = TUnitHeader();
  error = head.error;
  if (!head.whole && checkEnd) return false;
  if (!checkEnd) {
    // The uses records read before a cut still count.
    for (const auto& rec : head.records)
      if (rec->Kind() == rkUses) header.Uses.push_back(UseOf(*rec));
    return head.whole;
  }
  // Nothing of a file is believed before its check is: a byte changed anywhere in it (in its
  // code as much as in its head) makes it another unit.
  if (head.check != TULBCheck::Matched) {
    error = kUnitFileWithoutCheck;
    return false;
  }
  const TULBStructure* first = head.records.empty() ? nullptr : head.records.front().get();
  if (!first || first->Kind() != rkSourceDate) {
    error = "the file has no source date at its head";
    return false;
  }
  const UlbSourceDate date(*first);
  header.SourceDate = date.DosDate();
  header.Fingerprint = date.Fingerprint();
  const TULBStructure* clock = nullptr;
  for (const auto& rec : head.records) {
    if (rec->Kind() == rkClock && !clock) clock = rec.get();
    if (rec->Kind() == rkUses) header.Uses.push_back(UseOf(*rec));
  }
  if (!clock) {
    error = "the file has no clock record at its head";
    return false;
  }
  header.Clock = UlbClock(*clock).ClockText();

  // A whole file ends with the clock record again and the terminator (before its check):
  // exactly the bytes that record writes (after its header, which no reader interprets).
  TULBFile closing;
  closing.Add()->Assign(*clock);
  const std::string written = closing.SaveToBuffer();
  constexpr std::size_t kMagicAndHeader = 3 + 4;
  if (written.size() <= kMagicAndHeader + kULBCheckSize) {
    error = "the file cannot be checked";
    return false;
  }
  const std::string expected = written.substr(kMagicAndHeader, written.size() - kMagicAndHeader - kULBCheckSize);
  std::string tail;
  if (head.size < expected.size() + 3 + kULBCheckSize || !head.tail(expected.size(), tail) || tail != expected) {
    error = "the file is incomplete (it does not end with its clock record)";
    return false;
  }
  return true;
}

// Reads the head from the front of the file, in growing chunks, each parsed on from where
// the last one stopped. With `checkEnd` the whole file is read at once: the head is only
// believed once the check of the whole file is (and a whole read that follows takes the bytes
// read here).
bool ReadHead(TULBFileParts& parts, TUnitHeader& header, std::string& error, bool checkEnd) {
  TULBFrontReader reader(rkRoutineStart);
  const uint64_t size = parts.Size();
  TULBCheck check = TULBCheck::None;
  for (uint64_t chunk = checkEnd ? std::max<uint64_t>(size, 1) : kFirstChunk;; chunk *= 2) {
    std::string_view front;
    if (!parts.Front(std::min(chunk, size), front)) {
      header = TUnitHeader();
      error = "the file cannot be read";
      return false;
    }
    if (checkEnd && front.size() == size) {
      std::size_t body = 0;
      if (!TestULBCheck(front, check, body, error)) {
        header = TUnitHeader();
        return false;
      }
    }
    if (reader.Feed(front, size)) break;
  }
  const TULBFile& read = reader.File();
  Head head;
  head.records = read.Records();
  head.whole = read.ReadEnd() == TULBReadEnd::Stopped || read.ReadEnd() == TULBReadEnd::Terminated;
  if (!head.whole) head.error = !read.LastError().empty() ? read.LastError() : std::string("the file is cut short");
  head.check = check;
  head.size = size;
  head.tail = [&](uint64_t length, std::string& out) {
    return size >= kULBCheckSize && length <= size - kULBCheckSize &&
           parts.Read(size - kULBCheckSize - length, length, out);
  };
  return Interpret(head, header, error, checkEnd);
}

// The head of a file the build holds whole, as a read of the file would find it: the file is
// exactly the bytes its records are saved as.
bool HeadOfContainer(const TULBFile& file, TUnitHeader& header, std::string& error, bool checkEnd) {
  const auto& records = file.Records();
  std::size_t n = 0;
  while (n < records.size() && records[n]->Kind() != rkRoutineStart) ++n;
  Head head;
  head.records = std::span(records.data(), std::min(n + 1, records.size()));
  head.whole = true;
  head.check = file.Check();
  head.size = file.SavedSize();
  head.tail = [&](uint64_t length, std::string& out) {
    if (length > head.size) return false;
    out = file.SavedTail(static_cast<std::size_t>(length));
    return true;
  };
  return Interpret(head, header, error, checkEnd);
}

bool ReadHeadOfFile(const std::string& path, TUnitHeader& header, std::string& error, bool checkEnd) {
  header = TUnitHeader();
  error.clear();
  try {
    // Within a build, a file read whole already is not read again, and the head of one that
    // is not is read once and shared (TULBFileCache).
    const auto held = TULBFileCache::Held(path);
    if (held && held->ReadEnd() == TULBReadEnd::Terminated) return HeadOfContainer(*held, header, error, checkEnd);
    const auto parts = TULBFileCache::OpenParts(path, error);
    return parts && ReadHead(*parts, header, error, checkEnd);
  } catch (const std::bad_alloc&) {
    header = TUnitHeader();
    error = "out of memory";
    return false;
  }
}

}  // namespace

bool ParseUnitHeader(std::string_view bytes, TUnitHeader& header, std::string& error) {
  TULBFileParts parts{std::string(bytes)};
  return ReadHead(parts, header, error, true);
}

bool ReadUnitHeader(const std::string& path, TUnitHeader& header, std::string& error) {
  return ReadHeadOfFile(path, header, error, true);
}

bool ReadUnitUses(const std::string& path, std::vector<TUnitHeader::Use>& uses) {
  TUnitHeader header;
  std::string error;
  const bool ok = ReadHeadOfFile(path, header, error, false);
  uses = std::move(header.Uses);
  return ok;
}

bool UnitHeadIsStale(const std::string& sourcePath) {
  TUnitHeader header;
  std::string error;
  if (!ReadUnitHeader(UlbPathOfSource(sourcePath), header, error)) return true;
  const int32_t stamp = platform::FileAgeDos(sourcePath);
  if (stamp == -1) return false;  // no source to compare with
  return stamp != header.SourceDate;
}
