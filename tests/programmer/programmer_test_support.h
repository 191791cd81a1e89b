#pragma once
// A programmer core wired to an emulated device, a virtual clock and recording ports.
#include <functional>
#include <string>
#include <vector>

#include "EmulatedProgrammer.h"
#include "Primitives.h"
#include "RecordingPorts.h"
#include "WireTrace.h"

namespace chipburn {

// A pump that runs a test's hook while an operation lets the user interface run.
struct HookPump : platform::IPump {
  std::function<void()> hook;
  void ProcessMessages() override {
    if (hook) hook();
  }
};

struct EmuBench {
  explicit EmuBench(const std::string& chip = "ATmega8", const std::string& product = "LNK42Q Firmware v1.10")
      : emu(chip), core(emu, ui, progress, status, clock, pump, poster) {
    emu.devices[0].product = product;
    emu.SetTrace(&trace);
    clock.onWait = [this](std::int64_t ms) { trace.Wait(ms); };
    core.usb.Enumerate();
  }
  // Opens the device and puts the chip into programming mode, then forgets the trace.
  bool OpenAndEnable() {
    if (!core.usb.OpenDevice()) return false;
    core.queue.QueueAdd(Command(ProgCommand::cmdProgMode, {kProgModeEnter}), 1, 0);
    core.queue.QueueRun();
    SpiTransfer(core, {0xAC, 0x53}, 2, 1, 2, 2, 0);
    trace.Clear();
    emu.counts = {};
    emu.ResetFaultCounters();
    return core.queue.prog.SpiResult[0] == 0x53;
  }
  std::vector<std::string> Lines() const { return trace.Lines(); }

  HookPump pump;
  EmulatedProgrammer emu;
  WireTrace trace;
  VirtualClock clock;
  RecordingUi ui;
  RecordingProgress progress;
  RecordingStatus status;
  QueuePoster poster;
  ProgrammerCore core;
};

}  // namespace chipburn
