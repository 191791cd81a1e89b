#include "ReplaceFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace platform {

namespace {

// 64 bits from the kernel's generator, or from the clock, the process and a counter when
// it has none to give: the name must not be guessable, and O_EXCL refuses a name that was.
std::string RandomSuffix() {
  static std::atomic<unsigned long long> counter{0};
  unsigned long long value = 0;
  if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != ssize_t(sizeof value)) {
    timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    value = (static_cast<unsigned long long>(ts.tv_nsec) << 20) ^ static_cast<unsigned long long>(ts.tv_sec) ^
            (static_cast<unsigned long long>(::getpid()) << 40) ^ (++counter * 0x9E3779B97F4A7C15ull);
  }
  static const char digits[] = "0123456789abcdefghijklmnopqrstuv";
  std::string s;
  for (int i = 0; i < 13; ++i, value >>= 5) s += digits[value & 31];
  return s;
}

bool WriteAll(int fd, std::string_view bytes, int& err) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      return false;
    }
    done += std::size_t(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The temporary file's path: in the target's folder, named after the start of the target's
// name and a random suffix. Only the start: a target whose name is near the system's limit
// (255 bytes) must not fail because its temporary name grew past it.
std::string TemporaryPath(const std::string& target) {
  constexpr std::size_t kStem = 32;
  const std::size_t slash = target.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::size_t stem = std::min(kStem, target.size() - start);
  // Never half of a UTF-8 character.
  while (stem > 0 && stem < target.size() - start && (static_cast<unsigned char>(target[start + stem]) & 0xC0) == 0x80)
    --stem;
  return target.substr(0, start + stem) + ".tmp-" + RandomSuffix();
}

}  // namespace

bool ReplaceFileWith(const std::string& path, const std::function<bool(const WriteSink&)>& produce,
                     int* errorNumber, LinkHandling links) {
  auto fail = [&](int err) {
    if (errorNumber) *errorNumber = err;
    return false;
  };
  if (path.empty()) return fail(ENOENT);
  std::string target = path;
  if (links == LinkHandling::WriteThrough) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  struct stat old {};
  const bool exists = ::lstat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return fail(EISDIR);

  // The temporary file lies beside the target so that the rename stays on one file system.
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = TemporaryPath(target);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return fail(errno);
  }
  if (fd < 0) return fail(EEXIST);
  int err = 0;
  if (exists && S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 07777) != 0) err = errno;
  if (err == 0) {
    int writeErr = 0;
    const WriteSink sink = [&](std::string_view bytes) { return WriteAll(fd, bytes, writeErr); };
    bool produced = false;
    try {
      produced = produce(sink);
    } catch (const std::bad_alloc&) {
      writeErr = writeErr ? writeErr : ENOMEM;
    }
    if (!produced || writeErr != 0) err = writeErr ? writeErr : EIO;
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    return fail(err);
  }
  // The new name itself reaches the disk with its folder.
  const int dir = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool ReplaceFileContents(const std::string& path, const std::string& bytes, int* errorNumber, LinkHandling links) {
  return ReplaceFileWith(path, [&](const WriteSink& write) { return write(bytes); }, errorNumber, links);
}

std::string WriteFailureText(const std::string& path, int errorNumber) {
  return "Cannot write \"" + path + "\": " + std::strerror(errorNumber ? errorNumber : EIO) + ".";
}

}  // namespace platform
