/*
 * The real clock sleeps in short slices and pumps messages between them, while the virtual one
 * pumps once and just adds the wait to its time.
 */
#include "Clock.h"

#include <chrono>
#include <thread>

namespace chipburn {

std::int64_t SystemClock::NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::WaitMs(std::int64_t ms, platform::IPump& pump) {
  const std::int64_t end = NowMs() + ms;
  for (;;) {
    pump.ProcessMessages();
    const std::int64_t left = end - NowMs();
    if (left <= 0) break;
    // Slices of at most 5 ms keep the pump turning: a 12 ms wait sleeps 5, 5 and then about 2.
    std::this_thread::sleep_for(std::chrono::milliseconds(left < 5 ? left : 5));
  }
}

std::int64_t SystemClock::EpochSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void VirtualClock::WaitMs(std::int64_t ms, platform::IPump& pump) {
  pump.ProcessMessages();
  if (ms <= 0) return;
  now_ += ms;
  if (onWait) onWait(ms);
}

}  // namespace chipburn
