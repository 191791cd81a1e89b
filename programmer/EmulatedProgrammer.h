#pragma once
// An emulated programming device with a simulated chip behind it. It speaks the command
// set byte for byte on both channels and the two pipes, runs serial-programming
// instructions through the chip's own instruction patterns (an instruction the chip does
// not know reads as FF, so a wrong instruction shows as a wrong chip), programs FLASH
// through a page buffer of the announced size (programming only clears bits), keeps
// EEPROM, fuses and lock bits with their effects, counts its USB transactions, records
// the wire trace, and offers fault knobs for every way a device can let the host down.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "CommandSet.h"
#include "InstructionPatterns.h"
#include "ProgrammerLink.h"

namespace chipburn {

class WireTrace;

// Each "At" knob counts from 1 (0 = never); counters run over the device's whole life.
struct EmulatorFaults {
  int failSendAt = 0;       // the n-th control write fails
  int failBulkAt = 0;       // the n-th bulk transfer (OUT or IN) fails
  int timeoutAt = 0;        // the n-th control write is never answered
  int shortAnswerAt = 0;    // the answer to the n-th control write lacks its last byte
  int shortBulkInAt = 0;    // the n-th bulk IN delivers one byte less than the device had
  int corruptBulkAt = 0;    // the n-th bulk OUT block arrives with its first byte changed
  std::optional<ProgCommand> badStatusCommand;  // a command that answers a status: a refusal ...
  int badStatusCount = 0;                       // ... this many times
  int noEchoTries = 0;      // Programming Enable finds no echo this many times
  int failEnableRuns = 0;   // this many instruction runs of Programming Enable answer a bad status
  bool noEchoAfterErase = false;  // after a chip erase, Programming Enable finds no echo
  bool noInfoBlock = false;
  bool wrongName = false;   // cmdProgrammerInfo kProgrammerInfoName answers another name
  bool wrongVersion = false;  // cmdProgrammerInfo kProgrammerInfoVersion answers 02 05 08 0E
  int bitFlipsAfterWrite = 0;  // the first k FLASH blocks written lose bit 0 of their first byte
  int unplugAt = 0;         // the device is unplugged at the n-th transfer of any kind
  bool denyOpen = false;    // the device is there, but this user may not open it
};

struct EmulatorCounts {
  long controlWrites = 0, controlReads = 0, bulkOut = 0, bulkIn = 0;
  long Total() const { return controlWrites + controlReads + bulkOut + bulkIn; }
};

struct EmulatedDevice {
  std::string path = "emu:1";
  std::string product = "LNK42Q Firmware v1.10";
  std::string serial = "0001";
  DeviceDate date{2007, 3, 1, 12, 0, 0, 0};
  bool hasDate = true;
};

// The simulated chip.
struct SimChip {
  const ChipPatterns* patterns = nullptr;
  std::array<std::uint8_t, 3> signature{};
  std::vector<std::uint8_t> flash, eeprom;
  std::uint8_t lfuse = 0xFF, hfuse = 0xFF, efuse = 0xFF, fuse = 0xFF, lock = 0xFF;
};

class EmulatedProgrammer final : public ProgrammerLink {
public:
  // A device with a blank chip of that name (a name of the chip list).
  explicit EmulatedProgrammer(const std::string& chipName = "ATmega8");

  // ProgrammerLink
  bool Enumerate(std::vector<std::string>& paths) override;
  bool ReadString(const std::string& path, int index, std::string& text) override;
  bool ReadDate(const std::string& path, DeviceDate& date) override;
  bool Open(const std::string& path) override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  bool SetTransferSize(std::uint32_t size) override;
  bool SetTimeMs(std::uint32_t value) override;
  bool SetTimeTenths(std::uint32_t value) override;
  bool Send(Channel channel, const std::uint8_t* bytes, std::size_t count) override;
  bool ReadAnswer(Channel channel, std::uint8_t* buffer, std::size_t max, std::size_t& got) override;
  bool PipeWrite(const std::uint8_t* bytes, std::size_t count, std::size_t& written) override;
  bool PipeRead(std::uint8_t* buffer, std::size_t max, std::size_t& got) override;
  LinkError LastError() const override { return error_; }
  std::vector<int> WatchDevices() override;
  bool HandleEvents() override;

