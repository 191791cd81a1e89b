#pragma once
// The command set of the USB programming device: the codes of both command channels, how
// many bytes each command takes and whether it answers a status byte, and the parameter
// and answer values that the host and the device share. The host (queues, primitives,
// chip windows), the emulated device and the trace tool all speak it through this header;
// no command byte is written anywhere else.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace chipburn {

// Commands of the programming channel. 0C, 0D and 0F are reserved one-byte codes: the
// decoder skips them and nothing sends them.
enum class ProgCommand : std::uint8_t {
  cmdProgMode = 0x01,        // sub-code: kProgModeEnter or kProgModeLeave
  cmdSpiFormat = 0x02,       // BytesPerInstr, BytesBack, DelayMs (16-bit each)
  cmdSpiRun = 0x03,          // InstrCount (8-bit), Sum (16-bit); the block on the OUT pipe
  cmdTargetSelect = 0x04,    // the chip's target-connection group
  cmdSpiTiming = 0x05,       // serial-clock timing byte
  cmdResync = 0x06,          // sub-code: kResyncBetweenTries or kResyncOnDisconnect
  cmdFlashWrite = 0x07,      // Sum, Continue, Address (24-bit), PageBytes, BlockLen, WriteDelay
  cmdFlashRead = 0x08,       // Address (24-bit), Length (16-bit)
  cmdEepromWrite = 0x09,     // Sum, Address, Length (16-bit each), WriteDelay
  cmdEepromRead = 0x0A,      // Address, Length (16-bit each)
  cmdExtAddress = 0x0B,      // bits 17 to 23 of the FLASH byte address
  cmdReserved0C = 0x0C,
  cmdReserved0D = 0x0D,
  cmdDelay = 0x0E,           // milliseconds the device waits
  cmdReserved0F = 0x0F,
  cmdProgrammerInfo = 0x10,  // sub-code: kProgrammerInfoName or kProgrammerInfoVersion
};

// Commands of the info channel, which fetch the programmer's info block.
enum class InfoCommand : std::uint8_t {
  cmdInfoBlock = 0x05,    // chunk index; the chunk comes on the IN pipe
  cmdInfoPresent = 0x06,  // answers kInfoBlockPresent or kNoInfoBlock
};

constexpr std::uint8_t Code(ProgCommand c) { return static_cast<std::uint8_t>(c); }
constexpr std::uint8_t Code(InfoCommand c) { return static_cast<std::uint8_t>(c); }

// One command of a channel as both ends see it.
template <typename Command>
struct CommandSpec {
  Command command;
  std::string_view name;
  std::uint8_t length;  // code and parameter bytes
  bool answersStatus;   // answers one status byte (kStatusAccepted when it was carried out)
};

// The programming channel's commands in ascending code order, the order in which the host's
// decoder tries them.
inline constexpr CommandSpec<ProgCommand> kProgCommands[] = {
    {ProgCommand::cmdProgMode, "cmdProgMode", 2, true},
    {ProgCommand::cmdSpiFormat, "cmdSpiFormat", 7, false},
    {ProgCommand::cmdSpiRun, "cmdSpiRun", 4, true},
    {ProgCommand::cmdTargetSelect, "cmdTargetSelect", 2, false},
    {ProgCommand::cmdSpiTiming, "cmdSpiTiming", 2, true},
    {ProgCommand::cmdResync, "cmdResync", 2, true},
    {ProgCommand::cmdFlashWrite, "cmdFlashWrite", 12, true},
    {ProgCommand::cmdFlashRead, "cmdFlashRead", 6, false},
    {ProgCommand::cmdEepromWrite, "cmdEepromWrite", 8, true},
    {ProgCommand::cmdEepromRead, "cmdEepromRead", 5, false},
    {ProgCommand::cmdExtAddress, "cmdExtAddress", 2, true},
    {ProgCommand::cmdReserved0C, "cmdReserved0C", 1, false},
    {ProgCommand::cmdReserved0D, "cmdReserved0D", 1, false},
    {ProgCommand::cmdDelay, "cmdDelay", 2, true},
    {ProgCommand::cmdReserved0F, "cmdReserved0F", 1, false},
    {ProgCommand::cmdProgrammerInfo, "cmdProgrammerInfo", 2, false},
};

