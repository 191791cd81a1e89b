/*
 * Moves FLASH and EEPROM data in blocks between the in-memory images and the programmer, runs raw
 * SPI transfers, and checks which programmer is attached. Writes put a block on the OUT pipe and
 * then queue the command that consumes it, carrying a checksum of the block; reads queue a command
 * and copy the reply out of the queue's cells. Both directions share one loop that drives the
 * gauge, pumps messages and honours an abort. The queues and the state all live in ProgrammerCore,
 * so a command's reply has to be used before the next command overwrites the same cells.
 */
#include "Primitives.h"

#include <algorithm>
#include <cmath>

namespace chipburn {

namespace {
const char kTransferError[] = "USB Transfer error !";
const char kProgrammingFailed[] = "USB Transfer error,\r\nDATA Memory Programming FAILED !";

// Appends the low 16 bits, low byte first, and silently drops the rest: 0x1234 becomes 34 12.
// Callers passing a 32-bit offset must keep it below 65536.
void Le16(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.push_back(std::uint8_t(x));
  v.push_back(std::uint8_t(x >> 8));
}
void Le24(std::vector<std::uint8_t>& v, std::uint32_t x) {
  Le16(v, x);
  v.push_back(std::uint8_t(x >> 16));
}

// The sum wraps modulo 65536.
std::uint16_t Sum16(const std::uint8_t* p, std::size_t n) {
  std::uint32_t s = 0;
  for (std::size_t i = 0; i < n; ++i) s += p[i];
  return std::uint16_t(s);
}

void Box(ProgrammerCore& core, const std::string& text) {
  core.ui.MessageBox(text, "Error", BoxIcon::Error, BoxButtons::Ok);
}

// Runs one queued command and tells whether its status cell reads 0 afterwards; a
// failed run or a stale cell is no success.
bool RunWithStatus(ProgrammerCore& core, const std::vector<std::uint8_t>& cmd, std::uint32_t bulk) {
  // The first byte of the command doubles as the index of its status cell, so cmd must not be
  // empty.
  const std::uint8_t code = cmd[0];
  core.queue.prog.Status[code] = 0xFF;
  if (!core.queue.QueueAdd(cmd, 1, bulk)) return false;
  if (!core.queue.QueueRun()) return false;
  return core.queue.prog.Status[code] == kStatusAccepted;
}
}  // namespace

// Members are initialised in the order the class declares them, not in the order of this list, so
// usb must stay declared before the two queues that are handed it.
ProgrammerCore::ProgrammerCore(ProgrammerLink& link, IUi& ui_, IProgress& progress_, IStatus& status_, IClock& clock_,
                               platform::IPump& pump_, IPoster& poster_)
    : ui(ui_), progress(progress_), status(status_), clock(clock_), pump(pump_), poster(poster_),
      usb(link, ui_, clock_, pump_), queue(usb, Channel::Programming), infoQueue(usb, Channel::Info) {}

// Sends the reply format once, then up to kMaxTries times writes the whole data block and runs it.
// True means the run reported status 0; a device that is gone ends the tries without a box here.
bool SpiTransfer(ProgrammerCore& core, const std::vector<std::uint8_t>& bytes, std::uint16_t byteCount,
                 std::uint16_t instrCount, std::uint16_t bytesBack, std::uint16_t bytesPerInstr, std::uint16_t delayMs) {
  const std::size_t ts = core.usb.TransferSize;
  // These limits keep the copy below inside `bytes`, let instrCount fit its single command byte
  // and bound the total reply. The product is formed in size_t, so two large 16-bit factors cannot
  // overflow an int.
  if (byteCount > ts || byteCount > bytes.size() || std::size_t(bytesBack) * instrCount > kBulkMax ||
      instrCount > 255) {
    Box(core, kTransferError);
    return false;
  }
  std::vector<std::uint8_t> fmt = Command(ProgCommand::cmdSpiFormat);
  Le16(fmt, bytesPerInstr);
  Le16(fmt, bytesBack);
  Le16(fmt, delayMs);
  core.queue.QueueAdd(fmt, 0, 0);
  // A failed format is not fatal yet: the loop queues it again before any data goes out.
  bool formatSent = core.queue.QueueRun();
  std::vector<std::uint8_t> block(kBulkMax, 0x00);
  std::copy(bytes.begin(), bytes.begin() + byteCount, block.begin());
  // The block is padded with zeros, so summing the full transfer size gives the same value as
  // summing the payload alone.
  const std::uint16_t sum = Sum16(block.data(), std::max<std::size_t>(byteCount, ts));
  int tries = 0;
  while (tries < kMaxTries) {
    if (core.usb.DeviceGone()) break;
    bool ok = false;
    if (!formatSent) {
      core.queue.QueueAdd(fmt, 0, 0);
      formatSent = core.queue.QueueRun();
    }
    std::size_t count = ts;
    // The data has to be in the pipe before the run command is queued, and neither is sent while
    // the format is outstanding.
    if (formatSent && core.queue.PipeWrite(block.data(), count)) {
      std::vector<std::uint8_t> run = Command(ProgCommand::cmdSpiRun, {std::uint8_t(instrCount)});
      Le16(run, sum);
      ok = RunWithStatus(core, run, std::uint32_t(bytesBack) * instrCount);
    }
    if (ok) return true;
    ++tries;
  }
  // A transfer that failed is no request of the user's to stop: the chip window ends the
  // operation as failed, and this box is its one report.
  if (!core.usb.DeviceGone()) Box(core, kTransferError);
  return false;
}

namespace {
// Writes one block to the OUT pipe and runs `issue` (the commands that program it) until
// they report success, at most five times. False after the failure box.
template <typename Issue>
bool WriteBlockWithRetries(ProgrammerCore& core, const std::vector<std::uint8_t>& block, Issue issue) {
  // Each try writes the block again before issuing its commands, so a retry never depends on data
  // left over from a failed one.
  for (int tries = 0; tries < kMaxTries && !core.usb.DeviceGone(); ++tries) {
    // A full transfer goes out even for a shorter block, which is why callers compute the checksum
    // over TransferSize bytes and not over the block's own length.
    std::size_t count = core.usb.TransferSize;
    if (core.queue.PipeWrite(block.data(), count) && issue()) return true;
  }
  if (!core.usb.DeviceGone()) Box(core, kProgrammingFailed);
  return false;
}

// The loop of every block transfer, reads and writes alike: `step(offset)` moves the block
// at `offset` and returns its length, 0 when it failed. Progress runs over `rangeSize`
// bytes; the user interface runs after each block, and an abort ends the loop there.
template <typename Step>
OpResult BlockLoop(ProgrammerCore& core, std::uint32_t rangeSize, std::uint32_t size, Step step) {
  std::uint32_t offset = 0;
  core.progress.SetPosition(0);
  core.progress.SetRange(0, long(rangeSize) - 1);
  OpResult result = OpResult::Completed;
  while (offset < size) {
    const std::uint32_t len = step(offset);
    if (len == 0) {
      result = OpResult::Failed;
      break;
    }
    offset += len;
    core.progress.SetPosition(long(offset));
    core.pump.ProcessMessages();
    // Tested after the messages have run, since their handlers may set it. The loop never clears
    // the flag: one left set stops the next transfer after its first block, and an abort during
    // the last block still yields Aborted.
    if (core.state.AbortRequested) {
      result = OpResult::Aborted;
      break;
    }
  }
  core.progress.SetPosition(0);
  return result;
}

// The block loop of both writes: `fill` puts the next block into the buffer and returns
// its length, `program` writes it (false: the write failed and stops).
template <typename Fill, typename Program>
OpResult WriteBlocks(ProgrammerCore& core, std::uint32_t size, Fill fill, Program program) {
  std::vector<std::uint8_t> block(kBulkMax);
  return BlockLoop(core, size, size, [&](std::uint32_t offset) -> std::uint32_t {
    // The buffer is reused, so it is reset to FF each time; otherwise the tail of a short last
    // block would carry bytes of the previous one.
    std::fill(block.begin(), block.end(), 0xFF);
    const std::uint32_t len = fill(offset, block);
    return program(offset, len, block) ? len : 0;
  });
}
}  // namespace

// Writes the first `size` bytes of the FLASH image in ascending order. Blocks holding only FF send
// nothing, so those addresses keep whatever the chip already contains.
OpResult WriteFlashBlocks(ProgrammerCore& core, std::uint32_t size, std::uint16_t pageBytes, std::uint32_t flashSize) {
  const bool big = flashSize > 131072;
  // 0xFF can't equal a real number, since those are masked to 0x7F.
  int lastExt = 0xFF;
  std::uint8_t cont = 0;
  const std::uint32_t ts = core.usb.TransferSize;
  // Besides bounding the image access, this limit keeps every offset within the three address
  // bytes of the command.
  size = std::min<std::uint32_t>(size, std::uint32_t(kFlashImageSize));
  auto fill = [&](std::uint32_t offset, std::vector<std::uint8_t>& block) {
    std::uint32_t len = std::min(size - offset, ts);
    // Without a page size a block is at most 128 bytes: 300 bytes go as 128, 128 and 44, provided
    // a transfer holds that many.
    if (pageBytes == 0) len = std::min<std::uint32_t>(len, 128);
    std::copy(core.state.FlashImage.begin() + offset, core.state.FlashImage.begin() + offset + len, block.begin());
    return len;
  };
  auto program = [&](std::uint32_t offset, std::uint32_t len, const std::vector<std::uint8_t>& block) {
    const bool blank = std::all_of(block.begin(), block.begin() + len, [](std::uint8_t b) { return b == 0xFF; });
    // Covers the FF filler too. With a transfer of 64 bytes and len 44, the 20 filler bytes add
    // 5100.
    const std::uint16_t sum = Sum16(block.data(), ts);
    const bool ok = blank || WriteBlockWithRetries(core, block, [&] {
      // The number of the 128 KB segment: offset 0x1FFFF gives 0, 0x20000 gives 1 and 0xE0000
      // gives 7. Segment 0 is never announced.
      const int ext = int((offset >> 17) & 0x7F);
      if (big && ext != lastExt && ext != 0) {
        if (!RunWithStatus(core, Command(ProgCommand::cmdExtAddress, {std::uint8_t(ext)}), 0)) return false;
        // Recorded only after success, so a retry announces the segment again. If the first block
        // of a segment is blank, the next block with data announces it instead.
        lastExt = ext;
      }
      std::vector<std::uint8_t> cmd = Command(ProgCommand::cmdFlashWrite);
      Le16(cmd, sum);
      cmd.push_back(cont);
      Le24(cmd, offset);
      Le16(cmd, pageBytes);
      Le16(cmd, len);
      cmd.push_back(std::uint8_t(core.state.FlashWriteDelay));
      return RunWithStatus(core, cmd, 0);
    });
    // Set to 1 only when the block just before was written; the first block and one following a
    // skipped block go out with 0. It changes after the retries, so all tries of a block send the
    // same value.
    cont = blank ? 0 : 1;
    return ok;
  };
  return WriteBlocks(core, size, fill, program);
}

namespace {
// Shared by both memories: FLASH commands carry a 24-bit offset and may need a segment number,
// EEPROM commands carry 16 bits.
OpResult ReadBlocks(ProgrammerCore& core, std::uint32_t size, std::vector<std::uint8_t>& dest, bool flash,
                    std::uint32_t flashSize) {
  const bool big = flash && flashSize > 131072;
  int lastExt = 0xFF;
  const std::uint32_t ts = core.usb.TransferSize;
  // Taken before the clamp, so the gauge spans the requested size even if `dest` is smaller.
  const std::uint32_t rangeSize = size;
  size = std::min<std::uint32_t>(size, std::uint32_t(dest.size()));
  return BlockLoop(core, rangeSize, size, [&](std::uint32_t offset) -> std::uint32_t {
    const std::uint32_t len = std::min(size - offset, ts);
    const int ext = int((offset >> 17) & 0x7F);
    bool ok = true;
    if (big && ext != lastExt && ext != 0) {
      ok = RunWithStatus(core, Command(ProgCommand::cmdExtAddress, {std::uint8_t(ext)}), 0);
      if (ok) lastExt = ext;
    }
    std::vector<std::uint8_t> cmd = Command(flash ? ProgCommand::cmdFlashRead : ProgCommand::cmdEepromRead);
    if (flash) Le24(cmd, offset);
    else Le16(cmd, offset);
    Le16(cmd, len);
    // Reads have no status cell to check; success rests on the queue accepting the command and its
    // run succeeding.
    if (ok) ok = core.queue.QueueAdd(cmd, 0, len) && core.queue.QueueRun();
    if (!ok) {
      // A block that did not arrive stops the read: nothing stale lands in the image.
      return 0;
    }
    // Each reply is taken from the start of the cell, whatever its offset in the image.
    const std::uint8_t* src = flash ? core.queue.prog.FlashReadData.data() : core.queue.prog.EepromReadData.data();
    std::copy(src, src + len, dest.begin() + offset);
    return len;
  });
}
}  // namespace

OpResult ReadFlashBlocks(ProgrammerCore& core, std::uint32_t size, std::vector<std::uint8_t>& dest, std::uint32_t flashSize) {
  return ReadBlocks(core, size, dest, true, flashSize);
}

OpResult ReadEepromBlocks(ProgrammerCore& core, std::uint32_t size, std::vector<std::uint8_t>& dest) {
  return ReadBlocks(core, size, dest, false, 0);
}

// Unlike the FLASH writer this sends blank blocks as well, so FF bytes overwrite old EEPROM
// contents. The size limit keeps offsets at 65535 or below, which fits the 16-bit address.
OpResult WriteEepromBlocks(ProgrammerCore& core, std::uint32_t size) {
  const std::uint32_t ts = core.usb.TransferSize;
  size = std::min<std::uint32_t>(size, std::uint32_t(kEepromImageSize));
  auto fill = [&](std::uint32_t offset, std::vector<std::uint8_t>& block) {
    const std::uint32_t len = std::min({size - offset, ts, 64u});
    std::copy(core.state.EepromImage.begin() + offset, core.state.EepromImage.begin() + offset + len, block.begin());
    return len;
  };
  auto program = [&](std::uint32_t offset, std::uint32_t len, const std::vector<std::uint8_t>& block) {
    const std::uint16_t sum = Sum16(block.data(), ts);
    return WriteBlockWithRetries(core, block, [&] {
      std::vector<std::uint8_t> cmd = Command(ProgCommand::cmdEepromWrite);
      Le16(cmd, sum);
      Le16(cmd, offset);
      Le16(cmd, len);
      cmd.push_back(std::uint8_t(core.state.EepromWriteDelay));
      return RunWithStatus(core, cmd, 0);
    });
  };
  return WriteBlocks(core, size, fill, program);
}

// Turns the block into text lines: a four-byte version, then records of kind, length and data up
// to the end mark. A block under four bytes gives an empty list, and a record running past the end
// stops the parse, keeping the lines found so far.
std::vector<std::string> ParseInfoBlock(const std::uint8_t* block, std::size_t size) {
  std::vector<std::string> list;
  if (size < 4) return list;
  // Low byte first: 04 03 02 01 gives VERSION:$01020304.
  const std::uint32_t version = std::uint32_t(block[0]) | std::uint32_t(block[1]) << 8 |
                                std::uint32_t(block[2]) << 16 | std::uint32_t(block[3]) << 24;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", version);
  list.push_back(std::string("VERSION:$") + buf);
  const std::size_t end = std::min<std::size_t>(size, kInfoBlockBytes);
  std::size_t pos = 4;
  while (pos < end && block[pos] != std::uint8_t(InfoRecord::End)) {
    const InfoRecord kind = InfoRecord(block[pos]);
    if (kind == InfoRecord::Byte || kind == InfoRecord::Word || kind == InfoRecord::DWord || kind == InfoRecord::Text) {
      if (pos + 1 >= end) break;
      const std::size_t len = block[pos + 1];
      if (pos + 2 + len > end) break;
      const std::uint8_t* d = block + pos + 2;
      if (kind == InfoRecord::Text) {
        list.push_back("STRING:" + std::string(reinterpret_cast<const char*>(d), len));
      } else {
        unsigned long long v = 0;
        // Values are high byte first, unlike the version: 01 02 gives 258. Beyond eight bytes only
        // the last eight count.
        for (std::size_t i = 0; i < len; ++i) v = (v << 8) | d[i];
        list.push_back(std::string(kind == InfoRecord::Byte ? "BYTE:" : kind == InfoRecord::Word ? "WORD:" : "DWORD:") +
                       std::to_string(v));
      }
      pos += len + 2;
    } else {
      // An unknown kind has no known length, so only its own byte is skipped and the next byte is
      // tried as a kind.
      ++pos;
    }
  }
  return list;
}

// Asks first whether an info block exists, then fetches it in transfer-sized pieces and looks for
// a text record equal to `name`. Every failure returns false without a box from here.
bool CheckProgrammerIdentity(ProgrammerCore& core, const std::string& name) {
  InfoCells& info = core.infoQueue.info;
  info.InfoPresent = 0;
  core.infoQueue.QueueAdd(Command(InfoCommand::cmdInfoPresent), 1, 0);
  if (!core.infoQueue.QueueRun() || info.InfoPresent == kNoInfoBlock) return false;
  info.InfoBlock.fill(0xFF);
  info.InfoBlockFill = 0;
  const std::uint32_t ts = core.usb.TransferSize;
  for (std::uint32_t k = 0; k < kInfoBlockBytes / ts; ++k)
    core.infoQueue.QueueAdd(Command(InfoCommand::cmdInfoBlock, {std::uint8_t(k)}), 0, ts);
  if (!core.infoQueue.QueueRun()) return false;
  for (const std::string& line : ParseInfoBlock(info.InfoBlock.data(), info.InfoBlock.size()))
    if (line.rfind("STRING:", 0) == 0 && line.substr(7) == name) return true;
  return false;
}

std::string HardwareName(const ProgCells& cells) {
  std::string s;
  for (std::uint8_t b : cells.ProgrammerNameBytes) {
    if (b == 0) break;
    s += char(b);
  }
  return s;
}

// High byte first, so versions compare as plain numbers: 01 02 00 05 becomes 0x01020005, which is
// above 0x01010909.
std::uint32_t FirmwareVersion(const ProgCells& cells) {
  const auto& v = cells.FirmwareVersionBytes;
  return std::uint32_t(v[0]) << 24 | std::uint32_t(v[1]) << 16 | std::uint32_t(v[2]) << 8 | v[3];
}

bool CheckFirmware(ProgrammerCore& core, const std::string& name, std::uint32_t minVersion, std::uint32_t maxVersion) {
  // Cleared first, so a run that brings nothing back can't leave an earlier programmer's name and
  // version to be copied into the state.
  core.queue.prog.ProgrammerNameBytes.fill(0);
  core.queue.prog.FirmwareVersionBytes.fill(0);
  core.queue.QueueAdd(Command(ProgCommand::cmdProgrammerInfo, {kProgrammerInfoName}), kProgrammerNameBytes, 0);
  core.queue.QueueAdd(Command(ProgCommand::cmdProgrammerInfo, {kProgrammerInfoVersion}), kFirmwareVersionBytes, 0);
  const bool ran = core.queue.QueueRun();
  core.state.ProgrammerName = HardwareName(core.queue.prog);
  core.state.ProgrammerVersion = FirmwareVersion(core.queue.prog);
  if (!ran) return false;  // the queue has shown why
  const std::uint32_t v = core.state.ProgrammerVersion;
  if (core.state.ProgrammerName == name && v >= minVersion && v <= maxVersion) return true;
  // The name and the version are judged separately, so a wrong programmer can bring up two boxes.
  if (core.state.ProgrammerName != name) Box(core, "[" + name + "] Not detected!");
  if (v < minVersion) Box(core, "New firmware revision required.");
  if (v > maxVersion) Box(core, "Firmware revision is higher than expected.");
  return false;
}

// targetClockMHz must be above zero, as it is a divisor. For 16 cycles at 1 MHz, x is (1536 - 310)
// / 48 = 25.5, giving 27.
std::uint8_t SpiTimingForClock(std::uint32_t cycles, double targetClockMHz) {
  double x = (double(cycles) * 96.0 / targetClockMHz - 310.0) / 48.0;
  // Every negative x ends as 1, while 0 up to just under 1 gives 2. At 16 cycles and 8 MHz, 192 -
  // 310 is negative, so the result is 1.
  if (x < 0) x = -1;
  const long long v = static_cast<long long>(std::trunc(x)) + 2;
  // Large values wrap instead of saturating: 300 comes back as 44.
  return std::uint8_t(((v % 256) + 256) % 256);
}

}  // namespace chipburn