  // The chip: a fresh blank one, or its state saved to and loaded from a text file.
  bool SetChip(const std::string& chipName);
  SimChip& Chip() { return chip_; }
  const SimChip& Chip() const { return chip_; }
  std::string SaveChipText() const;
  bool LoadChipText(const std::string& text, std::string& error);
  bool SaveChip(const std::string& path) const;
  bool LoadChip(const std::string& path, std::string& error);

  EmulatorFaults faults;
  EmulatorCounts counts;
  std::vector<EmulatedDevice> devices{EmulatedDevice{}};
  std::array<std::uint8_t, 4> version{0x02, 0x05, 0x08, 0x0F};
  std::string name = "Chipburn prog - AVR";
  void SetTrace(WireTrace* trace) { trace_ = trace; }
  // Makes the "At" knobs count from the next transfer on.
  void ResetFaultCounters() { sends_ = bulks_ = transfers_ = 0; }
  // Unplugs every device now (as the unplug knob does); PlugIn brings them back. Both raise
  // a hot-plug event when hot-plug events are offered.
  void Unplug();
  void PlugIn();
  // Raises the hot-plug event after `devices` was changed by hand.
  void NotifyDevicesChanged();
  bool offersHotplug = true;
  ~EmulatedProgrammer() override;
  EmulatedProgrammer(const EmulatedProgrammer&) = delete;
  EmulatedProgrammer& operator=(const EmulatedProgrammer&) = delete;
  bool Unplugged() const { return unplugged_; }
  // Device-side observations for tests.
  std::uint32_t transferSize() const { return transferSize_; }
  std::uint8_t lastTargetSelect() const { return targetSelect_; }
  std::uint8_t lastTiming() const { return timing_; }
  bool inProgrammingMode() const { return progMode_; }
  long deviceDelayMs() const { return deviceDelayMs_; }

private:
  bool Fail(LinkFault fault, const std::string& text);
  bool CountTransfer();  // false when this transfer unplugs the device
  void RunProgramming(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& answer);
  void RunInfo(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& answer);
  std::uint8_t Status(ProgCommand command, bool ok);
  void RunInstructions(std::uint8_t n);
  std::array<std::uint8_t, 4> Spi(const std::array<std::uint8_t, 4>& in);
  std::uint32_t BlockSum() const;
  int LbMode() const;  // 1 none, 2 further programming off, 3 also verification off
  std::uint8_t LockedPattern(std::uint32_t address) const;
  std::uint8_t* FuseCell(const std::string& memory);
  void Erase();
  void FlashWrite(std::uint32_t address, std::uint32_t pageBytes, std::uint32_t len);
  std::vector<std::uint8_t> InfoBlockBytes() const;

  SimChip chip_;
  bool open_ = false, unplugged_ = false;
  LinkError error_;
  WireTrace* trace_ = nullptr;
  std::uint32_t transferSize_ = 32;
  std::string openProduct_;
  std::uint8_t targetSelect_ = 0, timing_ = 0, segment_ = 0;
  bool progMode_ = false, spiEnabled_ = false, erasedSinceEnable_ = false;
  std::uint16_t bytesPerInstr_ = 0, bytesBack_ = 0, instrDelay_ = 0;
  std::vector<std::uint8_t> lastOut_;
  std::deque<std::uint8_t> answerP_, answerI_, bulkIn_;
  long sends_ = 0, bulks_ = 0, transfers_ = 0, flashBlocks_ = 0;
  long deviceDelayMs_ = 0;
  int eventFd_ = -1;  // readable after a device came or went, once watched
};

}  // namespace chipburn
