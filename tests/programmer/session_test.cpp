// The ATmega8 chip window on the emulated device: wire traces written by hand from the
// programming sequences, the controls, and the faults that must never end in success.
#include <gtest/gtest.h>

#include <algorithm>

#include "ChipForm.h"
#include "IniFile.h"
#include "programmer_test_support.h"

namespace chipburn {
namespace {

using Lines = std::vector<std::string>;

// Joins trace pieces in the order given, so a test can put the common connect and disconnect parts
// around its own lines.
Lines Cat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Open, identity (info block in two 512-byte chunks), firmware, timing 01 at 4 MHz, target
// group 04, programming mode, 20 ms, two Programming Enable passes, signature.
const Lines kConnect = {
    "W 200",
    "C I 06", "A I 01",
    "C I 05 00",
    "N 512 0F 08 05 02 05 13 43 68 69 70 62 75 72 6E 20 70 72 6F 67 20 2D 20 41 56 52 FF*487",
    "C I 05 01", "N 512 FF*512",
    "C P 10 01", "A P 43 68 69 70 62 75 72 6E 20 70 72 6F 67 20 2D 20 41 56 52 00*9",
    "C P 10 02", "A P 02 05 08 0F",
    "C P 05 01", "A P 00", "C P 04 04", "C P 01 01", "A P 00", "C P 0E 14", "A P 00",
    "C P 02 02 00 02 00 00 00", "O 512 AC 53 00*510", "C P 03 01 FF 00", "A P 00", "N 2 53 00",
    "C P 02 02 00 02 00 00 00", "O 512 AC 53 00*510", "C P 03 01 FF 00", "A P 00", "N 2 53 00",
    "C P 02 03 00 01 00 00 00", "O 512 30 00 00 30 00 01 30 00 02 00*503", "C P 03 03 93 00", "A P 00",
    "N 3 1E 93 07",
};
// Programming mode is left and the answer read before the 400 ms wait, and each successful
// operation ends this way.
const Lines kDisconnect = {"C P 01 02", "A P 00", "W 400"};
// The erase instruction, 20 ms, the default fuses E1 and D9 back with 9 ms each.
const Lines kChipErase = {
    "C P 02 04 00*5", "O 512 AC 80 00*510", "C P 03 01 2C 01", "A P 00",
    "C P 0E 14", "A P 00",
    "C P 02 04 00 00 00 09 00", "O 512 AC A0 00 E1 AC A8 00 D9 00*504", "C P 03 02 5A 04", "A P 00",
};

// Compares traces line by line, naming the first line that differs.
void ExpectTrace(const Lines& got, const Lines& want) {
  for (std::size_t i = 0; i < got.size() && i < want.size(); ++i)
    if (got[i] != want[i]) {
      // Stops at the first difference, because one missing or extra line shifts all the later ones
      // and would only bury the cause.
      ADD_FAILURE() << "line " << i << ": got \"" << got[i] << "\", want \"" << want[i] << "\"";
      return;
    }
  // Reached only if the shorter trace matches the start of the longer one. The shorter length is
  // then a valid index into the longer one and names its first surplus line.
  if (got.size() != want.size())
    ADD_FAILURE() << "got " << got.size() << " lines, want " << want.size() << "; next: "
                  << (got.size() > want.size() ? got[want.size()] : want[got.size()]);
}

// The form works on the core of the base class. As a member of the derived struct it is destroyed
// before that core, which keeps the core alive for as long as the form exists.
struct Session : EmuBench {
  Session() {
    form = ShowChipForm(core, "ATmega8", nullptr);
    // Creating the bench and the form may leave lines behind; clearing them makes each trace start
    // with the first operation.
    trace.Clear();
  }
  std::unique_ptr<TChipForm> form;
};

// A complete operation opens the device, does its work and closes it again, and it succeeds
// without a box. The status panel prints the version bytes in decimal, so 0F becomes 15.
TEST(Session, EraseTrace) {
  Session s;
  EXPECT_EQ(s.form->Erase(), OpResult::Completed);
  ExpectTrace(s.Lines(), Cat({kConnect, kChipErase, kDisconnect}));
  EXPECT_TRUE(s.ui.boxes.empty());
  EXPECT_EQ(s.status.panels[0][2], " HW:  Chipburn prog - AVR   v02.05.08.15");
  EXPECT_EQ(s.form->Controls()["Label_DevType"].Caption, "AT mega8");
  EXPECT_EQ(s.form->Controls()["Label_DevStatus"].Caption, "Idle");
  EXPECT_FALSE(s.emu.IsOpen());
}

// The 8192 bytes of FLASH take 16 reads of 512, the EEPROM takes one, and lock and both fuses come
// back in a single instruction block.
TEST(Session, ReadOfAnUnlockedChip) {
  Session s;
  s.emu.Chip().flash[0] = 0x12;
  s.emu.Chip().eeprom[511] = 0x34;
  s.emu.Chip().lock = 0xFF;
  s.emu.Chip().lfuse = 0xE1;
  s.emu.Chip().hfuse = 0xD9;
  EXPECT_EQ(s.form->Read(), OpResult::Completed);
  Lines body;
  for (int a = 0; a < 8192; a += 512) {
    char cmd[64];
    // Addresses are multiples of 512, so the low byte is 00 and only the middle byte changes, up
    // to 1E for 0x1E00. Block 0 is written out separately because its four zeros in a row appear
    // shortened as 00*4.
    std::snprintf(cmd, sizeof cmd, "C P 08 00 %02X 00 00 02", a >> 8);
    body.push_back(a == 0 ? "C P 08 00*4 02" : cmd);
    body.push_back(a == 0 ? "N 512 12 FF*511" : "N 512 FF*512");
  }
  body.push_back("C P 0A 00 00 00 02");
  body.push_back("N 512 FF*511 34");
  // The three instructions read lock, low fuse and high fuse, and their bytes add up to 58 + 50 +
  // 58 + 08 = 0x108, sent as 08 01. The answer FF E1 D9 repeats the values set on the chip above.
  const Lines lockFuse = {"C P 02 03 00 01 00 00 00", "O 512 58 00 00 50 00 00 58 08 00*504",
                          "C P 03 03 08 01", "A P 00", "N 3 FF E1 D9"};
  ExpectTrace(s.Lines(), Cat({kConnect, body, lockFuse, kDisconnect}));
  EXPECT_EQ(s.core.state.FlashImage[0], 0x12);
  EXPECT_EQ(s.core.state.EepromImage[511], 0x34);
}

// Writing runs in the order erase, FLASH, EEPROM, fuses, lock. The lock byte must come last, since
// a locked chip ignores the other writes. The fuses are sent twice: once straight after the erase
// and once as a step of their own.
TEST(Session, WriteWithDefaultsThenVerify) {
  Session s;
  s.core.state.FlashImage[0x200] = 0x5A;  // one block of 16 to write; the others are FF
  EXPECT_EQ(s.form->Write(), OpResult::Completed);
  // Sum of 0x5A and 511 bytes of FF: 0x5A + 0x1FD01 = 0x1FD5B -> 5B FD.
  const Lines flash = {"O 512 5A FF*511", "C P 07 5B FD 00 00 02 00 40 00 00 02 05", "A P 00"};
  Lines eeprom;
  for (int a = 0; a < 512; a += 64) {
    char out[64], cmd[80];
    std::snprintf(out, sizeof out, "O 512 FF*512");
    // 512 bytes of FF sum to 0x1FE00.
    std::snprintf(cmd, sizeof cmd, "C P 09 00 FE %02X %02X 40 00 09", a & 0xFF, a >> 8);
    eeprom.insert(eeprom.end(), {out, cmd, "A P 00"});
  }
  const Lines fuses = {"C P 02 04 00 00 00 09 00", "O 512 AC A0 00 E1 AC A8 00 D9 00*504", "C P 03 02 5A 04",
                       "A P 00"};
  // The lock instruction sums to AC + E0 + FF = 0x28B, sent as 8B 02.
  const Lines lock = {"C P 02 04 00 00 00 09 00", "O 512 AC E0 00 FF 00*508", "C P 03 01 8B 02", "A P 00"};
  ExpectTrace(s.Lines(), Cat({kConnect, kChipErase, flash, eeprom, fuses, lock, kDisconnect}));
  EXPECT_EQ(s.emu.Chip().flash[0x200], 0x5A);
  s.trace.Clear();
  EXPECT_EQ(s.form->Verify(), OpResult::Completed);
  EXPECT_EQ(s.core.state.FlashErrors + s.core.state.EepromErrors + s.core.state.LockErrors + s.core.state.FuseErrors, 0u);
  // The last reads of a verify are the two fuse instructions, with the sum 50 + 58 + 08 = 0xB0.
  const Lines verifyTail = {"C P 02 03 00 01 00 00 00", "O 512 50 00 00 58 08 00*507", "C P 03 02 B0 00",
                            "A P 00", "N 2 E1 D9"};
  const Lines got = s.Lines();
  // The slice below steps back from the end by this many lines. On a shorter trace that would
  // leave the vector, so the test stops here first.
  ASSERT_GE(got.size(), verifyTail.size() + kDisconnect.size());
  EXPECT_EQ(Lines(got.end() - long(verifyTail.size() + kDisconnect.size()), got.end() - long(kDisconnect.size())),
            verifyTail);
}

// Runs through all 3 * 4 * 4 = 48 combinations of the three boxes. A box index is not the bit
// pattern itself: the tables map it, and index 3 of the BLB boxes stands for 01.
TEST(Session, LockByteForAllBoxCombinations) {
  Session s;
  const std::uint8_t lbBits[] = {0x03, 0x02, 0x00};
  const std::uint8_t blbBits[] = {0x03, 0x02, 0x00, 0x01};
  for (int lb = 0; lb < 3; ++lb)
    for (int b0 = 0; b0 < 4; ++b0)
      for (int b1 = 0; b1 < 4; ++b1) {
        TControlModel& c = s.form->Controls();
        c["ComboBox_LB"].ItemIndex = lb;
        c["ComboBox_BLB0"].ItemIndex = b0;
        c["ComboBox_BLB1"].ItemIndex = b1;
        // The two top bits stay 1. With lb 1, b0 2 and b1 3 the byte is C0 | 01 << 4 | 00 << 2 |
        // 02 = 0xD2. LockFromControls returns it with FF in the upper byte.
        const std::uint8_t want = std::uint8_t(0xC0 | blbBits[b1] << 4 | blbBits[b0] << 2 | lbBits[lb]);
        EXPECT_EQ(s.form->LockFromControls(), 0xFF00 | want) << lb << b0 << b1;
        // Written to the chip and read back through its own lock instructions.
        s.emu.Chip().lock = 0xFF;
        s.core.state.ProgFlash = s.core.state.ProgEeprom = s.core.state.ProgFuse = false;
        s.ui.boxes.clear();
        ASSERT_EQ(s.form->Write(), OpResult::Completed);
        EXPECT_EQ(s.emu.Chip().lock, want);
        EXPECT_TRUE(s.form->LockMatches(s.emu.Chip().lock));
      }
}

TEST(Session, FuseControlsRoundTripAndMaskFields) {
  Session s;
  TChipForm& f = *s.form;
  // The high fuse D9 stands in the upper byte and the low fuse E1 in the lower one.
  EXPECT_EQ(f.FusesFromControls(), 0xD9E1u);
  EXPECT_EQ(f.Controls()["ComboBox_SUT"].Items[0], "Startup: 6 CK");
  EXPECT_FALSE(f.Controls()["CheckBox_FuseCKOPT"].Enabled);  // internal RC 1 MHz
  // BOD with bit 6 at 1 and bit 7 at 0 reads as disabled, and comes back with bit 7 set.
  f.FusesToControls(0xD9E1 & ~0x80);
  EXPECT_EQ(f.Controls()["ComboBox_BOD"].ItemIndex, 0);
  // Showing 0xD961 and reading the controls back gives 0xD9E1, so the two values share a display
  // but are not equal. The comparison must still report the differing bit.
  EXPECT_FALSE(f.FusesMatch(0xD9E1 & ~0x80));
  // An index beyond its field cannot spill into other bits.
  f.Controls()["ComboBox_SUT"].ItemIndex = 7;
  // The mask 0xFFCF leaves out bits 4 and 5, the field of this box. Index 7 needs three bits, and
  // the rest of the word must still be as in 0xD9E1.
  EXPECT_EQ(f.FusesFromControls() & 0xFFCF, 0xD9E1u & 0xFFCF);
}

// Setting a control from code changes its value only; the dependent texts follow when the change
// comes through a User call. Code that fills the controls therefore has to update those texts
// itself.
TEST(Session, HandlersRunOnlyForUserActions) {
  Session s;
  TControlModel& c = s.form->Controls();
  c["ComboBox_CKSEL"].ItemIndex = 10;  // from code: no new texts
  EXPECT_EQ(c["ComboBox_SUT"].Items[0], "Startup: 6 CK");
  // The index is already 10 from the line above, yet selecting it as the user still runs the
  // handler and brings in the new startup texts.
  ASSERT_TRUE(c.UserSelect("ComboBox_CKSEL", 10));
  EXPECT_EQ(c["ComboBox_SUT"].Items[1], "Startup: 258 CK + 65mS");
  EXPECT_TRUE(c["CheckBox_FuseCKOPT"].Enabled);
  ASSERT_TRUE(c.UserSetChecked("CheckBox_FuseCKOPT", true));
  EXPECT_EQ(c["ComboBox_CKSEL"].Items[10], "Ext. XTAL >1.0MHz, Fast startup");
  // The handler replaces the item texts of this box, and the selection must survive that.
  EXPECT_EQ(c["ComboBox_CKSEL"].ItemIndex, 10);
  ASSERT_TRUE(c.UserSelect("ComboBox_BLB1", 2));
  EXPECT_EQ(c["Label_LockHint"].Caption.substr(0, 45), " SPM is not allowed to write to the Boot Load");
}

TEST(Session, StoredControlsGoToTheirSectionAndBadValuesAreIgnored) {
  Session s;
  platform::IniFile ini = platform::IniFile::FromText("");
  s.form->Controls()["CheckBox_FuseWDTON"].Checked = true;
  s.form->Controls()["ComboBox_LB"].ItemIndex = 2;
  // Close writes the control values into the section, so the bad values are put in afterwards;
  // otherwise they would be overwritten.
  s.form->Close(&ini);
  EXPECT_EQ(ini.ReadString("Form_ATmega8", "CheckBox_FuseWDTON_Checked", ""), "TRUE");
  EXPECT_EQ(ini.ReadString("Form_ATmega8", "ComboBox_LB_ItemIndex", ""), "2");
  EXPECT_FALSE(ini.ValueExists("Form_ATmega8", "CheckBox_FuseSPI_Checked"));
  ini.WriteString("Form_ATmega8", "ComboBox_BOOTSZ_ItemIndex", "9");
  ini.WriteString("Form_ATmega8", "CheckBox_FuseEESAVE_Checked", "maybe");
  ini.WriteString("Form_ATmega8", "CheckBox_FuseBOOTRST_Checked", "y");
  // The chip name is matched without regard to case, and the same section is found. Index 9 is out
  // of range and "maybe" is no boolean, so both controls keep their defaults, while "y" is
  // accepted as true.
  auto again = ShowChipForm(s.core, "atmega8", &ini);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->Controls()["CheckBox_FuseWDTON"].Checked);
  EXPECT_EQ(again->Controls()["ComboBox_LB"].ItemIndex, 2);
  EXPECT_EQ(again->Controls()["ComboBox_BOOTSZ"].ItemIndex, 0);
  EXPECT_FALSE(again->Controls()["CheckBox_FuseEESAVE"].Checked);
  EXPECT_TRUE(again->Controls()["CheckBox_FuseBOOTRST"].Checked);
}

// An instruction block gets five tries. Four refusals leave the fifth to succeed, and no box is
// shown for them; five refusals use up all the tries and end the operation with one message.
TEST(Session, FourFailedTriesThenSuccessFiveGiveUp) {
  {
    Session s;
    s.emu.faults.badStatusCommand = ProgCommand::cmdSpiRun;
    s.emu.faults.badStatusCount = 4;
    s.emu.faults.noEchoTries = 0;
    EXPECT_EQ(s.form->Erase(), OpResult::Completed);
    EXPECT_TRUE(s.ui.boxes.empty());
  }
  {
    Session s;
    // Five refusals of the erase instruction block.
    s.pump.hook = [&] {
      // Waiting for the erase caption lets the instruction blocks of the connect phase pass, so
      // that the refusals hit the erase itself. The second condition keeps the hook from setting
      // the fault again while it is still armed.
      if (s.form->Controls()["Label_DevStatus"].Caption == "Erasing..." && !s.emu.faults.badStatusCommand) {
        s.emu.faults.badStatusCommand = ProgCommand::cmdSpiRun;
        s.emu.faults.badStatusCount = 5;
      }
    };
    EXPECT_EQ(s.form->Erase(), OpResult::Failed);
    ASSERT_GE(s.ui.boxes.size(), 1u);
    EXPECT_EQ(s.ui.boxes[0].text, "USB Transfer error !");
    EXPECT_FALSE(s.emu.IsOpen());
  }
}

// Every fault of the device, once: the operation must not report success.
TEST(Session, EachFaultKnobEndsWithoutSuccess) {
  struct Case {
    const char* name;
    void (*arm)(EmuBench&);
  };
  // Transfer numbers count from the start of the Write (Connect's first answer read is 2).
  const Case cases[] = {
      {"wrong signature", [](EmuBench& b) { b.emu.Chip().signature = {0x1E, 0x94, 0x03}; }},
      {"no echo", [](EmuBench& b) { b.emu.faults.noEchoTries = 64; }},
      {"no info block", [](EmuBench& b) { b.emu.faults.noInfoBlock = true; }},
      {"wrong name", [](EmuBench& b) { b.emu.faults.wrongName = true; }},
      {"wrong version", [](EmuBench& b) { b.emu.faults.wrongVersion = true; }},
      {"bit flips", [](EmuBench& b) { b.emu.faults.bitFlipsAfterWrite = 1; }},
      {"unplug", [](EmuBench& b) { b.emu.faults.unplugAt = 60; }},
      {"flash status", [](EmuBench& b) {
         // A count of 5 matches the number of tries, so the retries cannot get over this fault.
         b.emu.faults.badStatusCommand = ProgCommand::cmdFlashWrite;
         b.emu.faults.badStatusCount = 5;
       }},
      {"eeprom status", [](EmuBench& b) {
         b.emu.faults.badStatusCommand = ProgCommand::cmdEepromWrite;
         b.emu.faults.badStatusCount = 5;
       }},
      {"corrupt bulk", [](EmuBench& b) { b.emu.faults.corruptBulkAt = 1; }},
      {"send fails", [](EmuBench& b) { b.emu.faults.failSendAt = 5; }},
      {"no answer", [](EmuBench& b) { b.emu.faults.timeoutAt = 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    // One byte other than FF is needed, because a blank image sends no FLASH block and the FLASH
    // faults would never be reached.
    s.core.state.FlashImage[0] = 0x00;
    c.arm(s);
    const OpResult w = s.form->Write();
    // Verify runs even after a failed write. A fault that the write does not notice, such as a bit
    // changed afterwards, has to show up here as an error count.
    const OpResult v = s.form->Verify();
    const std::uint32_t errors =
        s.core.state.FlashErrors + s.core.state.EepromErrors + s.core.state.LockErrors + s.core.state.FuseErrors;
    // Completed alone is not enough, because verify also returns it when it finds differences. The
    // error counts and the detected device name have to agree as well.
    const bool allGood = w == OpResult::Completed && v == OpResult::Completed && errors == 0 &&
                         s.form->Controls()["Label_DevType"].Caption == "AT mega8";
    // A fault the retries got over may end in success, but only with the chip as written.
    if (allGood) {
      const SimChip& chip = s.emu.Chip();
      EXPECT_EQ(chip.flash[0], 0x00);
      EXPECT_TRUE(std::all_of(chip.flash.begin() + 1, chip.flash.end(), [](std::uint8_t b) { return b == 0xFF; }));
      EXPECT_EQ(chip.lfuse, 0xE1);
      EXPECT_EQ(chip.hfuse, 0xD9);
      EXPECT_EQ(chip.lock, 0xFF);
      // Of the faults in the table, just these two may be overcome by a retry. Success with any
      // other means that the fault was swallowed.
      EXPECT_TRUE(std::string(c.name) == "corrupt bulk" || std::string(c.name) == "no answer") << c.name;
    }
    EXPECT_FALSE(s.emu.IsOpen());
  }
}

TEST(Session, UnpluggedDeviceGivesOneBoxNoRetryAndFails) {
  Session s;
  s.core.state.FlashImage[0] = 0x00;
  s.emu.faults.unplugAt = 60;  // inside the FLASH write
  EXPECT_EQ(s.form->Write(), OpResult::Failed);
  // A lost device cannot recover, so the write ends at once. Retrying would show a box for each
  // further try.
  EXPECT_EQ(s.ui.boxes.size(), 1u);
  EXPECT_FALSE(s.emu.IsOpen());
  EXPECT_TRUE(s.emu.Unplugged());
}

// A lock and fuse read that fails must not put anything into the controls, or the next write would
// program values that never came from the chip.
TEST(Session, FailedLockAndFuseStepsLeaveControlsAndFailVerify) {
  Session s;
  // The low fuse is set to 00, unlike the default, and the LB box to index 1. If the failed read
  // changed the controls after all, the indexes checked below would differ.
  s.emu.Chip().lfuse = 0x00;
  TChipForm& f = *s.form;
  f.Controls()["ComboBox_LB"].ItemIndex = 1;
  // Once the lock and fuse step starts, every instruction block is refused.
  bool armed = false;
  // The hook may run many times during one operation, so the flag arms the fault once. It is reset
  // before Verify, which has its own caption for the lock step.
  s.pump.hook = [&] {
    const std::string st = f.Controls()["Label_DevStatus"].Caption;
    if (!armed && (st == "Reading LOCK & FUSE bits" || st == "Verifying LOCK bits")) {
      armed = true;
      s.emu.faults.badStatusCommand = ProgCommand::cmdSpiRun;
      s.emu.faults.badStatusCount = 5;
    }
  };
  EXPECT_EQ(f.Read(), OpResult::Failed);
  EXPECT_EQ(f.Controls()["ComboBox_LB"].ItemIndex, 1);
  EXPECT_EQ(f.Controls()["ComboBox_CKSEL"].ItemIndex, 1);
  EXPECT_EQ(s.ui.Texts(), (std::vector<std::string>{"USB Transfer error !"}));
  armed = false;
  s.ui.boxes.clear();
  EXPECT_EQ(f.Verify(), OpResult::Failed);
  // A lock byte that could not be read is not counted as a mismatch. The failure shows in the
  // result alone, so callers have to check both.
  EXPECT_EQ(s.core.state.LockErrors, 0u);
}

TEST(Session, AFailedEraseEndsWriteBeforeProgramming) {
  Session s;
  s.core.state.FlashImage[0] = 0x00;
  // Once the chip is identified, the next instruction block (the erase) is refused five times.
  s.pump.hook = [&] {
    if (s.form->Controls()["Label_DevType"].Caption == "AT mega8" && !s.emu.faults.badStatusCommand) {
      s.emu.faults.badStatusCommand = ProgCommand::cmdSpiRun;
      s.emu.faults.badStatusCount = 5;
    }
  };
  EXPECT_EQ(s.form->Write(), OpResult::Failed);
  // Code 07 writes FLASH and 09 writes EEPROM. Neither may be sent after a failed erase, since
  // programming can only clear bits in FLASH that was not erased.
  for (const std::string& l : s.Lines()) {
    EXPECT_NE(l.rfind("C P 07", 0), 0u) << l;
    EXPECT_NE(l.rfind("C P 09", 0), 0u) << l;
  }
  EXPECT_EQ(s.ui.Texts(), (std::vector<std::string>{"USB Transfer error !"}));
  EXPECT_EQ(s.emu.Chip().flash[0], 0xFF);
  EXPECT_FALSE(s.emu.IsOpen());
}

TEST(Session, LockEffectsOnTheEmulatedChip) {
  Session s;
  s.emu.Chip().lock = 0xFE;  // LB Mode 2: FLASH, EEPROM and fuse writes are ignored
  s.emu.Chip().flash[0] = 0x00;
  // Verify reports Completed although byte 0 differs: the result says that the comparison ran to
  // its end, and the differences are in the error counts.
  EXPECT_EQ(s.form->Verify(), OpResult::Completed);
  EXPECT_EQ(s.core.state.FlashErrors, 1u);
  s.emu.Chip().lock = 0xFC;  // Mode 3: reads give a fixed pattern
  EXPECT_EQ(s.form->Verify(), OpResult::Completed);
  // The pattern read from a locked chip differs from the blank image almost everywhere, so nearly
  // all of the 8192 bytes count as errors.
  EXPECT_GT(s.core.state.FlashErrors, 8000u);
  // The erase clears the lock, then everything programs again.
  EXPECT_EQ(s.form->Write(), OpResult::Completed);
  EXPECT_EQ(s.form->Verify(), OpResult::Completed);
  EXPECT_EQ(s.core.state.FlashErrors, 0u);
}

// With no answer prepared the question counts as answered with no, so the operation fails and the
// device is closed. One yes lets the next operation run on the same foreign chip.
TEST(Session, AnsweringNoToAnotherChipClosesTheDevice) {
  Session s;
  s.emu.Chip().signature = {0x1E, 0x94, 0x03};
  EXPECT_EQ(s.form->Read(), OpResult::Failed);
  ASSERT_EQ(s.ui.boxes.size(), 1u);
  EXPECT_EQ(s.ui.boxes[0].text, "Device detected is not AT mega8\r\nContinue anyway ?");
  EXPECT_EQ(s.form->Controls()["Label_DevType"].Caption, "Unknown");
  EXPECT_FALSE(s.emu.IsOpen());
  s.ui.answers = {true};
  EXPECT_EQ(s.form->Erase(), OpResult::Completed);
}

TEST(Session, BufferOperationsCoverTheChipOnly) {
  Session s;
  // The image buffer is larger than this chip. Index 8192 is the first byte beyond its 8 K, and
  // the marker there must survive both buffer operations.
  s.core.state.FlashImage[8192] = 0x11;
  s.form->RandomizeFlashBuffer();
  EXPECT_EQ(s.core.state.FlashImage[8192], 0x11);
  s.form->EraseFlashBuffer();
  EXPECT_EQ(s.core.state.FlashImage[8191], 0xFF);
  EXPECT_EQ(s.core.state.FlashImage[8192], 0x11);
  EXPECT_EQ(s.form->Controls()["Label_ProgMemSize"].Caption, "8 K");
  EXPECT_EQ(s.form->Controls()["Label_EEPROMSize"].Caption, "512 Bytes");
}

}  // namespace
}  // namespace chipburn
