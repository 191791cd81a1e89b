/*
 * Runs queued commands strictly one after another: an entry is sent, its answer bytes are polled
 * for, its bulk data is read, and only then is it decoded into the result cells, because decoding
 * draws on both answer_ and bulk_. A failure on the way goes through FailRun, which drops the
 * entries still waiting, so nothing is sent after a failed command. Cells that were not reached
 * keep their earlier values.
 */
#include "CommandQueue.h"

#include <algorithm>
#include <cstring>

namespace chipburn {

namespace {
const char kDriverError[] = "Error in call to Device driver";
const char kTimeout[] = "Device's response is timeout !";
constexpr std::int64_t kAnswerTimeoutMs = 1000;
constexpr std::int64_t kPollMs = 10;

}  // namespace

// Waits before asking again: 10 ms, then twice as long each time, never past the
// one-second limit.
std::int64_t CommandQueue::PollWait(IClock& clock, std::int64_t start, std::int64_t poll) {
  // With instant reads the waits are 10, 20, 40, 80, 160 and 320 ms, 630 in sum; the next would be
  // 640 but is cut to 370, so the last question falls at 1000 ms.
  const std::int64_t left = kAnswerTimeoutMs - (clock.NowMs() - start);
  clock.WaitMs(poll < left ? poll : left, usb_.Pump());
  return poll * 2;
}

CommandQueue::CommandQueue(UsbDevices& usb, Channel channel) : usb_(usb), channel_(channel) {}

bool CommandQueue::QueueAdd(const std::vector<std::uint8_t>& command, std::uint32_t responseLen,
                            std::uint32_t bulkReadLen) {
  // The length checks belong here because ReadAnswer fills answer_ up to ResponseLen without a
  // further bound.
  if (entries_.size() >= kQueueCapacity || bulkReadLen > kBulkMax || responseLen > answer_.size()) return false;
  TCommandEntry e;
  e.Command.assign(command.begin(), command.begin() + std::min<std::size_t>(command.size(), 63));
  e.ResponseLen = responseLen;
  e.BulkReadLen = bulkReadLen;
  entries_.push_back(std::move(e));
  return true;
}

// Clearing the queue destroys the entry that QueueRun is working on, so a caller must return at
// once and not touch it again. With a null text the failure is noted but no message is shown from
// here.
bool CommandQueue::FailRun(const char* text) {
  usb_.NoteFailure();
  if (text) usb_.ShowDriverError(text);
  entries_.clear();
  return false;
}

bool CommandQueue::ReadAnswer(const TCommandEntry& e, std::size_t& count) {
  // 0xFF differs from kStatusAccepted, so a status byte that never came cannot read as success.
  answer_.fill(0xFF);
  answerAt_ = 0;
  count = 0;
  IClock& clock = usb_.Clock();
  const std::int64_t start = clock.NowMs();
  std::int64_t poll = kPollMs;
  // Ask for the bytes still missing until all have come or the time is up.
  while (count < e.ResponseLen) {
    std::size_t got = 0;
    if (!usb_.Link().ReadAnswer(channel_, answer_.data() + count, e.ResponseLen - count, got))
      return FailRun(kDriverError);
    count += got;
    // Holds the size of the latest read, not the total: four bytes arriving as 3 and 1 leave 1
    // here.
    if (channel_ == Channel::Programming) LastAnswerCount = std::uint32_t(got);
    usb_.Pump().ProcessMessages();
    if (count >= e.ResponseLen) break;
    if (clock.NowMs() - start >= kAnswerTimeoutMs) return FailRun(kTimeout);
    // After a partial answer the next question follows at once; only an empty read waits and
    // doubles the pause.
    if (got == 0) poll = PollWait(clock, start, poll);
  }
  answerEnd_ = count;
  return true;
}

bool CommandQueue::PipeWrite(const std::uint8_t* buffer, std::size_t& count) {
  const std::size_t want = count;
  // Set to zero first, so a failed write reports no bytes.
  count = 0;
  if (!usb_.SetTransferSize(usb_.TransferSize)) return FailRun(nullptr);
  std::size_t written = 0;
  if (!usb_.Link().PipeWrite(buffer, want, written) || written != want) return FailRun(kDriverError);
  if (!usb_.SetTransferSize(32)) return FailRun(nullptr);
  count = written;
  return true;
}

bool CommandQueue::PipeRead(std::uint8_t* buffer, std::size_t capacity, std::size_t& count) {
  const std::size_t want = std::min(count, capacity);
  count = 0;
  if (!usb_.SetTransferSize(usb_.TransferSize)) return FailRun(nullptr);
  IClock& clock = usb_.Clock();
  const std::int64_t start = clock.NowMs();
  std::int64_t poll = kPollMs;
  std::size_t fill = 0;
  while (fill < want) {
    // A read may take a whole transfer even when fewer bytes are missing, so `count` can end above
    // what was asked. The capacity term is what keeps it inside the buffer.
    std::size_t room = std::min<std::size_t>(usb_.TransferSize, capacity - fill);
    std::size_t got = 0;
    if (!usb_.Link().PipeRead(buffer + fill, room, got)) return FailRun(kDriverError);
    fill += got;
    if (fill >= want) break;
    if (clock.NowMs() - start >= kAnswerTimeoutMs) {
      // Stale bytes never pass for data.
      return FailRun(kTimeout);
    }
    if (got == 0) poll = PollWait(clock, start, poll);
  }
  if (!usb_.SetTransferSize(32)) return FailRun(nullptr);
  count = fill;
  return true;
}

std::uint8_t CommandQueue::TakeAnswer() { return answerAt_ < answer_.size() ? answer_[answerAt_++] : 0xFF; }

// An entry may hold several commands back to back. Only its first byte is compared, and a decoded
// command is cut off the front, so answer bytes are taken in the order of the commands. A code
// lower than the one just decoded waits for the next round of the outer loop.
void CommandQueue::DecodeProgramming(TCommandEntry& e) {
  std::vector<std::uint8_t>& c = e.Command;
  while (!c.empty()) {
    bool matched = false;
    for (const CommandSpec<ProgCommand>& spec : kProgCommands) {
      if (c.empty()) break;
      if (c[0] != Code(spec.command)) continue;
      matched = true;
      if (spec.answersStatus) prog.StatusOf(spec.command) = TakeAnswer();
      if (spec.command == ProgCommand::cmdProgrammerInfo && c.size() >= 2) {
        if (c[1] == kProgrammerInfoVersion) {
          prog.FirmwareVersionBytes.fill(0);
          for (auto& b : prog.FirmwareVersionBytes) b = TakeAnswer();
        } else if (c[1] == kProgrammerInfoName) {
          prog.ProgrammerNameBytes.fill(0);
          for (auto& b : prog.ProgrammerNameBytes) b = TakeAnswer();
        }
      }
      std::uint8_t* cell = spec.command == ProgCommand::cmdSpiRun       ? prog.SpiResult.data()
                           : spec.command == ProgCommand::cmdFlashRead  ? prog.FlashReadData.data()
                           : spec.command == ProgCommand::cmdEepromRead ? prog.EepromReadData.data()
                                                                        : nullptr;
      if (cell) std::memcpy(cell, bulk_.data(), std::min<std::size_t>(e.BulkReadLen, 512));
      // The entry may have been cut to 63 bytes, so a last command can be shorter than its table
      // length.
      c.erase(c.begin(), c.begin() + std::min<std::size_t>(spec.length, c.size()));
    }
    if (!matched) break;  // a byte that is no code: the rest of the entry is dropped
  }
}

void CommandQueue::DecodeInfo(TCommandEntry& e) {
  std::vector<std::uint8_t>& c = e.Command;
  while (!c.empty()) {
    bool matched = false;
    if (!c.empty() && c[0] == Code(InfoCommand::cmdInfoBlock)) {
      matched = true;
      // Chunks that would run past the 1024-byte block are not stored.
      if (info.InfoBlockFill + e.BulkReadLen <= info.InfoBlock.size()) {
        // Chunks are appended at InfoBlockFill, which nothing in this class sets back to zero; a
        // caller fetching the block anew has to do it. Four chunks of 256 bytes fill the block.
        std::memcpy(info.InfoBlock.data() + info.InfoBlockFill, bulk_.data(), e.BulkReadLen);
        info.InfoBlockFill += e.BulkReadLen;
      }
      c.erase(c.begin(), c.begin() + std::min<std::size_t>(Spec(InfoCommand::cmdInfoBlock).length, c.size()));
    }
    if (!c.empty() && c[0] == Code(InfoCommand::cmdInfoPresent)) {
      matched = true;
      info.InfoPresent = TakeAnswer();
      c.erase(c.begin(), c.begin() + std::min<std::size_t>(Spec(InfoCommand::cmdInfoPresent).length, c.size()));
    }
    if (!matched) break;
  }
}

bool CommandQueue::QueueRun() {
  if (!usb_.IsOpen()) {
    entries_.clear();
    return false;
  }
  while (!entries_.empty()) {
    TCommandEntry& e = entries_.front();
    if (!usb_.Link().Send(channel_, e.Command.data(), e.Command.size())) return FailRun(kDriverError);
    usb_.Pump().ProcessMessages();
    std::size_t answerCount = 0;
    if (e.ResponseLen > 0 && !ReadAnswer(e, answerCount)) return false;
    if (e.ResponseLen == 0) {
      // An entry without an answer must not decode status bytes left over from the one before.
      answer_.fill(0xFF);
      answerAt_ = 0;
    }
    std::size_t bulkCount = e.BulkReadLen;
    if (e.BulkReadLen > 0 && !PipeRead(bulk_.data(), bulk_.size(), bulkCount)) return false;
    if (channel_ == Channel::Programming) DecodeProgramming(e);
    else DecodeInfo(e);
    // Removed only now, because `e` refers to this element.
    entries_.erase(entries_.begin());
  }
  return true;
}

}  // namespace chipburn
