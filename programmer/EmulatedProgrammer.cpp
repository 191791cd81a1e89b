/*
 * Plays both the USB device and the chip wired to it, in memory. Send carries out the command
 * bytes at once and leaves the results in an answer queue or in bulkIn_, which ReadAnswer and
 * PipeRead drain afterwards. Data for the chip has to arrive through PipeWrite before the command
 * that uses it, since sums and writes work on lastOut_. Serial instructions pass through Spi,
 * which matches them against the chip's pattern rows. Counters of transfers, sends and bulk calls
 * let a test break a chosen one, and the chip's state can be saved and loaded as text.
 */
#include "EmulatedProgrammer.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "ReplaceFile.h"
#include "ReadFile.h"
#include "ChipTable.h"
#include "WireTrace.h"

namespace chipburn {

namespace {

std::uint32_t ExtractBits(std::uint32_t word, std::uint32_t mask, int shiftDown) {
  // Bit at position p of `mask` gives result bit (p - shiftDown), or (p % 8) when
  // shiftDown is negative.
  std::uint32_t v = 0;
  for (int p = 0; p < 32; ++p)
    if (mask & (1u << p)) {
      // With shiftDown 8, mask bits 8 to 20 land in bits 0 to 12 and a mask bit below 8 is
      // dropped. With -1, bit 13 lands in bit 5, so a data field gives its byte wherever it stands
      // in the instruction.
      const int to = shiftDown < 0 ? p % 8 : p - shiftDown;
      if (to >= 0 && (word & (1u << p))) v |= 1u << to;
    }
  return v;
}

// The data bits an input or output field covers, as a byte mask.
std::uint8_t DataMask(std::uint32_t bits) {
  // Folds in the same way as ExtractBits with a negative shift, so mask and data line up:
  // 0x00003F00 and 0x0000003F both give 0x3F.
  std::uint8_t m = 0;
  for (int p = 0; p < 32; ++p)
    if (bits & (1u << p)) m |= std::uint8_t(1u << (p % 8));
  return m;
}

std::uint8_t PlaceOutput(std::uint8_t value, std::uint32_t outputBits, std::uint8_t rest) {
  // Output fields all lie in the last byte in the database; bits outside them echo `rest`.
  std::uint8_t out = rest;
  // With outputBits 0x3F, value 0x15 and rest 0xC0 the result is 0xD5: six bits from the value,
  // the upper two from `rest`.
  for (int p = 0; p < 8; ++p)
    if (outputBits & (1u << p)) out = std::uint8_t((out & ~(1u << p)) | (value & (1u << p)));
  return out;
}

// The fixed bits an instruction must carry to match. The database writes the unused bits
// of a data byte as 1 ("11ii iiii") or the bits a read answers with as constants; the chip
// does not look at them, so a data byte's fixed bits do not decide the match.
std::uint32_t MatchMask(const InstructionPattern& r) {
  // A mask of 0xFFE000C0 with data in the last byte is compared as 0xFFE00000. Where the last byte
  // holds no field, its constants still count.
  return (r.inputBits | r.outputBits) & 0xFFu ? r.fixedMask & ~0xFFu : r.fixedMask;
}

// The row that matches with the most fixed bits: "58 08" reads the high fuse byte even
// where the lock read leaves its second byte open.
const InstructionPattern* Match(const ChipPatterns* chip, std::uint32_t word) {
  if (!chip) return nullptr;
  const InstructionPattern* best = nullptr;
  int bestBits = -1;
  for (std::size_t i = 0; i < chip->rowCount; ++i) {
    const InstructionPattern& r = chip->rows[i];
    const std::uint32_t m = MatchMask(r);
    if ((word & m) != (r.fixedValue & m)) continue;
    const int bits = __builtin_popcount(m);
    // Strictly greater, so on a tie the earlier row wins; this settles which memory an instruction
    // shared by two rows is taken for.
    if (bits > bestBits) {
      best = &r;
      bestBits = bits;
    }
  }
  return best;
}

// The read row of `memory`, or null.
const InstructionPattern* ReadRow(const ChipPatterns* chip, const char* memory) {
  // The operation must be exactly "read", so rows such as "read_lo" are not found here.
  if (!chip) return nullptr;
  for (std::size_t i = 0; i < chip->rowCount; ++i)
    if (std::string(chip->rows[i].memory) == memory && std::string(chip->rows[i].op) == "read") return &chip->rows[i];
  return nullptr;
}

// Chips that leave the serial programming mode after a chip erase: they answer nothing
// until the next Programming Enable.
bool LeavesModeAfterErase(const std::string& name) {
  return name.rfind("AT90S", 0) == 0 || name == "ATmega103" || name == "ATtiny12" || name == "ATtiny15";
}

// rfind from position 0 tests for a prefix.
bool IsOldFormat(const std::string& name) { return name.rfind("AT90S", 0) == 0; }

// The device's refusals: a status fault armed by a test, and a block whose sum is wrong.
constexpr std::uint8_t kStatusRefused = 0x01;
constexpr std::uint8_t kStatusBadSum = 0x02;

// Parameters travel low byte first: 34 12 is 0x1234.
std::uint16_t Le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t Le24(const std::uint8_t* p) { return std::uint32_t(p[0] | (p[1] << 8) | (p[2] << 16)); }

}  // namespace

EmulatedProgrammer::EmulatedProgrammer(const std::string& chipName) { SetChip(chipName); }

bool EmulatedProgrammer::SetChip(const std::string& chipName) {
  const ChipPatterns* p = FindChipPatterns(chipName);
  // An unknown name returns before chip_ is touched, so the chip set before stays in place.
  if (!p) return false;
  chip_ = SimChip{};
  chip_.patterns = p;
  chip_.signature = {p->signature[0], p->signature[1], p->signature[2]};
  chip_.flash.assign(p->flashSize, 0xFF);
  chip_.eeprom.assign(p->eepromSize, 0xFF);
  // A new chip carries its factory fuses.
  if (const TChipInfo* info = FindChip(chipName)) {
    // The fuses are packed from the lowest byte up: 0x99E1 sets lfuse to E1 and hfuse to 99, and
    // the third byte is used only for chips with an extended fuse.
    const std::uint32_t f = info->DefaultFuses;
    if (info->FuseBytes == TFuseBytes::One) {
      chip_.fuse = std::uint8_t(f);
    } else if (info->FuseBytes != TFuseBytes::None) {
      chip_.lfuse = std::uint8_t(f);
      chip_.hfuse = std::uint8_t(f >> 8);
      if (info->FuseBytes == TFuseBytes::LowHighExtended) chip_.efuse = std::uint8_t(f >> 16);
    }
  }
  return true;
}

// Returns false in every case, so that callers can record the error and leave in one statement.
bool EmulatedProgrammer::Fail(LinkFault fault, const std::string& text) {
  error_ = {fault, text};
  return false;
}

EmulatedProgrammer::~EmulatedProgrammer() {
  if (eventFd_ >= 0) ::close(eventFd_);
}

void EmulatedProgrammer::NotifyDevicesChanged() {
  // The descriptor exists only after WatchDevices has asked for it; a change before that is not
  // signalled.
  if (eventFd_ < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(eventFd_, &one, sizeof one);
}

// Also ends the session: PlugIn brings the device back to the list, but the host has to call Open
// again before a transfer succeeds.
void EmulatedProgrammer::Unplug() {
  unplugged_ = true;
  open_ = false;
  NotifyDevicesChanged();
}

void EmulatedProgrammer::PlugIn() {
  unplugged_ = false;
  NotifyDevicesChanged();
}

std::vector<int> EmulatedProgrammer::WatchDevices() {
  if (!offersHotplug) return {};
  // Created once and handed out again on later calls. The emulator owns it and closes it in the
  // destructor, so a caller must not. Being non-blocking, it lets HandleEvents return false when
  // nothing has happened.
  if (eventFd_ < 0) eventFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (eventFd_ < 0) return {};
  return {eventFd_};
}

bool EmulatedProgrammer::HandleEvents() {
  std::uint64_t n = 0;
  // One read takes the whole counter, so several changes before it are reported as a single event.
  return eventFd_ >= 0 && ::read(eventFd_, &n, sizeof n) == ssize_t(sizeof n) && n > 0;
}

// The common gate of the two control and two bulk transfers. The count goes up before the checks,
// so with unplugAt 3 the third transfer is the one that fails; 0 switches the fault off. Unplugged
// is tested before open_ because Unplug clears open_ too, and the host would otherwise see the
// wrong kind of fault.
bool EmulatedProgrammer::CountTransfer() {
  ++transfers_;
  if (faults.unplugAt && transfers_ == faults.unplugAt) Unplug();
  if (unplugged_) return Fail(LinkFault::Unplugged, "No such device (it may have been disconnected)");
  if (!open_) return Fail(LinkFault::Failed, "The device is not open");
  return true;
}

bool EmulatedProgrammer::Enumerate(std::vector<std::string>& paths) {
  paths.clear();
  // A missing device is an empty list, not a failed search.
  if (unplugged_) return true;
  for (const EmulatedDevice& d : devices) paths.push_back(d.path);
  return true;
}

bool EmulatedProgrammer::ReadString(const std::string& path, int index, std::string& text) {
  for (const EmulatedDevice& d : devices)
    if (d.path == path && !unplugged_) {
      if (index == 2) text = d.product;
      else if (index == 3) text = d.serial;
      else return Fail(LinkFault::Failed, "No such string");
      return true;
    }
  return Fail(LinkFault::NoDevice, "No such device");
}

bool EmulatedProgrammer::ReadDate(const std::string& path, DeviceDate& date) {
  for (const EmulatedDevice& d : devices)
    if (d.path == path && !unplugged_ && d.hasDate) {
      date = d.date;
      return true;
    }
  return Fail(LinkFault::Failed, "No date");
}

// A successful open starts a fresh session: transfer size 32, empty queues and no error, so bytes
// left from an earlier session cannot be taken for new answers.
bool EmulatedProgrammer::Open(const std::string& path) {
  if (unplugged_) return Fail(LinkFault::NoDevice, "No such device");
  if (faults.denyOpen) return Fail(LinkFault::AccessDenied, "Access denied (insufficient permissions)");
  for (const EmulatedDevice& d : devices)
    if (d.path == path) {
      open_ = true;
      openProduct_ = d.product;
      transferSize_ = 32;
      answerP_.clear();
      answerI_.clear();
      bulkIn_.clear();
      error_ = {};
      return true;
    }
  return Fail(LinkFault::NoDevice, "No such device");
}

// Only the session ends here; the chip keeps its memories, fuses and lock bits.
void EmulatedProgrammer::Close() {
  open_ = false;
  progMode_ = false;
  spiEnabled_ = false;
}

bool EmulatedProgrammer::SetTransferSize(std::uint32_t size) {
  if (unplugged_) return Fail(LinkFault::Unplugged, "No such device (it may have been disconnected)");
  if (!open_) return Fail(LinkFault::Failed, "The device is not open");
  transferSize_ = size;
  return true;
}

// The time settings are accepted while the device is open, but their values are not kept.
bool EmulatedProgrammer::SetTimeMs(std::uint32_t) { return open_ && !unplugged_ ? true : Fail(LinkFault::Failed, "The device is not open"); }
bool EmulatedProgrammer::SetTimeTenths(std::uint32_t) { return open_ && !unplugged_ ? true : Fail(LinkFault::Failed, "The device is not open"); }

bool EmulatedProgrammer::Send(Channel channel, const std::uint8_t* bytes, std::size_t count) {
  const char ch = channel == Channel::Programming ? 'P' : 'I';
  // Traced before the checks, so a send that fails still appears in the trace.
  if (trace_) trace_->Control(ch, bytes, count);
  if (!CountTransfer()) return false;
  ++counts.controlWrites;
  ++sends_;
  // This fault strikes before the command runs and leaves the chip as it was. The two answer
  // faults further down strike afterwards: the command has taken effect and only its answer is
  // lost or one byte short.
  if (faults.failSendAt && sends_ == faults.failSendAt) return Fail(LinkFault::Failed, "Input/output error");
  std::vector<std::uint8_t> answer;
  if (channel == Channel::Programming) RunProgramming(bytes, count, answer);
  else RunInfo(bytes, count, answer);
  if (faults.timeoutAt && sends_ == faults.timeoutAt) answer.clear();
  if (faults.shortAnswerAt && sends_ == faults.shortAnswerAt && !answer.empty()) answer.pop_back();
  std::deque<std::uint8_t>& q = channel == Channel::Programming ? answerP_ : answerI_;
  // Replaces the queue rather than appending, so unread bytes of the command before disappear, and
  // a command without an answer leaves the queue empty.
  q.assign(answer.begin(), answer.end());
  return true;
}

bool EmulatedProgrammer::ReadAnswer(Channel channel, std::uint8_t* buffer, std::size_t max, std::size_t& got) {
  got = 0;
  if (!CountTransfer()) {
    if (trace_) trace_->Answer(channel == Channel::Programming ? 'P' : 'I', buffer, 0);
    return false;
  }
  ++counts.controlReads;
  std::deque<std::uint8_t>& q = channel == Channel::Programming ? answerP_ : answerI_;
  // An empty queue is still a successful read with `got` 0; it is up to the host to ask again
  // until its time is up.
  while (got < max && !q.empty()) {
    buffer[got++] = q.front();
    q.pop_front();
  }
  if (trace_) trace_->Answer(channel == Channel::Programming ? 'P' : 'I', buffer, got);
  return true;
}

bool EmulatedProgrammer::PipeWrite(const std::uint8_t* bytes, std::size_t count, std::size_t& written) {
  written = 0;
  if (trace_) trace_->BulkOut(bytes, count);
  if (!CountTransfer()) return false;
  ++counts.bulkOut;
  ++bulks_;
  if (faults.failBulkAt && bulks_ == faults.failBulkAt) return Fail(LinkFault::Failed, "Input/output error");
  // Only the latest block is kept, and it stays valid for later commands until the next successful
  // PipeWrite replaces it.
  lastOut_.assign(bytes, bytes + count);
  // The write still reports its full count. Changing the first byte always changes the block sum,
  // so the host learns of the damage from the status of the command that uses the block.
  if (faults.corruptBulkAt && bulks_ == faults.corruptBulkAt && !lastOut_.empty()) lastOut_[0] ^= 0x5A;
  written = count;
  return true;
}

bool EmulatedProgrammer::PipeRead(std::uint8_t* buffer, std::size_t max, std::size_t& got) {
  got = 0;
  if (!CountTransfer()) {
    if (trace_) trace_->BulkIn(buffer, 0);
    return false;
  }
  ++counts.bulkIn;
  ++bulks_;
  if (faults.failBulkAt && bulks_ == faults.failBulkAt) {
    if (trace_) trace_->BulkIn(buffer, 0);
    return Fail(LinkFault::Failed, "Input/output error");
  }
  std::size_t want = max < bulkIn_.size() ? max : bulkIn_.size();
  // The last queued byte is thrown away, not delayed: with 256 waiting and room for 512, the host
  // gets 255 and further reads bring nothing.
  if (faults.shortBulkInAt && bulks_ == faults.shortBulkInAt && want > 0) {
    --want;
    bulkIn_.pop_back();
  }
  while (got < want) {
    buffer[got++] = bulkIn_.front();
    bulkIn_.pop_front();
  }
  if (trace_) trace_->BulkIn(buffer, got);
  return true;
}

std::uint32_t EmulatedProgrammer::BlockSum() const {
  std::uint32_t s = 0;
  for (std::uint8_t b : lastOut_) s += b;
  // Kept to 16 bits, the width of the Sum parameter: 300 bytes of FF add up to 0x12AD4 and count
  // as 0x2AD4.
  return s & 0xFFFF;
}

std::uint8_t EmulatedProgrammer::Status(ProgCommand command, bool ok) {
  // An armed fault overrides a good result and is used up by one per answer to that command; the
  // remaining ones are then answered normally.
  if (faults.badStatusCommand == command && faults.badStatusCount > 0) {
    --faults.badStatusCount;
    return kStatusRefused;
  }
  return ok ? kStatusAccepted : kStatusBadSum;
}

// Gives 1 with neither lock bit programmed, 2 with one and 3 with both, a programmed bit being 0.
// With a mask of 0x06 the bits are 1 and 2, so a lock byte of F9 is mode 3, while a mask of 0x3F
// uses bits 0 and 1 and FE gives mode 2.
int EmulatedProgrammer::LbMode() const {
  // LB1 and LB2 are the two lowest data bits of the chip's lock-write instruction.
  std::uint8_t mask = 0;
  if (chip_.patterns)
    for (std::size_t i = 0; i < chip_.patterns->rowCount; ++i) {
      const InstructionPattern& r = chip_.patterns->rows[i];
      if (std::string(r.memory) == "lock" && std::string(r.op) == "write") mask = DataMask(r.inputBits);
    }
  // Without a lock-write row the two lowest bits are assumed.
  if (!mask) mask = 0x03;
  int lb1 = -1, lb2 = -1;
  for (int b = 0; b < 8; ++b)
    if (mask & (1 << b)) {
      if (lb1 < 0) lb1 = b;
      else if (lb2 < 0) lb2 = b;
    }
  const bool p1 = !(chip_.lock & (1 << lb1));
  const bool p2 = lb2 >= 0 && !(chip_.lock & (1 << lb2));
  if (p1 && p2) return 3;
  if (p1 || p2) return 2;
  return 1;
}

std::uint8_t EmulatedProgrammer::LockedPattern(std::uint32_t address) const {
  // What a chip in mode 3 shows instead of its contents: address 0x12 reads as B7. Only the low
  // address byte counts, so the pattern repeats every 256 bytes.
  return std::uint8_t((address & 0xFF) ^ 0xA5);
}

// Serves both Spi, with a row's memory name, and LoadChipText, with a line's key, so these names
// must match those SaveChipText writes. Null means that the name is no single-byte cell.
std::uint8_t* EmulatedProgrammer::FuseCell(const std::string& memory) {
  if (memory == "lfuse") return &chip_.lfuse;
  if (memory == "hfuse") return &chip_.hfuse;
  if (memory == "efuse") return &chip_.efuse;
  if (memory == "fuse") return &chip_.fuse;
  if (memory == "lock") return &chip_.lock;
  return nullptr;
}

// Fuses survive an erase; they are only read here to decide about the EEPROM, whose keeping bit
// lies in a different place on some chips.
void EmulatedProgrammer::Erase() {
  const std::string n = chip_.patterns ? chip_.patterns->name : "";
  // EESAVE: a programmed (0) bit keeps the EEPROM through the erase.
  bool eesave = false;
  if (n == "ATtiny13") eesave = !(chip_.lfuse & 0x40);
  else if (n == "ATtiny2313") eesave = !(chip_.hfuse & 0x40);
  else if (n == "ATtiny26") eesave = !(chip_.hfuse & 0x04);
  else if (n == "ATmega103") eesave = !(chip_.fuse & 0x08);
  else if (n != "ATmega163" && n != "ATmega161" && n != "ATmega103" && n.rfind("AT90S", 0) != 0 &&
           n != "ATtiny12" && n != "ATtiny15")
    eesave = !(chip_.hfuse & 0x08);
  std::fill(chip_.flash.begin(), chip_.flash.end(), 0xFF);
  if (!eesave) std::fill(chip_.eeprom.begin(), chip_.eeprom.end(), 0xFF);
  // Lock writes in Spi can only clear bits, so without this line an erased chip would stay locked.
  chip_.lock = 0xFF;
}

// Shifts one four-byte instruction through the chip and returns the four bytes that come back at
// the same time. Outside programming mode, and before Programming Enable has been accepted, the
// answer is all zeros and nothing changes.
std::array<std::uint8_t, 4> EmulatedProgrammer::Spi(const std::array<std::uint8_t, 4>& in) {
  std::array<std::uint8_t, 4> out{0, 0, 0, 0};
  if (!progMode_) return out;
  const std::uint32_t word = std::uint32_t(in[0]) << 24 | std::uint32_t(in[1]) << 16 | std::uint32_t(in[2]) << 8 | in[3];
  const InstructionPattern* p = Match(chip_.patterns, word);
  const std::string memory = p ? p->memory : "";
  const std::string op = p ? p->op : "";
  if (!spiEnabled_) {
    if (memory != "pgm_enable") return out;
    // erasedSinceEnable_ is reset by cmdProgMode and not by a new enable, so this fault lasts
    // until the host switches the mode again.
    if (faults.noEchoAfterErase && erasedSinceEnable_) return out;
    if (faults.noEchoTries > 0) {
      --faults.noEchoTries;
      return out;
    }
    spiEnabled_ = true;
  }
  // The chip sends each byte back one place later: AC 53 00 00 returns 00 AC 53 00, and the 53 in
  // the third byte tells the host that it is in step. Reads then replace the last byte.
  out = {0, in[0], in[1], in[2]};
  if (!p) {
    out[3] = 0xFF;
    return out;
  }
  // The address ends at bit 8, just above the data byte: the middle bytes 01 23 give 0x0123, as
  // far as the row's address bits cover them.
  const std::uint32_t address = ExtractBits(word, p->addressBits, 8);
  const std::uint8_t data = std::uint8_t(ExtractBits(word, p->inputBits, -1));
  const int mode = LbMode();
  std::uint8_t value = 0xFF;
  if (memory == "chip_erase") {
    Erase();
    erasedSinceEnable_ = true;
    // The echo of this instruction is still returned; it is the next one that finds the chip
    // silent.
    if (LeavesModeAfterErase(chip_.patterns->name)) spiEnabled_ = false;
  } else if (memory == "signature" && op == "read") {
    // In mode 3 the old chips answer the address itself, so their signature reads 00 01 02.
    if (mode == 3 && IsOldFormat(chip_.patterns->name)) value = std::uint8_t(address);
    else value = address < 3 ? chip_.signature[address] : 0xFF;
    out[3] = PlaceOutput(value, p->outputBits, in[3]);
  } else if (std::uint8_t* cell = FuseCell(memory)) {
    const InstructionPattern* fuseRead = ReadRow(chip_.patterns, "fuse");
    if (op == "read" && memory == "lock" && fuseRead && fuseRead->fixedMask == p->fixedMask &&
        fuseRead->fixedValue == p->fixedValue) {
      // One instruction answers lock and fuse bits together: LB1 in bit 7, LB2 in bit 6,
      // SPIEN in bit 5 and the chip's one fuse bit in bit 0.
      const std::uint8_t lb1 = (chip_.lock >> 1) & 1, lb2 = (chip_.lock >> 2) & 1;
      // With lock FD (bit 1 programmed) and fuse FF the answer is 61: bit 7 clear, bit 6 set, and
      // the two fuse bits.
      out[3] = std::uint8_t(lb1 << 7 | lb2 << 6 | (chip_.fuse & 0x21));
    } else if (op == "read") {
      // Bits the pattern does not name read as the cell holds them; its constants as given.
      const std::uint8_t fixedMask = std::uint8_t(p->fixedMask & ~p->outputBits);
      // With output bits 0x3F, constants C0 and a cell of 3E the answer is FE.
      out[3] = std::uint8_t((*cell & ~fixedMask) | (p->fixedValue & fixedMask));
    } else if (op == "write") {
      const std::uint8_t mask = DataMask(p->inputBits);
      // A lock write can only program bits: mask 0x3F and data 3C turn FF into FC, and writing FF
      // later changes nothing. It works in each lock mode, while fuse writes take effect only in
      // mode 1 and may set bits as well as clear them.
      if (memory == "lock") *cell = std::uint8_t(*cell & (data | ~mask));
      else if (mode == 1) *cell = std::uint8_t((*cell & ~mask) | (data & mask));
    }
  } else if (memory == "eeprom" && op == "read") {
    value = address < chip_.eeprom.size() ? chip_.eeprom[address] : 0xFF;
    if (mode == 3) value = LockedPattern(address);
    out[3] = PlaceOutput(value, p->outputBits, in[3]);
  } else if (memory == "flash" && (op == "read_lo" || op == "read_hi")) {
    // FLASH is addressed in words, so word 0x0123 is bytes 0x246 (low) and 0x247 (high).
    const std::uint32_t byteAddr = address * 2 + (op == "read_hi" ? 1 : 0);
    value = byteAddr < chip_.flash.size() ? chip_.flash[byteAddr] : 0xFF;
    if (mode == 3) value = LockedPattern(byteAddr);
    out[3] = PlaceOutput(value, p->outputBits, in[3]);
  }
  // FLASH and EEPROM rows that are no reads arrive here with the echo alone; those memories are
  // written by the block commands.
  return out;
}

// Cuts lastOut_ into instructions of bytesPerInstr_ bytes and queues bytesBack_ bytes for each,
// starting where the sent ones end. With 3 sent and 1 back the host gets the fourth byte, the data
// of a read; with 2 and 2, AC 53 brings back 53 00. Bytes not sent go to the chip as 0, and places
// past the fourth come back as 0.
void EmulatedProgrammer::RunInstructions(std::uint8_t n) {
  const std::size_t per = bytesPerInstr_;
  for (std::size_t i = 0; i < n; ++i) {
    std::array<std::uint8_t, 4> in{0, 0, 0, 0};
    for (std::size_t k = 0; k < per && k < 4; ++k) {
      const std::size_t at = i * per + k;
      in[k] = at < lastOut_.size() ? lastOut_[at] : 0;
    }
    const std::array<std::uint8_t, 4> out = Spi(in);
    for (std::size_t k = 0; k < bytesBack_; ++k) bulkIn_.push_back(per + k < 4 ? out[per + k] : 0);
    // Delays are added up, not waited for.
    deviceDelayMs_ += instrDelay_;
  }
}

// Expects `len` to be no more than lastOut_ holds, which cmdFlashWrite checks first; otherwise the
// last part of a page would never be committed.
void EmulatedProgrammer::FlashWrite(std::uint32_t address, std::uint32_t pageBytes, std::uint32_t len) {
  const std::uint32_t chipPage = chip_.patterns ? chip_.patterns->flashPageBytes : 0;
  std::vector<std::uint8_t> chipBuf(chipPage ? chipPage : 1, 0xFF);
  for (std::uint32_t i = 0; i < len && i < lastOut_.size(); ++i) {
    const std::uint32_t a = address + i;
    const std::uint8_t d = lastOut_[i];
    if (pageBytes == 0 || chipPage == 0) {
      // Programming can turn a 1 into a 0 but not back, hence the AND: writing over cells that
      // were not erased leaves a mixture, as on a real chip.
      if (a < chip_.flash.size()) chip_.flash[a] &= d;
      continue;
    }
    chipBuf[a % chipPage] = d;
    // With 128-byte pages, 128 bytes from 0x40 are committed twice: at 0x7F for page 0 and at
    // 0xBF, the last byte, for page 0x80. Cells not loaded are FF in chipBuf and change nothing.
    // If pageBytes is 256 on such a chip, the second half overwrites the first in chipBuf and only
    // the upper page is written.
    if ((a + 1) % pageBytes == 0 || i + 1 == len) {
      // The device commits the chip's page buffer at the page of the last byte loaded.
      const std::uint32_t base = a - a % chipPage;
      for (std::uint32_t k = 0; k < chipPage; ++k)
        if (base + k < chip_.flash.size()) chip_.flash[base + k] &= chipBuf[k];
      std::fill(chipBuf.begin(), chipBuf.end(), 0xFF);
    }
  }
  ++flashBlocks_;
  if (faults.bitFlipsAfterWrite > 0 && address < chip_.flash.size()) {
    --faults.bitFlipsAfterWrite;
    // Flips a bit in the first byte after a write that was reported as good, so only a later
    // verify can notice it.
    chip_.flash[address] ^= 0x01;
  }
}

// Walks through the commands packed into one transfer and collects their answers in the same
// order, which is the order in which the host decodes them. A byte that is no code is skipped
// alone, and the next one is tried as a code. The block reads and writes look at progMode_ and not
// at spiEnabled_.
void EmulatedProgrammer::RunProgramming(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& answer) {
  std::size_t at = 0;
  while (at < count) {
    const CommandSpec<ProgCommand>* spec = FindProgCommand(bytes[at]);
    const std::size_t len = spec ? spec->length : 1;
    if (at + len > count) break;  // a cut command is ignored
    if (!spec) {
      at += len;
      continue;
    }
    const ProgCommand code = spec->command;
    const std::uint8_t* p = bytes + at + 1;
    switch (code) {
      case ProgCommand::cmdProgMode:
        // Entering and leaving both drop the serial enable and the address segment, so the host
        // has to send them again after each change of mode.
        progMode_ = p[0] == kProgModeEnter;
        spiEnabled_ = false;
        erasedSinceEnable_ = false;
        segment_ = 0;
        answer.push_back(Status(code, true));
        break;
      case ProgCommand::cmdSpiFormat:
        bytesPerInstr_ = Le16(p);
        bytesBack_ = Le16(p + 2);
        instrDelay_ = Le16(p + 4);
        break;
      case ProgCommand::cmdSpiRun: {
        // The block must match the announced sum and hold every announced instruction: 10
        // instructions of 4 bytes need at least 40.
        bool ok = Le16(p + 1) == BlockSum() && std::size_t(p[0]) * bytesPerInstr_ <= lastOut_.size();
        // Hits only blocks that begin with AC 53, Programming Enable, so other runs pass untouched
        // while the fault is armed.
        if (ok && faults.failEnableRuns > 0 && lastOut_.size() >= 2 && lastOut_[0] == 0xAC && lastOut_[1] == 0x53) {
          --faults.failEnableRuns;
          ok = false;
        }
        bulkIn_.clear();
        if (ok) RunInstructions(p[0]);
        else bulkIn_.insert(bulkIn_.end(), std::size_t(p[0]) * bytesBack_, 0x00);
        // Taken after the run: an armed status fault reports a refusal although the instructions
        // have been carried out. The two block writes take the status first and write nothing when
        // it is a refusal.
        answer.push_back(Status(code, ok));
        break;
      }
      case ProgCommand::cmdTargetSelect: targetSelect_ = p[0]; break;
      case ProgCommand::cmdSpiTiming: timing_ = p[0]; answer.push_back(Status(code, true)); break;
      case ProgCommand::cmdResync: answer.push_back(Status(code, true)); break;
      case ProgCommand::cmdFlashWrite: {
        const std::uint32_t len7 = Le16(p + 8);
        const bool ok = Le16(p) == BlockSum() && len7 <= lastOut_.size();
        // The segment supplies the bits from 17 up and the command the lower 17: segment 1 with
        // address 0x0100 is byte 0x20100.
        const std::uint32_t eff = std::uint32_t(segment_) << 17 | (Le24(p + 3) & 0x1FFFF);
        const std::uint8_t status = Status(code, ok);
        // On a locked chip the write is dropped but the status remains accepted, so the host finds
        // out only by reading back.
        if (status == kStatusAccepted && progMode_ && LbMode() == 1) FlashWrite(eff, Le16(p + 6), len7);
        deviceDelayMs_ += p[10];
        answer.push_back(status);
        break;
      }
      case ProgCommand::cmdFlashRead: {
        const std::uint32_t eff = std::uint32_t(segment_) << 17 | (Le24(p) & 0x1FFFF);
        const std::uint32_t n = Le16(p + 3);
        bulkIn_.clear();
        for (std::uint32_t i = 0; i < n; ++i) {
          const std::uint32_t a = eff + i;
          // Addresses past the end of the memory read as FF, so the host gets the length it asked
          // for.
          std::uint8_t v = progMode_ && a < chip_.flash.size() ? chip_.flash[a] : 0xFF;
          if (progMode_ && LbMode() == 3) v = LockedPattern(a);
          bulkIn_.push_back(v);
        }
        break;
      }
      case ProgCommand::cmdEepromWrite: {
        const std::uint32_t addr = Le16(p + 2), n = Le16(p + 4);
        const bool ok = Le16(p) == BlockSum() && n <= lastOut_.size();
        const std::uint8_t status = Status(code, ok);
        // EEPROM bytes are replaced, not ANDed as in FLASH, since an EEPROM write erases the byte
        // itself.
        if (status == kStatusAccepted && progMode_ && LbMode() == 1)
          for (std::uint32_t i = 0; i < n; ++i)
            if (addr + i < chip_.eeprom.size()) chip_.eeprom[addr + i] = lastOut_[i];
        // The delay counts for each byte here, but once for the block in cmdFlashWrite: 10 ms over
        // 64 bytes makes 640.
        deviceDelayMs_ += long(p[6]) * n;
        answer.push_back(status);
        break;
      }
      case ProgCommand::cmdEepromRead: {
        const std::uint32_t addr = Le16(p), n = Le16(p + 2);
        bulkIn_.clear();
        for (std::uint32_t i = 0; i < n; ++i) {
          std::uint8_t v = progMode_ && addr + i < chip_.eeprom.size() ? chip_.eeprom[addr + i] : 0xFF;
          if (progMode_ && LbMode() == 3) v = LockedPattern(addr + i);
          bulkIn_.push_back(v);
        }
        break;
      }
      case ProgCommand::cmdExtAddress: segment_ = p[0]; answer.push_back(Status(code, true)); break;
      case ProgCommand::cmdDelay: deviceDelayMs_ += p[0]; answer.push_back(Status(code, true)); break;
      case ProgCommand::cmdProgrammerInfo:
        if (p[0] == kProgrammerInfoName) {
          std::string n = faults.wrongName ? "Other programmer" : name;
          // Padded with zeros or cut to the fixed length, as the host waits for exactly that many
          // bytes.
          n.resize(kProgrammerNameBytes, '\0');
          answer.insert(answer.end(), n.begin(), n.end());
        } else if (p[0] == kProgrammerInfoVersion) {
          std::array<std::uint8_t, 4> v = version;
          if (faults.wrongVersion) v = {0x02, 0x05, 0x08, 0x0E};
          answer.insert(answer.end(), v.begin(), v.end());
        }
        break;
      case ProgCommand::cmdReserved0C:
      case ProgCommand::cmdReserved0D:
      case ProgCommand::cmdReserved0F: break;
    }
    at += len;
  }
}

std::vector<std::uint8_t> EmulatedProgrammer::InfoBlockBytes() const {
  // Filling with the End kind means that the byte after the last record closes the list without
  // being written.
  std::vector<std::uint8_t> block(kInfoBlockBytes, std::uint8_t(InfoRecord::End));
  const std::uint32_t v = std::uint32_t(version[0]) << 24 | version[1] << 16 | version[2] << 8 | version[3];
  // The version is stored lowest byte first, the reverse of the cmdProgrammerInfo answer: 01 02 03
  // 04 becomes 04 03 02 01.
  for (int i = 0; i < 4; ++i) block[i] = std::uint8_t(v >> (8 * i));
  std::size_t at = 4;
  const std::string text = faults.wrongName ? "Other programmer" : name;
  block[at++] = std::uint8_t(InfoRecord::Text);
  // The length is a single byte, so the name has to stay within 255 characters.
  block[at++] = std::uint8_t(text.size());
  for (char c : text) block[at++] = std::uint8_t(c);
  return block;
}

void EmulatedProgrammer::RunInfo(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& answer) {
  std::size_t at = 0;
  while (at < count) {
    const std::uint8_t code = bytes[at];
    if (code == Code(InfoCommand::cmdInfoPresent)) {
      answer.push_back(faults.noInfoBlock ? kNoInfoBlock : kInfoBlockPresent);
      at += Spec(InfoCommand::cmdInfoPresent).length;
    } else if (code == Code(InfoCommand::cmdInfoBlock) && at + 1 < count) {
      // Both channels share this queue, so unread data of a programming command is dropped here.
      // Without an info block it stays empty and the host's read gets nothing.
      bulkIn_.clear();
      if (!faults.noInfoBlock) {
        const std::vector<std::uint8_t> block = InfoBlockBytes();
        // The device's block size follows its firmware, as the host works it out from
        // the product text.
        const std::size_t chunk = openProduct_.substr(0, 21).compare("LNK42Q Firmware v1.20") < 0 ? 512 : 256;
        const std::size_t from = std::size_t(bytes[at + 1]) * chunk;
        for (std::size_t i = 0; i < chunk; ++i) bulkIn_.push_back(from + i < block.size() ? block[from + i] : 0xFF);
      }
      at += Spec(InfoCommand::cmdInfoBlock).length;
    } else {
      // An unknown byte, or a cmdInfoBlock without its chunk index, is passed over.
      at += 1;
    }
  }
}

// Chip state as text: a header of named values, then the non-blank 32-byte lines of
// FLASH and EEPROM as "F <address> <hex>" and "E <address> <hex>".
std::string EmulatedProgrammer::SaveChipText() const {
  std::ostringstream out;
  char buf[24];
  auto hex = [&](std::uint8_t b) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    return std::string(buf);
  };
  // The chip comes first because LoadChipText needs it to size the memories; the lines below then
  // replace the defaults that SetChip has put in.
  out << "chip " << (chip_.patterns ? chip_.patterns->name : "") << "\n";
  out << "signature " << hex(chip_.signature[0]) << " " << hex(chip_.signature[1]) << " " << hex(chip_.signature[2]) << "\n";
  out << "lfuse " << hex(chip_.lfuse) << "\nhfuse " << hex(chip_.hfuse) << "\nefuse " << hex(chip_.efuse) << "\nfuse "
      << hex(chip_.fuse) << "\nlock " << hex(chip_.lock) << "\n";
  auto dump = [&](char tag, const std::vector<std::uint8_t>& mem) {
    for (std::size_t a = 0; a < mem.size(); a += 32) {
      bool blank = true;
      for (std::size_t i = a; i < a + 32 && i < mem.size(); ++i) blank = blank && mem[i] == 0xFF;
      // Lines of FF can be left out because loading starts from memories filled with FF.
      if (blank) continue;
      std::snprintf(buf, sizeof buf, "%06zX", a);
      out << tag << " " << buf << " ";
      for (std::size_t i = a; i < a + 32 && i < mem.size(); ++i) out << hex(mem[i]);
      out << "\n";
    }
  };
  dump('F', chip_.flash);
  dump('E', chip_.eeprom);
  return out.str();
}

bool EmulatedProgrammer::LoadChipText(const std::string& text, std::string& error) {
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  // The text is read into a separate emulator, and an error returns before the copy at the end, so
  // a bad file leaves the current chip as it was.
  EmulatedProgrammer fresh;
  bool haveChip = false;
  auto byteOf = [](const std::string& s, std::size_t at, int& v) {
    if (at + 2 > s.size()) return false;
    v = 0;
    for (std::size_t k = at; k < at + 2; ++k) {
      const char c = s[k];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    return true;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string key;
    ls >> key;
    const auto bad = [&](const std::string& why) {
      error = "line " + std::to_string(lineNo) + ": " + why;
      return false;
    };
    if (key == "chip") {
      std::string n;
      ls >> n;
      // A second chip line starts over: SetChip discards the values read so far.
      if (!fresh.SetChip(n)) return bad("unknown chip " + n);
      haveChip = true;
      continue;
    }
    if (!haveChip) return bad("the first line must name the chip");
    if (key == "signature") {
      for (int i = 0; i < 3; ++i) {
        std::string b;
        int v;
        ls >> b;
        if (!byteOf(b, 0, v) || b.size() != 2) return bad("bad signature");
        fresh.chip_.signature[i] = std::uint8_t(v);
      }
    } else if (std::uint8_t* cell = fresh.FuseCell(key)) {
      std::string b;
      int v;
      ls >> b;
      if (b.size() != 2 || !byteOf(b, 0, v)) return bad("bad value");
      *cell = std::uint8_t(v);
    } else if (key == "F" || key == "E") {
      std::string addr, data;
      ls >> addr >> data;
      std::size_t a = 0;
      for (char c : addr) {
        int v;
        std::string two = std::string("0") + c;
        // Each digit is read as a pair with a leading 0 to reuse byteOf. The limit is tested
        // before multiplying, so a long address is refused long before it could overflow.
        if (!byteOf(two, 0, v) || a > 0xFFFFFF) return bad("bad address");
        a = a * 16 + std::size_t(v);
      }
      std::vector<std::uint8_t>& mem = key == "F" ? fresh.chip_.flash : fresh.chip_.eeprom;
      if (data.size() % 2) return bad("odd data");
      // Checked for the whole line before a byte is stored, so the loop below needs no bound of
      // its own.
      if (a + data.size() / 2 > mem.size()) return bad("data beyond the memory");
      for (std::size_t i = 0; i < data.size() / 2; ++i) {
        int v;
        if (!byteOf(data, 2 * i, v)) return bad("bad data");
        mem[a + i] = std::uint8_t(v);
      }
    } else {
      return bad("unknown key " + key);
    }
  }
  if (!haveChip) {
    error = "no chip named";
    return false;
  }
  // Only the chip changes: the session, the armed faults and the counters of this emulator go on
  // as they were.
  chip_ = fresh.chip_;
  return true;
}

bool EmulatedProgrammer::SaveChip(const std::string& path) const {
  return platform::ReplaceFileContents(path, SaveChipText());
}

bool EmulatedProgrammer::LoadChip(const std::string& path, std::string& error) {
  std::string text;
  const platform::ReadResult read = platform::ReadRegularFile(path, text);
  if (!read.Ok()) {
    // A failure to read names the path, while an error in the text comes from LoadChipText, in
    // most cases with its line number.
    error = read.Failure == platform::ReadFailure::Unreadable ? "cannot read " + path : read.Message(path);
    return false;
  }
  return LoadChipText(text, error);
}

}  // namespace chipburn
