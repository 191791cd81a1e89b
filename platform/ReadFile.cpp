/*
 * Opens regular files under a size limit and reads them whole, reporting each failure as a
 * ReadResult that can word its own message. RegularFile makes the checks and owns the descriptor;
 * ReadRegularFile opens through it, then reads until the system reports the end, because the size
 * seen at opening is only a first guess. The overload with an error string wraps that one and adds
 * the text.
 */
#include "ReadFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "NumberText.h"

namespace platform {

std::string ReadResult::Message(const std::string& path) const {
  const std::string name = "\"" + path + "\"";
  switch (Failure) {
    case ReadFailure::None: return {};
    case ReadFailure::Missing: return "File " + name + " was not found.";
    case ReadFailure::NotRegular: return name + " is not a regular file.";
    case ReadFailure::TooLarge:
      return name + " is larger than " + IntToText(static_cast<int64_t>(Limit)) +
             " bytes, the most that can be read.";
    case ReadFailure::Unreadable: break;
  }
  // Number 0 would be worded as success by strerror, so EIO takes its place.
  return "Cannot read " + name + ": " + std::strerror(ErrorNumber ? ErrorNumber : EIO) + ".";
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

ReadResult RegularFile::Open(const std::string& path, std::uint64_t limit) {
  ReadResult r;
  r.Limit = limit;
  auto fail = [&](ReadFailure why, int err) {
    r.Failure = why;
    r.ErrorNumber = err;
    return r;
  };
  // An object may be opened again: the earlier descriptor is closed and the fields are reset
  // first, so a failed call leaves no size or folder flag from the file before.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  folder_ = false;
  if (path.empty()) return fail(ReadFailure::Missing, ENOENT);
  // O_NONBLOCK: opening a FIFO without a writer must not wait; O_NOCTTY: a terminal named
  // here never becomes ours.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    // ENOTDIR means that a parent in the path is not a folder, so nothing can exist under that
    // name and it counts as missing.
    return fail(err == ENOENT || err == ENOTDIR ? ReadFailure::Missing : ReadFailure::Unreadable, err);
  }
  // The object owns the descriptor before the checks run, so the failure returns below need not
  // close it; the destructor or the next Open does.
  fd_ = fd;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return fail(ReadFailure::Unreadable, errno);
  folder_ = S_ISDIR(st.st_mode);
  if (!S_ISREG(st.st_mode)) return fail(ReadFailure::NotRegular, 0);
  if (st.st_size < 0 || std::uint64_t(st.st_size) > limit) return fail(ReadFailure::TooLarge, 0);
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  size_ = std::uint64_t(st.st_size);
  return r;
}

ReadResult ReadRegularFile(const std::string& path, std::string& bytes, std::uint64_t limit) {
  bytes.clear();
  ReadResult r;
  r.Limit = limit;
  auto fail = [&](ReadFailure why, int err) {
    bytes.clear();
    bytes.shrink_to_fit();
    r.Failure = why;
    r.ErrorNumber = err;
    return r;
  };
  RegularFile file;
  if (const ReadResult opened = file.Open(path, limit); !opened.Ok()) return fail(opened.Failure, opened.ErrorNumber);
  const int fd = file.Descriptor();
  try {
    bytes.resize(std::size_t(file.Size()));
    std::size_t done = 0;
    // The file may grow while it is read: read on to its end, but never past the limit.
    for (;;) {
      // A full buffer does not prove the end of the file. Below the limit it grows by up to 64 KiB
      // and reading goes on. At the limit a one-byte probe decides: with a limit of 100 and a file
      // of 100 bytes the probe reads 0 and the file is accepted, while one more byte makes it
      // TooLarge.
      if (done == bytes.size()) {
        if (std::uint64_t(done) >= limit) {
          char probe;
          const ssize_t n = ::read(fd, &probe, 1);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) return fail(ReadFailure::Unreadable, errno);
          if (n > 0) return fail(ReadFailure::TooLarge, 0);
          break;
        }
        const std::uint64_t grown = std::min<std::uint64_t>(limit, std::uint64_t(done) + 65536);
        bytes.resize(std::size_t(grown));
      }
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(ReadFailure::Unreadable, errno);
      if (n == 0) break;
      done += std::size_t(n);
    }
    // Cuts off the unused growth, and also the surplus when the file shrank after it was opened.
    bytes.resize(done);
  } catch (const std::bad_alloc&) {
    return fail(ReadFailure::Unreadable, ENOMEM);
  }
  return r;
}

bool ReadRegularFile(const std::string& path, std::string& bytes, std::string& error, std::uint64_t limit) {
  const ReadResult r = ReadRegularFile(path, bytes, limit);
  // On success the message is empty, so `error` keeps no text from an earlier call.
  error = r.Message(path);
  return r.Ok();
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace platform
