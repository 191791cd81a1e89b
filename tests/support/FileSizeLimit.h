#pragma once
// A full disk for one scope: the process may write files only up to `bytes` (RLIMIT_FSIZE);
// a write beyond that fails with EFBIG instead of raising SIGXFSZ. The old limit and signal
// handling come back afterwards. Each test runs in a process of its own under ctest, so no
// other test shares the limit.
#include <sys/resource.h>

#include <csignal>

class ScopedFileSizeLimit {
public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldSignal_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
  rlimit old_ {};
  void (*oldSignal_)(int) = SIG_DFL;
};
