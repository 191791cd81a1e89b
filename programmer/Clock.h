#pragma once
// The clock of chipburn: waits and time-outs go through it, so tests and chipburn-trace
// run them on a virtual clock that costs no time.
#include <cstdint>
#include <functional>

#include "Pump.h"

namespace chipburn {

class IClock {
public:
  virtual ~IClock() = default;
  // Milliseconds since an arbitrary start.
  virtual std::int64_t NowMs() = 0;
  // Waits `ms` milliseconds, letting the user interface run all the while.
  virtual void WaitMs(std::int64_t ms, platform::IPump& pump) = 0;
  // Wall-clock seconds since the epoch (seeds the random generator).
  virtual std::int64_t EpochSeconds() = 0;
};

class SystemClock final : public IClock {
public:
  std::int64_t NowMs() override;
  void WaitMs(std::int64_t ms, platform::IPump& pump) override;
  std::int64_t EpochSeconds() override;
};

// Time moves only by waits; every wait is reported to an observer (the wire trace).
class VirtualClock final : public IClock {
public:
  std::int64_t NowMs() override { return now_; }
  void WaitMs(std::int64_t ms, platform::IPump& pump) override;
  std::int64_t EpochSeconds() override { return 1700000000 + now_ / 1000; }
  void Advance(std::int64_t ms) { now_ += ms; }
  std::function<void(std::int64_t)> onWait;

private:
  std::int64_t now_ = 0;
};

}  // namespace chipburn
