#pragma once
// The two command queues to the programming device (programming channel and info
// channel) with their result cells, and the two bulk-pipe routines. A caller queues
// entries, runs the queue and reads the cells; a run that fails anywhere (send, answer,
// bulk, time-out) reports false and leaves the queue empty.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "CommandSet.h"
#include "UsbDevices.h"

namespace chipburn {

struct TCommandEntry {
  std::vector<std::uint8_t> Command;  // at most 63 bytes
  std::uint32_t ResponseLen = 0;
  std::uint32_t BulkReadLen = 0;  // at most 512
};

constexpr std::size_t kQueueCapacity = 32768;
constexpr std::size_t kBulkMax = 512;

struct ProgCells {
  std::array<std::uint8_t, Code(ProgCommand::cmdProgrammerInfo) + 1> Status{};  // status byte per command code
  std::uint8_t& StatusOf(ProgCommand command) { return Status[Code(command)]; }
  std::uint8_t StatusOf(ProgCommand command) const { return Status[Code(command)]; }
  std::array<std::uint8_t, 512> SpiResult{};
  std::array<std::uint8_t, 512> FlashReadData{};
  std::array<std::uint8_t, 512> EepromReadData{};
  std::array<std::uint8_t, kFirmwareVersionBytes> FirmwareVersionBytes{};
  std::array<std::uint8_t, kProgrammerNameBytes> ProgrammerNameBytes{};
};

struct InfoCells {
  std::array<std::uint8_t, kInfoBlockBytes> InfoBlock{};
  std::uint32_t InfoBlockFill = 0;
  std::uint8_t InfoPresent = 0;
};

class CommandQueue {
public:
  CommandQueue(UsbDevices& usb, Channel channel);

  // Appends one entry; false (nothing queued) when the queue is full or the bulk length
  // exceeds 512 bytes. The command is cut to 63 bytes.
  bool QueueAdd(const std::vector<std::uint8_t>& command, std::uint32_t responseLen, std::uint32_t bulkReadLen);
  // Runs and removes every entry; true when all were sent, answered and decoded.
  bool QueueRun();
  void Clear() {
    entries_.clear();
    LastAnswerCount = 0;
  }
  std::size_t Count() const { return entries_.size(); }

  // Bulk pipes around the driver's transfer size; false after reporting the failure
  // (which empties the queue). A read that gets fewer than `count` bytes within one
  // second fails as a time-out.
  bool PipeWrite(const std::uint8_t* buffer, std::size_t& count);
  bool PipeRead(std::uint8_t* buffer, std::size_t capacity, std::size_t& count);

  std::uint32_t LastAnswerCount = 0;
  ProgCells prog;
  InfoCells info;

private:
  bool ReadAnswer(const TCommandEntry& e, std::size_t& count);
  void DecodeProgramming(TCommandEntry& e);
  void DecodeInfo(TCommandEntry& e);
  bool FailRun(const char* text);
  std::uint8_t TakeAnswer();
  std::int64_t PollWait(IClock& clock, std::int64_t start, std::int64_t poll);

  UsbDevices& usb_;
  Channel channel_;
  std::vector<TCommandEntry> entries_;
  std::array<std::uint8_t, 2048> answer_{};
  std::size_t answerAt_ = 0, answerEnd_ = 0;
  std::array<std::uint8_t, kBulkMax> bulk_{};
};

}  // namespace chipburn
