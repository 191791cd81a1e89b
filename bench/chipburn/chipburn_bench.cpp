// 256 KB of random data written and verified on an emulated ATmega2560: the time the host
// side takes and the USB transactions it needs (3 per FLASH block written, 2 per block
// read, 2 per segment change, plus the fixed cost of connecting and disconnecting).
#include <chrono>
#include <cstdio>
#include <random>

#include "ChipForm.h"
#include "EmulatedProgrammer.h"
#include "RecordingPorts.h"

using namespace chipburn;

int main() {
  EmulatedProgrammer emu("ATmega2560");
  RecordingUi ui;
  RecordingProgress progress;
  RecordingStatus status;
  QueuePoster poster;
  VirtualClock clock;
  ProgrammerCore core(emu, ui, progress, status, clock, platform::NoPump(), poster);
  core.usb.Enumerate();
  auto form = ShowChipForm(core, "ATmega2560", nullptr);
  std::mt19937 gen(1);
  for (std::size_t i = 0; i < 262144; ++i) core.state.FlashImage[i] = std::uint8_t(gen() & 0xFF);
  core.state.ProgEeprom = core.state.VerifyEeprom = false;

  const auto t0 = std::chrono::steady_clock::now();
  const OpResult w = form->Write();
  const EmulatorCounts afterWrite = emu.counts;
  const auto t1 = std::chrono::steady_clock::now();
  const OpResult v = form->Verify();
  const auto t2 = std::chrono::steady_clock::now();
  auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
  std::printf("write  %s  %.1f ms  transactions %ld (control write %ld, control read %ld, bulk out %ld, bulk in %ld)\n",
              w == OpResult::Completed ? "ok" : "FAILED", ms(t0, t1), afterWrite.Total(), afterWrite.controlWrites,
              afterWrite.controlReads, afterWrite.bulkOut, afterWrite.bulkIn);
  const long vt = emu.counts.Total() - afterWrite.Total();
  std::printf("verify %s  %.1f ms  transactions %ld  flash errors %u\n", v == OpResult::Completed ? "ok" : "FAILED",
              ms(t1, t2), vt, core.state.FlashErrors);
  std::printf("blocks of %u bytes: %u written, %u read; device time %ld ms, host waits %lld ms\n",
              core.usb.TransferSize, 262144 / core.usb.TransferSize, 262144 / core.usb.TransferSize,
              emu.deviceDelayMs(), static_cast<long long>(clock.NowMs()));
  return w == OpResult::Completed && v == OpResult::Completed && core.state.FlashErrors == 0 ? 0 : 1;
}