inline constexpr CommandSpec<InfoCommand> kInfoCommands[] = {
    {InfoCommand::cmdInfoBlock, "cmdInfoBlock", 2, false},
    {InfoCommand::cmdInfoPresent, "cmdInfoPresent", 1, false},
};

// The entry of a code or name; null for a byte or name that is no command of the channel.
constexpr const CommandSpec<ProgCommand>* FindProgCommand(std::uint8_t code) {
  for (const auto& c : kProgCommands)
    if (Code(c.command) == code) return &c;
  return nullptr;
}
constexpr const CommandSpec<InfoCommand>* FindInfoCommand(std::uint8_t code) {
  for (const auto& c : kInfoCommands)
    if (Code(c.command) == code) return &c;
  return nullptr;
}
constexpr const CommandSpec<ProgCommand>* FindProgCommand(std::string_view name) {
  for (const auto& c : kProgCommands)
    if (c.name == name) return &c;
  return nullptr;
}

// The reserved codes, which nothing sends.
constexpr bool Reserved(ProgCommand command) {
  return command == ProgCommand::cmdReserved0C || command == ProgCommand::cmdReserved0D ||
         command == ProgCommand::cmdReserved0F;
}

constexpr const CommandSpec<ProgCommand>& Spec(ProgCommand command) { return *FindProgCommand(Code(command)); }
constexpr const CommandSpec<InfoCommand>& Spec(InfoCommand command) { return *FindInfoCommand(Code(command)); }

// Bytes of code and parameters of a programming command; 0 for a byte that is no code.
constexpr std::size_t ProgCommandLength(std::uint8_t code) {
  const CommandSpec<ProgCommand>* c = FindProgCommand(code);
  return c ? c->length : 0;
}

// The command's code followed by `params`; callers append further parameters.
template <typename Channel>
std::vector<std::uint8_t> CommandBytes(Channel command, std::initializer_list<std::uint8_t> params) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(1 + params.size());
  bytes.push_back(Code(command));
  for (std::uint8_t b : params) bytes.push_back(b);
  return bytes;
}
inline std::vector<std::uint8_t> Command(ProgCommand command, std::initializer_list<std::uint8_t> params = {}) {
  return CommandBytes(command, params);
}
inline std::vector<std::uint8_t> Command(InfoCommand command, std::initializer_list<std::uint8_t> params = {}) {
  return CommandBytes(command, params);
}

// Parameter values.
constexpr std::uint8_t kProgModeEnter = 0x01;
constexpr std::uint8_t kProgModeLeave = 0x02;
constexpr std::uint8_t kResyncBetweenTries = 0x00;  // after a failed Programming Enable try
constexpr std::uint8_t kResyncOnDisconnect = 0x01;
constexpr std::uint8_t kSpiTimingBetweenTries = 0x00;  // the chips that retry with cmdSpiTiming
constexpr std::uint8_t kProgrammerInfoName = 0x01;
constexpr std::uint8_t kProgrammerInfoVersion = 0x02;

// Answers.
constexpr std::uint8_t kStatusAccepted = 0x00;        // any other status byte is a refusal
constexpr std::size_t kProgrammerNameBytes = 28;      // answer of cmdProgrammerInfo kProgrammerInfoName
constexpr std::size_t kFirmwareVersionBytes = 4;      // ... kProgrammerInfoVersion, most significant first
constexpr std::uint8_t kNoInfoBlock = 0x00;           // answer of cmdInfoPresent; any other: present
constexpr std::uint8_t kInfoBlockPresent = 0x01;
constexpr std::size_t kInfoBlockBytes = 1024;

// Records of the info block after its 4-byte version: kind, length L, L data bytes.
enum class InfoRecord : std::uint8_t { Byte = 0x00, Word = 0x01, DWord = 0x02, Text = 0x05, End = 0xFF };

}  // namespace chipburn
