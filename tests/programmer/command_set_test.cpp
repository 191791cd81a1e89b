// The command set as both ends speak it: the emulated device answers every command of the
// set as the set says, and every command the host sends in real operations is one of the
// set, whole and alone in its control write.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <sstream>

#include "ChipForm.h"
#include "programmer_test_support.h"

namespace chipburn {
namespace {

// One command with sample parameters, and what the device gives back besides the status
// byte that the set promises for it.
template <typename Command>
struct Case {
  Command command;
  std::vector<std::uint8_t> params;
  std::size_t answerBytes;  // answer bytes other than the status byte
  std::size_t bulkBytes;    // bytes waiting on the IN pipe afterwards
};

// The device has entered programming mode, runs 4-byte instructions with one byte back, and
// holds the block AC 53 00 00 (Programming Enable; sum FF) from the OUT pipe.
const Case<ProgCommand> kProgCases[] = {
    {ProgCommand::cmdProgMode, {kProgModeEnter}, 0, 0},
    {ProgCommand::cmdSpiFormat, {4, 0, 1, 0, 0, 0}, 0, 0},
    {ProgCommand::cmdSpiRun, {1, 0xFF, 0x00}, 0, 1},
    {ProgCommand::cmdTargetSelect, {0x04}, 0, 0},
    {ProgCommand::cmdSpiTiming, {1}, 0, 0},
    {ProgCommand::cmdSpiTiming, {kSpiTimingBetweenTries}, 0, 0},
    {ProgCommand::cmdResync, {kResyncBetweenTries}, 0, 0},
    {ProgCommand::cmdResync, {kResyncOnDisconnect}, 0, 0},
    {ProgCommand::cmdFlashWrite, {0xFF, 0x00, 0, 0x00, 0x00, 0x00, 0x00, 0x00, 4, 0, 0}, 0, 0},
    {ProgCommand::cmdFlashRead, {0x00, 0x00, 0x00, 16, 0}, 0, 16},
    {ProgCommand::cmdEepromWrite, {0xFF, 0x00, 0x00, 0x00, 4, 0, 0}, 0, 0},
    {ProgCommand::cmdEepromRead, {0x00, 0x00, 16, 0}, 0, 16},
    {ProgCommand::cmdExtAddress, {0}, 0, 0},
    {ProgCommand::cmdReserved0C, {}, 0, 0},
    {ProgCommand::cmdReserved0D, {}, 0, 0},
    {ProgCommand::cmdDelay, {20}, 0, 0},
    {ProgCommand::cmdReserved0F, {}, 0, 0},
    {ProgCommand::cmdProgrammerInfo, {kProgrammerInfoName}, kProgrammerNameBytes, 0},
    {ProgCommand::cmdProgrammerInfo, {kProgrammerInfoVersion}, kFirmwareVersionBytes, 0},
};

const Case<InfoCommand> kInfoCases[] = {
    {InfoCommand::cmdInfoPresent, {}, 1, 0},
    {InfoCommand::cmdInfoBlock, {0}, 0, 512},
};

std::string Hex(const std::vector<std::uint8_t>& bytes) { return HexRun(bytes.data(), bytes.size()); }

// Sends one command on the link and collects the answer and the bulk bytes it left.
template <typename Command>
void SendAndCollect(EmulatedProgrammer& emu, Channel channel, const Case<Command>& c, std::vector<std::uint8_t>& answer,
                    std::vector<std::uint8_t>& bulk) {
  std::vector<std::uint8_t> bytes = chipburn::Command(c.command);
  bytes.insert(bytes.end(), c.params.begin(), c.params.end());
  ASSERT_EQ(bytes.size(), Spec(c.command).length) << "the case's parameters do not fill the command";
  ASSERT_TRUE(emu.Send(channel, bytes.data(), bytes.size()));
  std::size_t got = 0;
  answer.assign(64, 0);
  ASSERT_TRUE(emu.ReadAnswer(channel, answer.data(), answer.size(), got));
  answer.resize(got);
  bulk.assign(1024, 0);
  ASSERT_TRUE(emu.PipeRead(bulk.data(), bulk.size(), got));
  bulk.resize(got);
}

TEST(CommandSet, EmulatedDeviceAnswersEveryProgrammingCommandAsTheSetSays) {
  std::set<ProgCommand> covered;
  for (const Case<ProgCommand>& c : kProgCases) {
    const CommandSpec<ProgCommand>& spec = Spec(c.command);
    SCOPED_TRACE(std::string(spec.name) + " " + Hex(c.params));
    covered.insert(c.command);
    EmulatedProgrammer emu("ATmega8");
    ASSERT_TRUE(emu.Open(emu.devices[0].path));
    const std::vector<std::uint8_t> setup[] = {Command(ProgCommand::cmdProgMode, {kProgModeEnter}),
                                               Command(ProgCommand::cmdSpiFormat, {4, 0, 1, 0, 0, 0})};
    for (const std::vector<std::uint8_t>& s : setup) ASSERT_TRUE(emu.Send(Channel::Programming, s.data(), s.size()));
    const std::uint8_t block[] = {0xAC, 0x53, 0x00, 0x00};
    std::size_t written = 0;
    ASSERT_TRUE(emu.PipeWrite(block, sizeof block, written));

    std::vector<std::uint8_t> answer, bulk;
    SendAndCollect(emu, Channel::Programming, c, answer, bulk);
    ASSERT_EQ(answer.size(), (spec.answersStatus ? 1u : 0u) + c.answerBytes) << Hex(answer);
    if (spec.answersStatus) {
      EXPECT_EQ(answer[0], kStatusAccepted) << "the device refused it";
    }
    EXPECT_EQ(bulk.size(), c.bulkBytes);
  }
  for (const CommandSpec<ProgCommand>& spec : kProgCommands)
    EXPECT_TRUE(covered.count(spec.command)) << spec.name << " has no case";
}

TEST(CommandSet, EmulatedDeviceAnswersEveryInfoCommandAsTheSetSays) {
  std::set<InfoCommand> covered;
  for (const Case<InfoCommand>& c : kInfoCases) {
    SCOPED_TRACE(std::string(Spec(c.command).name));
    covered.insert(c.command);
    EmulatedProgrammer emu("ATmega8");
    ASSERT_TRUE(emu.Open(emu.devices[0].path));
    std::vector<std::uint8_t> answer, bulk;
    SendAndCollect(emu, Channel::Info, c, answer, bulk);
    EXPECT_EQ(answer.size(), c.answerBytes);
    EXPECT_EQ(bulk.size(), c.bulkBytes);
    if (c.command == InfoCommand::cmdInfoPresent && !answer.empty()) {
      EXPECT_NE(answer[0], kNoInfoBlock);
    }
  }
  for (const CommandSpec<InfoCommand>& spec : kInfoCommands)
    EXPECT_TRUE(covered.count(spec.command)) << spec.name << " has no case";
}

// The bytes of a trace line's hex ("0E 14", "00*5").
std::vector<std::uint8_t> TraceBytes(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  std::istringstream in(hex);
  std::string item;
  while (in >> item) {
    const std::size_t star = item.find('*');
    const auto value = std::uint8_t(std::stoul(item.substr(0, 2), nullptr, 16));
    const std::size_t times = star == std::string::npos ? 1 : std::stoul(item.substr(star + 1));
    bytes.insert(bytes.end(), times, value);
  }
  return bytes;
}

// Every control write of real operations on chips of each family, with the retries that
// send the rarer commands: each carries exactly one command of the set, never a reserved
// code, and together they use every command the device offers.
TEST(CommandSet, EveryCommandTheHostSendsIsOneTheDeviceUnderstands) {
  std::set<ProgCommand> sentP;
  std::set<InfoCommand> sentI;
  // ATmega2560: FLASH above 128 KB; ATmega48: one resync more when leaving; ATtiny12 and
  // AT90S2313: retries through cmdSpiTiming, ATmega8 through cmdResync.
  for (const std::string chip : {"ATmega8", "ATmega2560", "ATmega48", "ATtiny12", "AT90S2313"}) {
    SCOPED_TRACE(chip);
    EmuBench b(chip);
    std::unique_ptr<TChipForm> form = ShowChipForm(b.core, chip, nullptr);
    ProgrammerState& st = b.core.state;
    st.ProgFlash = st.ProgEeprom = st.ProgFuse = st.ProgLock = true;
    st.VerifyFlash = st.VerifyEeprom = st.VerifyFuse = st.VerifyLock = true;
    const TChipInfo& info = form->Info();
    for (std::uint32_t i = 0; i < info.FlashSize; i += 4099) st.FlashImage[i] = std::uint8_t(i);
    for (std::uint32_t i = 0; i < info.EepromSize; ++i) st.EepromImage[i] = std::uint8_t(i);
    b.emu.faults.noEchoTries = 2;
    EXPECT_EQ(form->Write(), OpResult::Completed);
    EXPECT_EQ(form->Verify(), OpResult::Completed);
    EXPECT_EQ(form->Read(), OpResult::Completed);
    EXPECT_EQ(form->Erase(), OpResult::Completed);
    for (const std::string& line : b.Lines()) {
      if (line.rfind("C ", 0) != 0) continue;
      SCOPED_TRACE(line);
      const std::vector<std::uint8_t> bytes = TraceBytes(line.substr(4));
      ASSERT_FALSE(bytes.empty());
      if (line[2] == 'P') {
        const CommandSpec<ProgCommand>* spec = FindProgCommand(bytes[0]);
        ASSERT_TRUE(spec) << "no command of the set";
        EXPECT_FALSE(Reserved(spec->command));
        EXPECT_EQ(bytes.size(), spec->length);
        sentP.insert(spec->command);
      } else {
        const CommandSpec<InfoCommand>* spec = FindInfoCommand(bytes[0]);
        ASSERT_TRUE(spec) << "no command of the set";
        EXPECT_EQ(bytes.size(), spec->length);
        sentI.insert(spec->command);
      }
    }
  }
  for (const CommandSpec<ProgCommand>& spec : kProgCommands)
    if (!Reserved(spec.command)) {
      EXPECT_TRUE(sentP.count(spec.command)) << spec.name << " was never sent";
    }
  EXPECT_EQ(sentI.size(), std::size(kInfoCommands));
}

TEST(CommandSet, TraceNamesTheCommandsOfAControlWrite) {
  WireTrace trace;
  trace.nameCommands = true;
  const std::vector<std::uint8_t> delay = Command(ProgCommand::cmdDelay, {20});
  const std::vector<std::uint8_t> info = Command(InfoCommand::cmdInfoBlock, {1});
  // A byte that is no command ends the names.
  std::vector<std::uint8_t> odd = delay;
  odd.push_back(0x00);
  odd.push_back(Code(ProgCommand::cmdProgrammerInfo));
  trace.Control('P', delay.data(), delay.size());
  trace.Control('I', info.data(), info.size());
  trace.Control('P', odd.data(), odd.size());
  EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"C P 0E 14 # cmdDelay", "C I 05 01 # cmdInfoBlock",
                                                     "C P 0E 14 00 10 # cmdDelay ?"}));
  trace.nameCommands = false;
  trace.Clear();
  trace.Control('P', delay.data(), delay.size());
  EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"C P 0E 14"}));
}

}  // namespace
}  // namespace chipburn
