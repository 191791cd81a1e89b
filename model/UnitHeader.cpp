#include "UnitHeader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "DosDateTime.h"
#include "Paths.h"
#include "UlbRecords.h"
#include "unULBFile.h"

namespace {

// Most heads (date, call edges, names, uses) fit the first chunk; a longer one doubles it.
constexpr uint64_t kFirstChunk = 4096;

// Reads `length` bytes at `offset` into `out`; false on a read error.
using ReadAt = std::function<bool(uint64_t offset, uint64_t length, std::string& out)>;

TUnitHeader::Use UseOf(const TULBStructure& rec) {
  const UlbUses use(rec);
  return {std::string(use.UnitName()), std::string(use.Fingerprint())};
}

// Reads the head; with `checkEnd`, also that the file ends as a whole one does, and that the
// head has its date and clock records.
bool ParseHead(uint64_t size, const ReadAt& readAt, TUnitHeader& header, std::string& error, bool checkEnd = true) {
  header = TUnitHeader();
  error.clear();
  TULBFile head;
  head.StopKindA = rkRoutineStart;
  std::string bytes;
  for (uint64_t chunk = kFirstChunk;; chunk *= 2) {
    const uint64_t n = std::min(chunk, size);
    if (!readAt(0, n, bytes)) {
      error = "the file cannot be read";
      return false;
    }
    const int failed = head.LoadFromBuffer(bytes);
    const TULBReadEnd end = head.ReadEnd();
    if (failed == 0 && (end == TULBReadEnd::Stopped || end == TULBReadEnd::Terminated)) break;
    // Stopped inside a record: the chunk ended there, or the file does.
    if (n == size) {
      error = !head.LastError().empty() ? head.LastError() : std::string("the file is cut short");
      if (!checkEnd) break;  // the uses records read before the cut still count
      return false;
    }
  }
  if (!checkEnd) {
    for (const auto& rec : head.Records())
      if (rec->Kind() == rkUses) header.Uses.push_back(UseOf(*rec));
    return error.empty();
  }
  const TULBStructure* first = head.First();
  if (!first || first->Kind() != rkSourceDate) {
    error = "the file has no source date at its head";
    return false;
  }
  const UlbSourceDate date(*first);
  header.SourceDate = date.DosDate();
  header.Fingerprint = date.Fingerprint();
  const TULBStructure* clock = nullptr;
  for (const auto& rec : head.Records()) {
    if (rec->Kind() == rkClock && !clock) clock = rec.get();
    if (rec->Kind() == rkUses) header.Uses.push_back(UseOf(*rec));
  }
  if (!clock) {
    error = "the file has no clock record at its head";
    return false;
  }
  header.Clock = UlbClock(*clock).ClockText();

  // A whole file ends with the clock record again and the terminator: exactly the bytes
  // that record writes (after its header, which no reader interprets).
  TULBFile closing;
  closing.Add()->Assign(*clock);
  const std::string written = closing.SaveToBuffer();
  constexpr std::size_t kMagicAndHeader = 3 + 4;
  if (written.size() <= kMagicAndHeader) {
    error = "the file cannot be checked";
    return false;
  }
  const std::string expected = written.substr(kMagicAndHeader);
  std::string tail;
  if (size < expected.size() + 3 || !readAt(size - expected.size(), expected.size(), tail) || tail != expected) {
    error = "the file is incomplete (it does not end with its clock record)";
    return false;
  }
  return true;
}

}  // namespace

bool ParseUnitHeader(std::string_view bytes, TUnitHeader& header, std::string& error) {
  return ParseHead(bytes.size(),
                   [&](uint64_t offset, uint64_t length, std::string& out) {
                     if (offset > bytes.size() || length > bytes.size() - offset) return false;
                     out.assign(bytes.substr(offset, length));
                     return true;
                   },
                   header, error);
}

namespace {

bool ReadHeadOfFile(const std::string& path, TUnitHeader& header, std::string& error, bool checkEnd) {
  header = TUnitHeader();
  struct stat st {};
  // Only a regular file: a folder, a device or a pipe has no size to check lengths against.
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "file not found";
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::fstat(fd, &st) != 0) {
    error = std::string("cannot read: ") + std::strerror(errno);
    return false;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  return ParseHead(
      size,
      [&](uint64_t offset, uint64_t length, std::string& out) {
        if (offset > size || length > size - offset) return false;
        out.resize(length);
        uint64_t done = 0;
        while (done < length) {
          const ssize_t got = ::pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
          if (got < 0 && errno == EINTR) continue;
          if (got <= 0) return false;  // an error, or a file that shrank meanwhile
          done += static_cast<uint64_t>(got);
        }
        return true;
      },
      header, error, checkEnd);
}

}  // namespace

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
