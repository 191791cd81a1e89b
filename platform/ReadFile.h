#pragma once
// Reading a whole file that a user or another program may have laid out to hurt us: the
// name may be a FIFO (which would block for ever), a device ("/dev/zero" never ends), a
// folder, or a huge file. Only a regular file within a size limit is read; the check is made
// on the opened descriptor (opened without blocking), so the name cannot change kind between
// a check and the read.
#include <cstdint>
#include <string>

namespace platform {

// The most any file of these programs is read up to, unless a caller names its own limit.
inline constexpr std::uint64_t kMaxReadBytes = std::uint64_t(64) << 20;  // 64 MiB

enum class ReadFailure {
  None,
  Missing,     // no such file (or a link to nothing)
  NotRegular,  // a folder, FIFO, device or socket
  TooLarge,    // larger than the limit
  Unreadable,  // the system refused it or a read failed; ErrorNumber says why
};

struct ReadResult {
  ReadFailure Failure = ReadFailure::None;
  int ErrorNumber = 0;
  std::uint64_t Limit = 0;
  bool Ok() const { return Failure == ReadFailure::None; }
  // One line for the user that names the file (and the limit for a file too large), such
  // as: "\"big.apas\" is larger than 67108864 bytes, the most that can be read".
  std::string Message(const std::string& path) const;
};

// A file opened for reading only when it is a regular file within a limit, judged on the
// opened descriptor; for readers that go through a file in pieces rather than whole. The
// descriptor blocks again once opened, and is closed with the object.
class RegularFile {
public:
  RegularFile() = default;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();
  ReadResult Open(const std::string& path, std::uint64_t limit = kMaxReadBytes);
  int Descriptor() const { return fd_; }
  std::uint64_t Size() const { return size_; }
  bool IsFolder() const { return folder_; }  // after a NotRegular failure: it was a folder

private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  bool folder_ = false;
};

// Reads `path` whole into `bytes` (cleared on failure).
ReadResult ReadRegularFile(const std::string& path, std::string& bytes, std::uint64_t limit = kMaxReadBytes);

// The same for callers that only need to know whether it worked, with the message when not.
bool ReadRegularFile(const std::string& path, std::string& bytes, std::string& error,
                     std::uint64_t limit = kMaxReadBytes);

// Whether `path` names an existing regular file (following links); no file is opened.
bool IsRegularFile(const std::string& path);

}  // namespace platform
