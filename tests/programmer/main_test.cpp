// The main window's logic on the emulated device: command lines become option slots and
// run their operations in order; the drivers' boxes and the end of the chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "HexFile.h"
#include "ProgrammerMain.h"
#include "TempDir.h"
#include "programmer_test_support.h"

namespace chipburn {
namespace {

namespace fs = std::filesystem;

struct MainBench : EmuBench {
  MainBench() : main(core, nullptr, nullptr) {}
  std::string Write(const std::string& name, const std::string& text) { return tmp.Write(name, text); }
  void Run(const std::vector<std::string>& args) {
    main.FirstActivation(args, dir.string());
    RunPostedMessages(main, poster);
  }
  std::vector<std::string> Ops() const {
    std::vector<std::string> ops;
    for (const TOperationRecord& r : main.Log) ops.push_back(r.Name + " " + OpResultName(r.Result));
    return ops;
  }
  TProgrammerMain main;
  TempDir tmp;
  const fs::path dir{tmp.Path()};
};

const char kSmallHex[] = ":020000020000FC\r\n:0400000001020304F2\r\n:00000001FF\r\n";
using Ops = std::vector<std::string>;

TEST(CommandLine, TheIdesArgumentsWriteThenVerify) {
  MainBench m;
  const std::string hex = m.Write("my-prog.hex", kSmallHex);
  m.Run({"-w", "-f" + hex, "-patmega8"});
  EXPECT_EQ(m.main.Chip()->Info().Name, std::string("ATmega8"));
  EXPECT_EQ(m.Ops(), (Ops{"Write Completed", "Verify Completed"}));
  EXPECT_EQ(m.ui.Texts(), (std::vector<std::string>{"There are no differences.\r\nVerification SUCCESS!"}));
  EXPECT_EQ(m.emu.Chip().flash[3], 0x04);
  EXPECT_EQ(m.core.state.FlashFileName, hex);
  EXPECT_EQ(m.main.RecentFlash.Entry(0), hex);
}

TEST(CommandLine, OperationsRunInTheirOwnOrder) {
  MainBench m;
  m.main.Setup.VerifyChipWrites = false;
  m.Run({"-R", "-v", "-w", "-b", "-E", "-pATmega8"});
  EXPECT_EQ(m.Ops(), (Ops{"Erase Completed", "Write Completed", "Verify Completed", "Read Completed"}));
}

TEST(CommandLine, HelpAndMissingOrBadFilesRunNothing) {
  {
    MainBench m;
    m.Run({"--help"});
    EXPECT_TRUE(m.Ops().empty());
  }
  {
    MainBench m;
    m.Run({"-w", "-f", (m.dir / "missing.hex").string(), "-pATmega8"});
    EXPECT_TRUE(m.Ops().empty());
    EXPECT_EQ(m.ui.Texts(), (std::vector<std::string>{"Error at line 0\r\nFile not found !"}));
    EXPECT_EQ(m.emu.counts.Total(), 0);
  }
  {
    MainBench m;
    const std::string bad = m.Write("bad.hex", ":020000020000FC\r\n:0400000001020304F3\r\n");
    m.Run({"-w", "-f" + bad, "-pATmega8"});
    EXPECT_TRUE(m.Ops().empty());
    EXPECT_EQ(m.ui.Texts(), (std::vector<std::string>{"Error at line 2\r\nChecksum error!"}));
  }
}

// A line without -f loads the last FLASH and EEPROM files again; one that no longer loads
// stops the line's operations as a -f file would, instead of programming the buffer of
// before. Without operations the status stays 0.
TEST(CommandLine, ALastFileThatNoLongerLoadsRunsNothing) {
  for (bool flash : {true, false}) {
    SCOPED_TRACE(flash ? "FLASH" : "EEPROM");
    MainBench m;
    const std::string hex = m.Write("last.hex", kSmallHex);
    m.Run({"-pATmega8"});
    ASSERT_TRUE(flash ? m.main.LoadFlashHexFile(hex) : m.main.LoadEepromHexFile(hex));
    m.Write("last.hex", ":020000020000FC\r\n:0400000001020304F3\r\n:00000001FF\r\n");
    m.main.ParseCommandLine({"-pATmega8"}, m.dir.string());
    EXPECT_EQ(m.main.ExitCode(), 0);
    m.ui.boxes.clear();
    m.main.ParseCommandLine({"-w", "-pATmega8"}, m.dir.string());
    m.poster.Post(WM_NEXT_ACTION);
    RunPostedMessages(m.main, m.poster);
    EXPECT_TRUE(m.Ops().empty());
    EXPECT_EQ(m.ui.Texts(), (std::vector<std::string>{"Error at line 2\r\nChecksum error!"}));
    EXPECT_EQ(m.emu.counts.Total(), 0);
    EXPECT_EQ(m.main.ExitCode(), 2);
  }
}

// The exit status: the worst of what happened, 1 for an operation, 2 for a refused line.
TEST(CommandLine, TheExitCodeIsTheWorstOutcome) {
  {
    MainBench m;
    m.Run({"-w", "-pATmega8"});
    EXPECT_EQ(m.Ops(), (Ops{"Write Completed", "Verify Completed"}));
    EXPECT_EQ(m.main.ExitCode(), 0);
    m.core.state.FlashImage[0] = 0x00;
    m.main.ParseCommandLine({"-v"}, m.dir.string());
    m.poster.Post(WM_NEXT_ACTION);
    RunPostedMessages(m.main, m.poster);
    EXPECT_EQ(m.main.ExitCode(), 1) << "a verify that found differences";
    m.main.ParseCommandLine({"-pATmega9999"}, m.dir.string());
    EXPECT_EQ(m.main.ExitCode(), 2);
    m.main.ParseCommandLine({"-r", "-pATmega8"}, m.dir.string());
    m.poster.Post(WM_NEXT_ACTION);
    RunPostedMessages(m.main, m.poster);
    EXPECT_EQ(m.main.ExitCode(), 2) << "a later success does not hide a refused line";
  }
  {
    MainBench m;
    m.Run({"-w", "-x", "-pATmega8"});
    EXPECT_TRUE(m.Ops().empty());
    EXPECT_EQ(m.ui.Texts(), (std::vector<std::string>{
                                "Unknown option \"-x\" (chipburn --help lists the options).\r\nNothing was done."}));
    EXPECT_EQ(m.main.ExitCode(), 2);
  }
}

TEST(Drivers, FailedOrAbortedOperationsEndTheChainWithoutSuccessBoxes) {
  {
    MainBench m;
    m.emu.faults.unplugAt = 50;  // in the EEPROM blocks
    m.Run({"-w", "-pATmega8"});
    EXPECT_EQ(m.Ops(), (Ops{"Write Failed"}));
    for (const std::string& t : m.ui.Texts()) EXPECT_EQ(t.find("SUCCESS"), std::string::npos);
  }
  {
    MainBench m;
    m.core.state.FlashImage.assign(m.core.state.FlashImage.size(), 0xFF);
    m.main.FirstActivation({"-w", "-r", "-pATmega8"}, m.dir.string());
    std::fill(m.core.state.FlashImage.begin(), m.core.state.FlashImage.begin() + 8192, 0x00);
    // Esc during the FLASH write.
    m.pump.hook = [&] {
      if (m.main.Chip()->Controls()["Label_DevStatus"].Caption == "Programming FLASH") m.core.state.AbortRequested = true;
    };
    RunPostedMessages(m.main, m.poster);
    EXPECT_EQ(m.Ops(), (Ops{"Write Aborted"}));
    EXPECT_EQ(m.ui.Texts(), (std::vector<std::string>{"Write aborted!\r\nThe chip may be only partly programmed."}));
  }
}

TEST(Drivers, VerifyReportsDifferencesAndCountsFromZero) {
  MainBench m;
  m.main.FirstActivation({"-pATmega8"}, m.dir.string());
  m.core.state.FlashErrors = 99;
  m.core.state.FlashImage[5] = 0x00;
  EXPECT_EQ(m.main.RunVerify(), OpResult::Completed);
  ASSERT_EQ(m.ui.boxes.size(), 1u);
  EXPECT_EQ(m.ui.boxes[0].text,
            "\tDifferences found !\t\r\n\r\n- FLASH:  1 Error(s)\r\n- EEPROM: 0 Error(s)\r\n- LOCK bits: 0 Error(s)\r\n"
            "- FUSE bits: 0 Error(s)");
}

TEST(Drivers, DataBeyondTheChipIsRefused) {
  MainBench m;
  m.main.FirstActivation({"-pATmega8"}, m.dir.string());
  m.core.state.FlashImage[8192] = 0x00;
  EXPECT_EQ(m.main.RunWrite(), OpResult::Failed);
  EXPECT_EQ(m.main.RunVerify(), OpResult::Failed);
  EXPECT_EQ(m.ui.Texts(), (std::vector<std::string>{
                              "The FLASH buffer holds data beyond the chip's FLASH size.\r\nNothing was programmed.",
                              "The FLASH buffer holds data beyond the chip's FLASH size.\r\nNothing was verified."}));
  EXPECT_EQ(m.emu.counts.Total(), 0);
  m.core.state.FlashImage[8192] = 0xFF;
  m.core.state.EepromImage[512] = 0x01;
  m.ui.boxes.clear();
  EXPECT_EQ(m.main.RunWrite(), OpResult::Failed);
  EXPECT_EQ(m.ui.Texts(), (std::vector<std::string>{
                              "The EEPROM buffer holds data beyond the chip's EEPROM size.\r\nNothing was programmed."}));
}

// An EEPROM file with data under an upper address other than 0 loads; one warning box says
// how much was skipped, each time the file is loaded or reloaded, and the write goes on.
TEST(HexFiles, SkippedEepromDataIsToldInOneBoxAndTheFileLoads) {
  MainBench m;
  m.main.Setup.VerifyChipWrites = false;
  const std::string ee = m.Write("e.hex", ":020000020000FC\r\n:0200000011AA43\r\n:02000004008179\r\n"
                                          ":03000000010203F7\r\n:00000001FF\r\n");
  m.main.FirstActivation({"-pATmega8"}, m.dir.string());
  EXPECT_TRUE(m.main.LoadEepromHexFile(ee));
  ASSERT_EQ(m.ui.boxes.size(), 1u);
  EXPECT_EQ(m.ui.boxes[0].caption, "Warning");
  EXPECT_EQ(m.ui.boxes[0].icon, BoxIcon::Warning);
  EXPECT_EQ(m.ui.boxes[0].text.substr(0, 13 + ee.size()), "3 bytes of \"" + ee + "\"");
  EXPECT_EQ(m.core.state.EepromImage[1], 0xAA);
  EXPECT_EQ(m.core.state.EepromImage[2], 0xFF);
  m.ui.boxes.clear();
  m.main.ParseCommandLine({"-w", "-pATmega8"}, m.dir.string());  // reloads the EEPROM file
  RunPostedMessages(m.main, m.poster);
  EXPECT_EQ(m.ui.boxes.size(), 1u);
  EXPECT_EQ(m.Ops(), (Ops{"Write Completed"}));
  EXPECT_EQ(m.emu.Chip().eeprom[1], 0xAA);
}

// The main status bar names the programmer of the last operation until it leaves the bus;
// another programmer going does not clear it.
TEST(Drivers, AnUnpluggedProgrammerIsNoLongerNamed) {
  MainBench m;
  m.emu.devices.push_back(EmulatedDevice{"emu:2", "LNK42Q Firmware v1.20", "", {2008, 1, 1, 0, 0, 0, 0}, true});
  m.core.usb.Enumerate();
  m.Run({"-r", "-pATmega8"});
  ASSERT_EQ(m.Ops(), (Ops{"Read Completed"}));
  const std::string named = m.status.panels[int(StatusBar::Main)][2];
  EXPECT_EQ(named.substr(0, 6), " HW:  ");
  const std::string used = m.core.state.ShownProgrammerPath;
  ASSERT_FALSE(used.empty());
  const std::string other = used == "emu:2" ? m.emu.devices[0].path : std::string("emu:2");
  m.emu.devices.erase(std::find_if(m.emu.devices.begin(), m.emu.devices.end(),
                                   [&](const EmulatedDevice& d) { return d.path == other; }));
  m.core.usb.Enumerate();
  m.main.DevicesChanged();
  EXPECT_EQ(m.status.panels[int(StatusBar::Main)][2], named);
  m.emu.Unplug();
  m.core.usb.Enumerate();
  m.main.DevicesChanged();
  EXPECT_EQ(m.status.panels[int(StatusBar::Main)][2], "");
}

TEST(Drivers, TimingBoxesAndHexSave) {
  MainBench m;
  m.main.Setup.VerifyChipWrites = false;
  m.Run({"-w", "-t", "on", "-pATmega8"});
  ASSERT_EQ(m.ui.boxes.size(), 1u);
  EXPECT_EQ(m.ui.boxes[0].caption, "Write Time");
  EXPECT_EQ(m.ui.boxes[0].text.size(), 9u);  // "00:01.234"
  m.core.state.FlashImage[0] = 0xAB;
  const std::string out = (m.dir / "out.hex").string();
  ASSERT_TRUE(m.main.SaveFlash(out));
  std::vector<std::uint8_t> back(kFlashImageSize, 0xFF);
  ASSERT_TRUE(ReadFlashHex(out, back).Ok);
  EXPECT_EQ(back[0], 0xAB);
}

}  // namespace
}  // namespace chipburn

