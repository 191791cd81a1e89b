// The command queues, the bulk pipes and the instruction block on the emulated device,
// checked against wire traces written by hand from the command set.
#include <gtest/gtest.h>

#include "programmer_test_support.h"

namespace chipburn {
namespace {

using Lines = std::vector<std::string>;

// An empty run counts as success. With the device closed the run fails, but without a box, and the
// entry is discarded so that it cannot be sent after a later open.
TEST(Queue, EmptyRunSendsNothingAndClosedDeviceDropsEntriesSilently) {
  EmuBench b;
  ASSERT_TRUE(b.core.usb.OpenDevice());
  b.trace.Clear();
  EXPECT_TRUE(b.core.queue.QueueRun());
  EXPECT_TRUE(b.Lines().empty());
  b.core.usb.CloseDevice();
  b.trace.Clear();
  b.core.queue.QueueAdd(Command(ProgCommand::cmdProgMode, {kProgModeEnter}), 1, 0);
  EXPECT_FALSE(b.core.queue.QueueRun());
  EXPECT_EQ(b.core.queue.Count(), 0u);
  EXPECT_TRUE(b.Lines().empty());
  EXPECT_TRUE(b.ui.boxes.empty());
}

// The second argument of QueueAdd is the number of answer bytes and the third the number of bulk
// bytes. Each answer is read before the next command goes out, so answers cannot be matched to the
// wrong entry. Delay 20 appears as 14 in hex.
TEST(Queue, EachEntryIsOneControlWriteWithItsOwnAnswerRead) {
  EmuBench b;
  ASSERT_TRUE(b.core.usb.OpenDevice());
  b.trace.Clear();
  b.core.queue.QueueAdd(Command(ProgCommand::cmdProgMode, {kProgModeEnter}), 1, 0);
  b.core.queue.QueueAdd(Command(ProgCommand::cmdDelay, {20}), 1, 0);
  b.core.queue.QueueAdd(Command(ProgCommand::cmdProgrammerInfo, {kProgrammerInfoVersion}), 4, 0);
  EXPECT_TRUE(b.core.queue.QueueRun());
  EXPECT_EQ(b.Lines(), (Lines{"C P 01 01", "A P 00", "C P 0E 14", "A P 00", "C P 10 02", "A P 02 05 08 0F"}));
  EXPECT_EQ(FirmwareVersion(b.core.queue.prog), 0x0205080Fu);
}

// The second command appears in the trace but has no answer line, since its send failed. The third
// and fourth are dropped unsent, and the queue is empty afterwards, so a new run does not begin
// with leftovers.
TEST(Queue, SecondOfFourFailingToSendEndsTheRun) {
  EmuBench b;
  ASSERT_TRUE(b.core.usb.OpenDevice());
  b.trace.Clear();
  b.emu.faults.failSendAt = 2;
  for (std::uint8_t k = 0; k < 4; ++k) b.core.queue.QueueAdd(Command(ProgCommand::cmdDelay, {k}), 1, 0);
  EXPECT_FALSE(b.core.queue.QueueRun());
  EXPECT_EQ(b.core.queue.Count(), 0u);
  EXPECT_EQ(b.Lines(), (Lines{"C P 0E 00", "A P 00", "C P 0E 01"}));
  ASSERT_EQ(b.ui.boxes.size(), 1u);
  EXPECT_EQ(b.ui.boxes[0].text.rfind("Error in call to Device driver\r\n", 0), 0u);
}

// Nine bytes form three instructions of three bytes with one result byte each. Command 02 carries
// the instruction length 03 00, the result count 01 00 and the delay 00 00. Command 03 carries the
// number of instructions and the sum 30 + 30 + 01 + 30 + 02 = 0x93. The bulk block is padded with
// 247 zeros to 256 bytes.
TEST(Queue, SignatureBlockAtTransferSize256) {
  EmuBench b("ATmega8", "LNK42Q Firmware v1.20");
  ASSERT_TRUE(b.OpenAndEnable());
  EXPECT_EQ(b.core.usb.TransferSize, 256u);
  b.core.queue.prog.SpiResult.fill(0xEE);
  ASSERT_TRUE(SpiTransfer(b.core, {0x30, 0x00, 0x00, 0x30, 0x00, 0x01, 0x30, 0x00, 0x02}, 9, 3, 1, 3, 0));
  EXPECT_EQ(b.Lines(), (Lines{"C P 02 03 00 01 00 00 00", "O 256 30 00 00 30 00 01 30 00 02 00*247",
                              "C P 03 03 93 00", "A P 00", "N 3 1E 93 07"}));
  // Exactly three bulk bytes land in the result cell; the rest keeps its content.
  EXPECT_EQ(b.core.queue.prog.SpiResult[0], 0x1E);
  EXPECT_EQ(b.core.queue.prog.SpiResult[2], 0x07);
  EXPECT_EQ(b.core.queue.prog.SpiResult[3], 0xEE);
}

// The data goes out before the command that describes it. The first command has continue 00 and
// address 0, which merge into 00*4; the second has continue 01 and address 00 02 00, which is
// 0x200. Both end with page field 40 00, length 00 02 (512) and delay 05.
TEST(Queue, FlashBlockAnnouncementAfterThePreviousBlock) {
  EmuBench b;
  ASSERT_TRUE(b.OpenAndEnable());
  b.core.state.FlashWriteDelay = 5;
  std::fill(b.core.state.FlashImage.begin(), b.core.state.FlashImage.begin() + 0x400, 0x11);
  ASSERT_EQ(WriteFlashBlocks(b.core, 0x400, 64, 8192), OpResult::Completed);
  // Sum of 512 bytes of 0x11 is 0x2200.
  const Lines want{"O 512 11*512", "C P 07 00 22 00*4 40 00 00 02 05", "A P 00",
                   "O 512 11*512", "C P 07 00 22 01 00 02 00 40 00 00 02 05", "A P 00"};
  EXPECT_EQ(b.Lines(), want);
  EXPECT_EQ(b.emu.Chip().flash[0x3FF], 0x11);
  // The write covers 0x400 bytes, so the byte right behind them must still be erased.
  EXPECT_EQ(b.emu.Chip().flash[0x400], 0xFF);
}

TEST(Queue, BoundsAreRefused) {
  EmuBench b;
  ASSERT_TRUE(b.OpenAndEnable());
  // A bulk length of 513 is one more than the largest block of 512 bytes, so the entry is refused
  // when added rather than when run.
  EXPECT_FALSE(b.core.queue.QueueAdd(Command(ProgCommand::cmdFlashRead, {0, 0, 0, 0, 2}), 0, 513));
  // The queue takes exactly kQueueCapacity entries; the next one is refused. Clearing it
  // afterwards keeps these entries away from the transfers below.
  for (std::size_t i = 0; i < kQueueCapacity; ++i) ASSERT_TRUE(b.core.queue.QueueAdd(Command(ProgCommand::cmdReserved0C), 0, 0));
  EXPECT_FALSE(b.core.queue.QueueAdd(Command(ProgCommand::cmdReserved0C), 0, 0));
  b.core.queue.Clear();
  // More bytes than one bulk block, or more result bytes than the cell holds.
  std::vector<std::uint8_t> big(600, 0);
  // 150 instructions of 4 bytes make 600 bytes to send. In the next call 200 instructions with 3
  // result bytes each make 600 to receive. Both are refused before anything reaches the wire.
  EXPECT_FALSE(SpiTransfer(b.core, big, 600, 150, 0, 4, 0));
  EXPECT_FALSE(SpiTransfer(b.core, {0x30, 0, 0}, 3, 200, 3, 3, 0));
  EXPECT_TRUE(b.Lines().empty());
}

// The whole entry is still sent as one control write; only the decoding stops at 00. The version
// bytes keep their 0xAA fill, while the delay before the stop gets its status.
TEST(Queue, DecoderDropsTheRestAtAByteThatIsNoCode) {
  EmuBench b;
  ASSERT_TRUE(b.core.usb.OpenDevice());
  // 0E 14 is decoded; 00 is no code, so the 10 02 after it is dropped unread.
  b.trace.Clear();
  b.core.queue.prog.FirmwareVersionBytes.fill(0xAA);
  std::vector<std::uint8_t> entry = Command(ProgCommand::cmdDelay, {20});
  entry.push_back(0x00);
  const std::vector<std::uint8_t> info = Command(ProgCommand::cmdProgrammerInfo, {kProgrammerInfoVersion});
  entry.insert(entry.end(), info.begin(), info.end());
  b.core.queue.QueueAdd(entry, 1, 0);
  EXPECT_TRUE(b.core.queue.QueueRun());
  EXPECT_EQ(b.Lines(), (Lines{"C P 0E 14 00 10 02", "A P 00"}));
  EXPECT_EQ(b.core.queue.prog.FirmwareVersionBytes[0], 0xAA);
  EXPECT_EQ(b.core.queue.prog.StatusOf(ProgCommand::cmdDelay), kStatusAccepted);
}

// Each fault of the device fails the run or the try; none passes for success.
TEST(Queue, DeviceFaultsFailTheInstructionBlock) {
  struct Case {
    const char* name;
    void (*arm)(EmulatorFaults&);
    const char* box;
  };
  const Case cases[] = {
      {"send fails", [](EmulatorFaults& f) { f.failSendAt = 1; }, "USB Transfer error !"},
      {"bulk fails", [](EmulatorFaults& f) { f.failBulkAt = 1; }, "USB Transfer error !"},
      {"no answer", [](EmulatorFaults& f) { f.timeoutAt = 2; }, "USB Transfer error !"},
      {"short answer", [](EmulatorFaults& f) { f.shortAnswerAt = 2; }, "USB Transfer error !"},
      {"short bulk in", [](EmulatorFaults& f) { f.shortBulkInAt = 2; }, "USB Transfer error !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmuBench b;
    ASSERT_TRUE(b.OpenAndEnable());
    // The fault is set after OpenAndEnable, which resets the fault counters, so numbers 1 and 2
    // count from this instruction block. Bulk transfers are counted in both directions: the block
    // going out is 1 and the result coming in is 2.
    c.arm(b.emu.faults);
    b.core.queue.prog.SpiResult.fill(0x00);
    const bool ok = SpiTransfer(b.core, {0x30, 0x00, 0x00}, 3, 1, 1, 3, 0);
    // One fault costs one try; the retry then succeeds with the right byte.
    EXPECT_TRUE(ok);
    EXPECT_EQ(b.core.queue.prog.SpiResult[0], 0x1E);
    EXPECT_GE(b.ui.boxes.size(), 1u);
  }
}

// A bulk read that brings fewer bytes than asked for fails the run and leaves the result cell
// untouched, so the 0x77 fill survives and partial data cannot be taken for a result.
TEST(Queue, ShortBulkReadIsATimeoutNotStaleData) {
  EmuBench b;
  ASSERT_TRUE(b.OpenAndEnable());
  b.core.queue.QueueAdd(Command(ProgCommand::cmdFlashRead, {0x00, 0x00, 0x00, 0x10, 0x00}), 0, 16);
  b.emu.faults.shortBulkInAt = 1;
  b.core.queue.prog.FlashReadData.fill(0x77);
  EXPECT_FALSE(b.core.queue.QueueRun());
  ASSERT_EQ(b.ui.boxes.size(), 1u);
  EXPECT_EQ(b.ui.boxes[0].text.rfind("Device's response is timeout !", 0), 0u);
  EXPECT_EQ(b.core.queue.prog.FlashReadData[0], 0x77);
  // Wait lines look like "W 200", so the number starts at character 2. However the wait is divided
  // up, the pieces must add up to 1000 ms.
  long waited = 0;
  for (const std::string& l : b.Lines())
    if (l[0] == 'W') waited += std::stol(l.substr(2));
  EXPECT_EQ(waited, 1000);
}

}  // namespace
}  // namespace chipburn
