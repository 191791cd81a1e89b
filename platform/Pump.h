#pragma once
// Long work that runs on the GUI thread (builds, simulation runs, programming) lets the
// event loop run through an IPump handed to it, so the core never includes Qt. The user
// cancels through a CancelFlag that an event handler sets while the loop runs; the work
// looks at it after each pump and stops at the next safe point.
#include <atomic>

namespace platform {

class IPump {
public:
  virtual ~IPump() = default;
  // Runs pending events of the user interface, then returns.
  virtual void ProcessMessages() = 0;
};

// Headless use (tests, command-line tools): nothing to pump.
class NullPump final : public IPump {
public:
  void ProcessMessages() override {}
};

// A shared no-op pump for callers that have none.
inline IPump& NoPump() {
  static NullPump pump;
  return pump;
}

// The cancellation flag: set by the user interface (or another thread), read by the work.
class CancelFlag {
public:
  void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  void Reset() { cancelled_.store(false, std::memory_order_relaxed); }
  bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

private:
  std::atomic<bool> cancelled_{false};
};

// Pumps (when there is a pump) and tells whether the work must stop; either may be null.
inline bool PumpAndCheckCancel(IPump* pump, const CancelFlag* cancel) {
  if (pump) pump->ProcessMessages();
  return cancel && cancel->Cancelled();
}

}  // namespace platform