namespace chipburn {
namespace {

bool Sent(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// The first Programming Enable pass of the ATmega8 (whose echo is not looked at) fails its
// five tries: that is a failed transfer, not the user's Esc. Every operation ends Failed
// after the one transfer box, leaves programming mode, and never reaches the chip's memory.
TEST(TransferFailures, AFailedFirstEnablePassEndsEveryOperationFailedNotAborted) {
  const struct {
    const char* name;
    OpResult (TProgrammerMain::*run)();
  } ops[] = {{"Read", &TProgrammerMain::RunRead},
             {"Verify", &TProgrammerMain::RunVerify},
             {"Write", &TProgrammerMain::RunWrite},
             {"Erase", &TProgrammerMain::RunErase}};
  for (const auto& op : ops) {
    SCOPED_TRACE(op.name);
    MainBench m;
    m.main.FirstActivation({"-pATmega8"}, m.dir.string());
    RunPostedMessages(m.main, m.poster);
    m.emu.Chip().flash[0] = 0x42;
    m.emu.Chip().eeprom[0] = 0x17;
    const SimChip before = m.emu.Chip();
    m.core.state.FlashImage[0] = 0x99;
    m.emu.faults.failEnableRuns = 5;
    m.trace.Clear();
    EXPECT_EQ((m.main.*op.run)(), OpResult::Failed);
    EXPECT_EQ(m.ui.Texts(), (std::vector<std::string>{"USB Transfer error !"}));
    EXPECT_EQ(m.Ops(), (Ops{std::string(op.name) + " Failed"}));
    EXPECT_FALSE(m.core.state.AbortRequested);
    // Five tries of the enable instruction, then straight to leaving programming mode.
    const std::vector<std::string> lines = m.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "O 512 AC 53 00*510"), 5);
    EXPECT_FALSE(Sent(lines, "AC 80")) << "nothing is erased";
    EXPECT_FALSE(Sent(lines, "C P 08 ")) << "no FLASH block is read";
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.end()[-3], "C P 01 02");
    EXPECT_EQ(m.emu.Chip().flash, before.flash);
    EXPECT_EQ(m.emu.Chip().eeprom, before.eeprom);
    EXPECT_EQ(m.emu.Chip().lfuse, before.lfuse);
    EXPECT_EQ(m.emu.Chip().lock, before.lock);
    EXPECT_EQ(m.core.state.FlashImage[0], 0x99) << "the buffer keeps what it held";
    EXPECT_FALSE(m.emu.IsOpen());
    EXPECT_EQ(m.main.Chip()->Controls()["Label_DevStatus"].Caption, "Idle");
  }
}

