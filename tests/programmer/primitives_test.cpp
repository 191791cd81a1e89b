// Block transfers, identity and firmware checks, the timing byte and the device list.
#include <gtest/gtest.h>

#include "programmer_test_support.h"

namespace chipburn {
namespace {

using Lines = std::vector<std::string>;

// Keeps the trace lines of one kind, told by their first character, in their original order. An
// empty line is harmless here: index 0 of an empty std::string reads as the terminating null,
// which matches no kind.
Lines Only(const Lines& all, char kind) {
  Lines out;
  for (const std::string& l : all)
    if (l[0] == kind) out.push_back(l);
  return out;
}

// Searching backwards from position 0 can match at position 0 only, so this is a prefix test. It
// picks out one command code, for example "C P 07", and keeps the order in which the commands were
// sent.
Lines Commands(const Lines& all, const std::string& prefix) {
  Lines out;
  for (const std::string& l : all)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// Erased FLASH already reads FF, so a block of nothing but FF need not be sent. All 16 blocks of
// the 8192 bytes are skipped here, and the progress position stays at 0 although the result is
// Completed.
TEST(Primitives, AllFfImageSendsNothing) {
  EmuBench b;
  ASSERT_TRUE(b.OpenAndEnable());
  std::fill(b.core.state.FlashImage.begin(), b.core.state.FlashImage.end(), 0xFF);
  EXPECT_EQ(WriteFlashBlocks(b.core, 8192, 64, 8192), OpResult::Completed);
  EXPECT_TRUE(b.Lines().empty());
  EXPECT_EQ(b.progress.position, 0);
}

// The third byte after code 07 says whether a block directly follows the one sent before it.
// Skipped blank blocks break the run, so block 4 must start again with 00, while block 5 gets 01.
TEST(Primitives, ContinueIsZeroAfterAGap) {
  EmuBench b;
  ASSERT_TRUE(b.OpenAndEnable());
  auto& img = b.core.state.FlashImage;
  std::fill(img.begin(), img.end(), 0xFF);
  // One zero byte is enough to make a 512-byte block count as not blank. Offsets 2048 and 2560
  // divided by 512 give blocks 4 and 5, which leaves 2 and 3 unsent.
  img[0] = img[512] = 0;       // blocks 0 and 1
  img[2048] = 0;               // block 4, after two blank ones
  img[2560] = 0;               // block 5
  ASSERT_EQ(WriteFlashBlocks(b.core, 8192, 64, 8192), OpResult::Completed);
  Lines cont;
  // In "C P 07 01 FD 00 ..." the code ends at character 5 and the two sum bytes take characters 7
  // to 11, so the continue byte stands at 13 and 14. This holds even if the trace shortens a run
  // of zeros, since "00*4" also begins with 00.
  for (const std::string& l : Commands(b.Lines(), "C P 07")) cont.push_back(l.substr(13, 2));
  EXPECT_EQ(cont, (Lines{"00", "01", "00", "01"}));
  for (std::size_t a : {0u, 512u, 2048u, 2560u}) EXPECT_EQ(b.emu.Chip().flash[a], 0x00) << a;
}

// A third argument of 0 selects the mode without pages. Each transfer still has the full 256 bytes
// of this product, but carries 128 bytes of data, and the sum covers the padding too.
TEST(Primitives, ByteModePadsWithFfAndSumsThePadding) {
  EmuBench b("AT90S8515", "LNK42Q Firmware v1.20");
  ASSERT_TRUE(b.OpenAndEnable());
  b.core.state.FlashWriteDelay = 4;
  auto& img = b.core.state.FlashImage;
  std::fill(img.begin(), img.begin() + 256, 0x01);
  ASSERT_EQ(WriteFlashBlocks(b.core, 256, 0, 8192), OpResult::Completed);
  // Two blocks of 128 data bytes in 256-byte transfers; sum 128 x 01 + 128 x FF = 0x8000.
  EXPECT_EQ(Only(b.Lines(), 'O'), (Lines{"O 256 01*128 FF*128", "O 256 01*128 FF*128"}));
  // After the sum 00 80 come the continue byte, a three-byte address, the page field, the length
  // 80 00 (128) and the delay 04, each low byte first. In the second command 01 80 00 00 is
  // continue 1 and address 0x80, and the zero page field merges into the run 00*4.
  EXPECT_EQ(Commands(b.Lines(), "C P 07"),
            (Lines{"C P 07 00 80 00*6 80 00 04", "C P 07 00 80 01 80 00*4 80 00 04"}));
  EXPECT_EQ(b.emu.Chip().flash[255], 0x01);
}

// Unlike FLASH, blank EEPROM blocks are sent: only the last byte differs from FF, yet 512 / 64 = 8
// commands are expected.
TEST(Primitives, EepromGoesInBlocksOf64AlsoWhenBlank) {
  EmuBench b;
  ASSERT_TRUE(b.OpenAndEnable());
  std::fill(b.core.state.EepromImage.begin(), b.core.state.EepromImage.end(), 0xFF);
  b.core.state.EepromImage[511] = 0x42;
  ASSERT_EQ(WriteEepromBlocks(b.core, 512), OpResult::Completed);
  EXPECT_EQ(Commands(b.Lines(), "C P 09").size(), 8u);
  EXPECT_EQ(b.emu.Chip().eeprom[511], 0x42);
  // The buffer starts at 0, so the 0x42 found at the end can come only from the read.
  std::vector<std::uint8_t> back(kEepromImageSize, 0);
  ASSERT_EQ(ReadEepromBlocks(b.core, 512, back), OpResult::Completed);
  EXPECT_EQ(back[511], 0x42);
}

// Addresses from 0x20000 on need the extra segment command 0B. It is sent once on crossing that
// border, not per block, and a chip of exactly 128K never reaches it.
TEST(Primitives, SegmentSelectOnlyAbove128K) {
  {
    EmuBench b("ATmega2560");
    ASSERT_TRUE(b.OpenAndEnable());
    auto& img = b.core.state.FlashImage;
    std::fill(img.begin(), img.end(), 0x00);
    ASSERT_EQ(WriteFlashBlocks(b.core, 262144, 256, 262144), OpResult::Completed);
    const Lines all = b.Lines();
    const Lines ext = Commands(all, "C P 0B");
    EXPECT_EQ(ext, (Lines{"C P 0B 01"}));
    // It stands just before the FLASH command of byte address 0x20000.
    const auto at = std::find(all.begin(), all.end(), "C P 0B 01");
    EXPECT_EQ(*(at - 1), "O 512 00*512");
    // The entry after the segment command is its answer, so index 2 is the next FLASH command. Its
    // bytes are sum 00 00, continue 01 and address 00 00 02, which is 0x020000 low byte first; the
    // continue flag therefore survives the segment change.
    EXPECT_EQ(at[2].substr(0, 24), "C P 07 00 00 01 00 00 02");
    EXPECT_EQ(b.emu.Chip().flash[0x3FFFF], 0x00);
    std::vector<std::uint8_t> back(kFlashImageSize, 0xEE);
    // Clearing the trace keeps the write's segment command out of the count, so the read has to
    // send its own.
    b.trace.Clear();
    ASSERT_EQ(ReadFlashBlocks(b.core, 262144, back, 262144), OpResult::Completed);
    EXPECT_EQ(Commands(b.Lines(), "C P 0B"), (Lines{"C P 0B 01"}));
    EXPECT_TRUE(std::all_of(back.begin(), back.begin() + 262144, [](std::uint8_t v) { return v == 0; }));
  }
  {
    // This chip has exactly 131072 bytes, so its last byte address is 0x1FFFF and no segment
    // command may appear.
    EmuBench b("ATmega1281");
    ASSERT_TRUE(b.OpenAndEnable());
    std::fill(b.core.state.FlashImage.begin(), b.core.state.FlashImage.end(), 0x00);
    ASSERT_EQ(WriteFlashBlocks(b.core, 131072, 256, 131072), OpResult::Completed);
    EXPECT_TRUE(Commands(b.Lines(), "C P 0B").empty());
  }
}

// Byte 600 lies in the second block (512 to 1023) and byte 1024 in the third. Both must keep the
// 0xEE fill: the failed block delivers nothing and the third is never asked for, which leaves two
// read commands in the trace.
TEST(Primitives, FailedBlockReadStopsWithoutStaleData) {
  EmuBench b;
  ASSERT_TRUE(b.OpenAndEnable());
  b.emu.Chip().flash[600] = 0x12;
  std::vector<std::uint8_t> back(kFlashImageSize, 0xEE);
  b.emu.faults.failBulkAt = 2;  // the second block's bulk read
  EXPECT_EQ(ReadFlashBlocks(b.core, 8192, back, 8192), OpResult::Failed);
  EXPECT_EQ(back[600], 0xEE);
  EXPECT_EQ(back[1024], 0xEE);
  EXPECT_EQ(Commands(b.Lines(), "C P 08").size(), 2u);
}

TEST(Primitives, InfoBlockParsing) {
  std::vector<std::uint8_t> block(1024, 0xFF);
  // The first four bytes are the version, low byte first. Then come records: 05 03 is a string of
  // three characters, 01 02 a word with its high byte first (0x1234 = 4660), and 00 01 a byte. The
  // 77 between them gives no line.
  const std::uint8_t head[] = {0x0F, 0x08, 0x05, 0x02, 0x05, 0x03, 'A', 'B', 'C', 0x01, 0x02, 0x12, 0x34, 0x77,
                               0x00, 0x01, 0x09};
  std::copy(std::begin(head), std::end(head), block.begin());
  EXPECT_EQ(ParseInfoBlock(block.data(), block.size()),
            (std::vector<std::string>{"VERSION:$0205080F", "STRING:ABC", "WORD:4660", "BYTE:9"}));
  // A record running past the block ends the parse; nothing is read beyond 1024 bytes.
  std::vector<std::uint8_t> cut(1024, 0x00);
  // A string of 0x10 bytes starting at 1022 would reach 1037, beyond the last index 1023. It must
  // give no line, so the last one still comes from the zeros before it.
  cut[1020] = 0x05;
  cut[1021] = 0x10;
  const auto lines = ParseInfoBlock(cut.data(), cut.size());
  EXPECT_EQ(lines.back(), "BYTE:0");
}

// The name check and the version check are independent: a wrong name does not stop the version
// from being read, compared and stored. The last case therefore shows two boxes, in that order.
TEST(Primitives, FirmwareCheckBoxes) {
  struct Case {
    bool wrongName;
    std::array<std::uint8_t, 4> version;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {false, {2, 5, 8, 15}, {}},
      {false, {2, 5, 8, 14}, {"New firmware revision required."}},
      {true, {2, 5, 8, 15}, {"[Chipburn prog - AVR] Not detected!"}},
      {true, {1, 0, 0, 0}, {"[Chipburn prog - AVR] Not detected!", "New firmware revision required."}},
  };
  for (const Case& c : cases) {
    EmuBench b;
    ASSERT_TRUE(b.core.usb.OpenDevice());
    b.emu.faults.wrongName = c.wrongName;
    b.emu.version = c.version;
    EXPECT_EQ(CheckFirmware(b.core, "Chipburn prog - AVR", 0x0205080F, 0xFFFFFFFF), c.boxes.empty());
    EXPECT_EQ(b.ui.Texts(), c.boxes);
    EXPECT_EQ(b.core.state.ProgrammerVersion,
              std::uint32_t(c.version[0] << 24 | c.version[1] << 16 | c.version[2] << 8 | c.version[3]));
  }
  // The upper limit on its own: with a minimum of 0, the emulated version 0x0205080F is above
  // 0x02000000 and is refused.
  EmuBench b;
  ASSERT_TRUE(b.core.usb.OpenDevice());
  EXPECT_FALSE(CheckFirmware(b.core, "Chipburn prog - AVR", 0, 0x02000000));
  EXPECT_EQ(b.ui.Texts(), (std::vector<std::string>{"Firmware revision is higher than expected."}));
}

// The name must match in full, so the prefix "Chipburn prog" is refused. Without an info block
// even the right name fails.
TEST(Primitives, IdentityNeedsTheInfoBlock) {
  EmuBench b("ATmega8", "LNK42Q Firmware v1.20");
  ASSERT_TRUE(b.core.usb.OpenDevice());
  EXPECT_TRUE(CheckProgrammerIdentity(b.core, "Chipburn prog - AVR"));
  EXPECT_EQ(Commands(b.Lines(), "C I 05").size(), 4u);  // 1024 / 256
  EXPECT_FALSE(CheckProgrammerIdentity(b.core, "Chipburn prog"));
  b.emu.faults.noInfoBlock = true;
  EXPECT_FALSE(CheckProgrammerIdentity(b.core, "Chipburn prog - AVR"));
}

// The expected values fit 2 * cycles / MHz - 5, rounded: 128 - 5 = 123 and 32 - 5 = 27. For 8
// cycles at 4 MHz that would be -1, and the result is held at 1.
TEST(Primitives, TimingByteIsNeverZero) {
  EXPECT_EQ(SpiTimingForClock(8, 1.0), 11);
  EXPECT_EQ(SpiTimingForClock(8, 2.0), 3);
  EXPECT_EQ(SpiTimingForClock(8, 4.0), 1);
  EXPECT_EQ(SpiTimingForClock(64, 1.0), 123);
  EXPECT_EQ(SpiTimingForClock(64, 4.0), 27);
  EXPECT_EQ(SpiTimingForClock(64, 11.0592), 7);
  EXPECT_EQ(SpiTimingForClock(64, 20.0), 1);
  // Few cycles at a fast clock push the value towards zero and below, so the sweep pairs each
  // cycle count with clocks up to 33 MHz.
  const double clocks[] = {1.0, 2.0, 4.0, 6.0, 8.0, 10.0, 11.0592, 12.0, 16.0, 20.0, 24.0, 25.0, 27.0, 30.0, 32.0, 33.0};
  for (double mhz : clocks)
    for (std::uint32_t cycles : {8u, 16u, 48u, 64u}) EXPECT_NE(SpiTimingForClock(cycles, mhz), 0) << cycles << " " << mhz;
}

// The size follows the version in the product text, and a serial number after it does not disturb
// the match. A text without a version, or an empty one, falls back to 512.
TEST(Devices, TransferSizeByProductText) {
  EXPECT_EQ(TransferSizeForProduct("LNK42Q Firmware v1.20"), 256u);
  EXPECT_EQ(TransferSizeForProduct("LNK42Q Firmware v1.30   - 0001"), 256u);
  EXPECT_EQ(TransferSizeForProduct("LNK42Q Firmware v1.10"), 512u);
  EXPECT_EQ(TransferSizeForProduct("LNK42Q"), 512u);
  EXPECT_EQ(TransferSizeForProduct(""), 512u);
}

TEST(Devices, MergeRemovesAdjacentUnpluggedDevicesAndOrdersByDate) {
  EmuBench b;
  EmulatedDevice d = b.emu.devices[0];
  b.emu.devices.clear();
  for (int i = 0; i < 4; ++i) {
    d.path = "emu:" + std::to_string(i);
    d.date.day = 1 + i;
    // The last device has no serial number, so its description must come without the " - " suffix
    // that S2 gets.
    d.serial = i == 3 ? "" : "S" + std::to_string(i);
    b.emu.devices.push_back(d);
  }
  ASSERT_TRUE(b.core.usb.Enumerate());
  ASSERT_EQ(b.core.usb.Devices.size(), 4u);
  // The dates come with the descriptions; the next refresh orders by them, latest first.
  b.core.usb.Refresh();
  EXPECT_EQ(b.core.usb.Devices[0].Path, "emu:3");
  EXPECT_EQ(b.core.usb.Devices[0].Description, "LNK42Q Firmware v1.10");
  EXPECT_EQ(b.core.usb.Devices[1].Description, "LNK42Q Firmware v1.10   - S2");
  // emu:2 and emu:1 stand next to each other; both go.
  b.emu.devices.erase(b.emu.devices.begin() + 1, b.emu.devices.begin() + 3);
  ASSERT_TRUE(b.core.usb.Enumerate());
  ASSERT_EQ(b.core.usb.Devices.size(), 2u);
  EXPECT_EQ(b.core.usb.Devices[0].Path, "emu:3");
  EXPECT_EQ(b.core.usb.Devices[1].Path, "emu:0");
}

TEST(Devices, NoDeviceAndLastDeviceUnpluggedWhileOpen) {
  EmuBench b;
  b.emu.devices.clear();
  // The bench has already enumerated its default device, so the list must be refreshed before it
  // is empty.
  b.core.usb.Enumerate();
  EXPECT_FALSE(b.core.usb.OpenDevice());
  ASSERT_EQ(b.ui.boxes.size(), 1u);
  EXPECT_EQ(b.ui.boxes[0].text.rfind("Can not communicate with hardware !", 0), 0u);

  EmuBench c;
  ASSERT_TRUE(c.core.usb.OpenDevice());
  c.emu.devices.clear();
  // Enumerating is what notices that the open device is gone: it closes the handle and clears the
  // stored path.
  c.core.usb.Enumerate();
  EXPECT_FALSE(c.emu.IsOpen());
  EXPECT_TRUE(c.core.usb.OpenDevicePath.empty());
}

}  // namespace
}  // namespace chipburn
