#pragma once
// The programming primitives: a block of serial-programming instructions with checksum
// and retry, FLASH and EEPROM block transfers between the images and the chip, the
// programmer's identity and firmware checks, and the serial-clock timing byte.
#include <cstdint>
#include <string>
#include <vector>

#include "CommandQueue.h"
#include "ProgrammerState.h"

namespace chipburn {

enum class OpResult { Completed, Aborted, Failed };

// The programmer core: the open-device layer, both queues, the shared state and the
// user-interface ports, as every chip window and the main window reach them.
struct ProgrammerCore {
  ProgrammerCore(ProgrammerLink& link, IUi& ui, IProgress& progress, IStatus& status, IClock& clock,
                 platform::IPump& pump, IPoster& poster);
  ProgrammerState state;
  IUi& ui;
  IProgress& progress;
  IStatus& status;
  IClock& clock;
  platform::IPump& pump;
  IPoster& poster;
  UsbDevices usb;
  CommandQueue queue;      // programming channel
  CommandQueue infoQueue;  // info channel
};

constexpr int kMaxTries = 5;

// Runs `instrCount` instructions of `bytesPerInstr` bytes from `bytes` (the first
// `byteCount` of them), collecting `bytesBack` bytes each in SpiResult. False after the
// failure box; the stop request (AbortRequested) stays the user's alone, so the caller
// ends its operation as failed, not aborted. The block transfers likewise return Failed.
bool SpiTransfer(ProgrammerCore& core, const std::vector<std::uint8_t>& bytes, std::uint16_t byteCount,
                 std::uint16_t instrCount, std::uint16_t bytesBack, std::uint16_t bytesPerInstr, std::uint16_t delayMs);

// Block transfers. `flashSize` is the chip's FLASH size (segment selection above 128 KB).
OpResult WriteFlashBlocks(ProgrammerCore& core, std::uint32_t size, std::uint16_t pageBytes, std::uint32_t flashSize);
OpResult ReadFlashBlocks(ProgrammerCore& core, std::uint32_t size, std::vector<std::uint8_t>& dest, std::uint32_t flashSize);
OpResult WriteEepromBlocks(ProgrammerCore& core, std::uint32_t size);
OpResult ReadEepromBlocks(ProgrammerCore& core, std::uint32_t size, std::vector<std::uint8_t>& dest);

bool CheckProgrammerIdentity(ProgrammerCore& core, const std::string& name);
std::vector<std::string> ParseInfoBlock(const std::uint8_t* block, std::size_t size);
bool CheckFirmware(ProgrammerCore& core, const std::string& name, std::uint32_t minVersion, std::uint32_t maxVersion);
std::string HardwareName(const ProgCells& cells);
std::uint32_t FirmwareVersion(const ProgCells& cells);
std::uint8_t SpiTimingForClock(std::uint32_t cycles, double targetClockMHz);

}  // namespace chipburn