// Four failed tries are retried away: the operation goes on and completes.
TEST(TransferFailures, FourFailedEnableTriesAreRetried) {
  MainBench m;
  m.main.Setup.VerifyChipWrites = false;
  m.emu.faults.failEnableRuns = 4;
  m.Run({"-w", "-pATmega8"});
  EXPECT_EQ(m.Ops(), (Ops{"Write Completed"}));
  EXPECT_TRUE(m.ui.Texts().empty());
}

// The programmer is unplugged just as Write takes the chip out of programming mode: the
// queue's driver box is the one report, Write ends Failed, and the Verify that would have
// followed never starts (no second box about a missing device).
TEST(TransferFailures, UnplugWhileLeavingProgrammingModeIsOneFailureWithOneBox) {
  const std::string hexText = kSmallHex;
  long leaveAt = 0;
  {
    MainBench m;
    m.main.Setup.VerifyChipWrites = false;
    const std::string hex = m.Write("p.hex", hexText);
    m.Run({"-w", "-f" + hex, "-pATmega8"});
    ASSERT_EQ(m.Ops(), (Ops{"Write Completed"}));
    // The transfer that leaves programming mode: the last "C P 01 02" among the transfers.
    long n = 0;
    for (const std::string& l : m.Lines()) {
      if (l[0] == 'W') continue;
      ++n;
      if (l == "C P 01 02") leaveAt = n;
    }
  }
  ASSERT_GT(leaveAt, 0);
  MainBench m;
  const std::string hex = m.Write("p.hex", hexText);
  m.emu.faults.unplugAt = int(leaveAt);
  m.Run({"-w", "-f" + hex, "-pATmega8"});
  EXPECT_EQ(m.Ops(), (Ops{"Write Failed"}));
  ASSERT_EQ(m.ui.boxes.size(), 1u) << m.ui.boxes.back().text;
  EXPECT_EQ(m.ui.boxes[0].text.rfind("Error in call to Device driver\r\n", 0), 0u) << m.ui.boxes[0].text;
  EXPECT_EQ(m.Lines().back().rfind("W ", 0), 0u);
  EXPECT_TRUE(Sent(m.Lines(), "C P 01 02"));
  EXPECT_EQ(m.emu.Chip().flash[3], 0x04) << "the data went in before the unplug";
}

}  // namespace
}  // namespace chipburn
