#pragma once
// The main window of chipburn without its window: the chip list and target clock, the
// chip window of the selected chip, the Read, Verify, Write and Erase drivers with their
// boxes, the FLASH and EEPROM HEX files with their recent lists, the settings, the
// command line and the action chain that its posted messages drive.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ChipForm.h"
#include "RecentList.h"

namespace platform {
class IniFile;
class Registry;
}

namespace chipburn {

// The Setup window's check boxes.
struct TSetup {
  bool ProgramMemory = true, Eeprom = true, LockBits = true, FuseBits = true;
  bool VerifyChipWrites = true;
};

// What one driver run left, for logs and chipburn-trace.
struct TOperationRecord {
  std::string Name;  // "Read", "Verify", "Write", "Erase"
  OpResult Result;
  std::uint32_t FlashErrors, EepromErrors, LockErrors, FuseErrors;
};

const char* OpResultName(OpResult r);

class TProgrammerMain {
public:
  static const double kClocks[16];

  // `registry` and `mcuSettings` may be null (nothing stored).
  TProgrammerMain(ProgrammerCore& core, platform::Registry* registry, platform::IniFile* mcuSettings);
  ~TProgrammerMain();

  // The first activation: settings and recent lists from the registry, chip and clock,
  // then the command line (arguments without the program path) and WM_NEXT_ACTION.
  void FirstActivation(const std::vector<std::string>& args, const std::string& callerDir);
  // A command line: fills the option slots, selects the chip, loads or reloads the files.
  void ParseCommandLine(const std::vector<std::string>& args, const std::string& callerDir);

  // Chip list (index into the chip table) and clock list (index into kClocks).
  bool SelectChip(int index);
  void SelectClock(int index);
  int ChipListIndex() const { return chipIndex_; }
  int ClockIndex() const { return clockIndex_; }
  TChipForm* Chip() { return chip_.get(); }

  // The drivers; each posts WM_NEXT_ACTION when it completed, and ends the chain otherwise.
  OpResult RunRead();
  OpResult RunVerify();
  OpResult RunWrite();
  OpResult RunErase();

  // HEX files. The reloads are false when the file is there and did not load.
  bool LoadFlashHexFile(const std::string& fileName);
  bool LoadEepromHexFile(const std::string& fileName);
  bool ReloadFlash();
  bool ReloadEeprom();
  bool SaveFlash(const std::string& fileName);
  bool SaveEeprom(const std::string& fileName);
  void ChooseRecentFlash(int n);
  void ChooseRecentEeprom(int n);
  TRecentList RecentFlash{'F'}, RecentEeprom{'E'};

  // Setup OK: the settings are written.
  void ApplySetup(const TSetup& setup);
  TSetup Setup;

  // Dispatches one window message of the main window.
  void HandleMessage(int message);

  // The device list changed: a programmer that the status bar names and that is no longer
  // on the bus is no longer named.
  void DevicesChanged();

  // chipburn's exit status (TExitCode): the worst of what happened since the start, an
  // operation that did not complete (or a verify that found differences) or a refused
  // command line.
  int ExitCode() const { return exitCode_; }

  std::string Caption() const;
  std::string FormatHardwareInfo() const;
  std::vector<TOperationRecord> Log;

  // Closing: chip window state to the INI, "AT Index" and "AT SPI Clk" to the registry.
  void Close();

private:
  void RunNextAction();
  bool RefuseDataBeyondChip(bool flash, bool eeprom, const char* nothingDone);
  void EndOperation(const char* name, OpResult r, bool chainGoesOn);
  void ShowDuration(const char* caption, std::int64_t startMs);
  void SaveRecent();
  void UpdateFilePanels();
  void ClearPendingActions();
  bool ActionsPending() const;

  ProgrammerCore& core_;
  platform::Registry* registry_;
  platform::IniFile* ini_;
  std::unique_ptr<TChipForm> chip_;
  void NoteExit(int code) { exitCode_ = std::max(exitCode_, code); }

  int chipIndex_ = 0, lastChipIndex_ = -1, clockIndex_ = 2;
  int exitCode_ = 0;
};

class QueuePoster;
// The headless message loop: dispatches posted messages until none is left.
void RunPostedMessages(TProgrammerMain& main, QueuePoster& poster, std::size_t limit = 1000);

}  // namespace chipburn
