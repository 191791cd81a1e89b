#pragma once
// The state that chipburn's main window, chip windows, block transfers, HEX files and
// views share, as one object: the current chip window, the stop request, what Write
// programs and Verify compares, the difference counters, the target clock, the file
// names, the pending command-line options, the four memory images and the write delays.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "HexFile.h"  // the image sizes

namespace chipburn {

class TATForm;

struct ProgrammerState {
  TATForm* CurrentChipForm = nullptr;
  bool AbortRequested = false;
  bool ProgFlash = true, ProgEeprom = true, ProgLock = true, ProgFuse = true;
  bool VerifyFlash = true, VerifyEeprom = true, VerifyLock = true, VerifyFuse = true;
  bool VerifyAfterWrite = true;
  std::uint32_t FlashErrors = 0, EepromErrors = 0, LockErrors = 0, FuseErrors = 0;
  double TargetClockMHz = 4.0;
  std::string FlashFileName, EepromFileName;
  bool ShowTimes = false;
  // The eight option slots of the last command line (device, FLASH file, erase, blank
  // check, write, verify, read, timing); HasPendingOptions is false until one was parsed.
  std::array<std::string, 8> PendingOptions;
  bool HasPendingOptions = false;

  std::vector<std::uint8_t> FlashImage = std::vector<std::uint8_t>(kFlashImageSize, 0);
  std::vector<std::uint8_t> FlashVerifyImage = std::vector<std::uint8_t>(kFlashImageSize, 0);
  std::vector<std::uint8_t> EepromImage = std::vector<std::uint8_t>(kEepromImageSize, 0);
  std::vector<std::uint8_t> EepromVerifyImage = std::vector<std::uint8_t>(kEepromImageSize, 0);
  std::uint16_t FlashWriteDelay = 0, EepromWriteDelay = 0;

  std::string ProgrammerName;
  std::uint32_t ProgrammerVersion = 0;
  // The device whose name and firmware the main status bar shows ("" when it shows none).
  std::string ShownProgrammerPath;
};

}  // namespace chipburn
