// The chip sequences on the wire, against traces written by hand (one chip each for
// Connect, Erase, Write, Read and Verify, and the recipes that differ most).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

#include "ChipForm.h"
#include "programmer_test_support.h"

namespace chipburn {
namespace {

// The name doubles as the selector in RunSection: its first word is the chip, the rest picks the
// setup.
struct Section {
  std::string name;
  std::vector<std::string> lines;
};

// A header line "== ATmega48 Erase" opens a section of that name; blank lines, # lines and lines
// ahead of the first header are dropped. A missing file yields an empty list, which the caller's
// count check catches.
std::vector<Section> ReadSections() {
  std::ifstream in(std::string(KESTREL_FIXTURES_DIR) + "/programmer/chip-traces.txt");
  std::vector<Section> sections;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("== ", 0) == 0) sections.push_back({line.substr(3), {}});
    else if (!line.empty() && line[0] != '#' && !sections.empty()) sections.back().lines.push_back(line);
  }
  return sections;
}

// Where `want` stands as one run in `got`, or npos.
std::size_t FindRun(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  if (want.size() > got.size()) return std::string::npos;
  for (std::size_t i = 0; i + want.size() <= got.size(); ++i)
    if (std::equal(want.begin(), want.end(), got.begin() + long(i))) return i;
  return std::string::npos;
}

// The EmuBench base is constructed before the form, which needs its core, and is destroyed after
// it, so the form does not outlive the core it was opened on.
struct Bench : EmuBench {
  explicit Bench(const std::string& chip) : EmuBench(chip), form(ShowChipForm(core, chip, nullptr)) {
    // Drops whatever opening the window traced, so that Lines() starts with the operation under
    // test.
    trace.Clear();
  }
  // Sets the Prog and Verify flag of an area together, so one call prepares a Write as well as a
  // Verify.
  void Only(bool flash, bool eeprom, bool fuse, bool lock) {
    ProgrammerState& st = core.state;
    st.ProgFlash = st.VerifyFlash = flash;
    st.ProgEeprom = st.VerifyEeprom = eeprom;
    st.ProgFuse = st.VerifyFuse = fuse;
    st.ProgLock = st.VerifyLock = lock;
  }
  TControlModel& c() { return form->Controls(); }
  std::unique_ptr<TChipForm> form;
};

// Runs the section's operation and returns the trace.
std::vector<std::string> RunSection(const std::string& name) {
  const std::string chip = name.substr(0, name.find(' '));
  Bench b(chip);
  // Starting from Failed makes a section without a branch below fail the final check as well.
  OpResult r = OpResult::Failed;
  // rfind with position 0 is a prefix test, so the header may go on after these words; the
  // branches using == need the exact name.
  if (name.rfind("ATmega103 Write", 0) == 0) {
    b.Only(false, false, true, true);
    b.c()["ComboBox_LB"].ItemIndex = 1;
    b.c()["CheckBox_FuseEESAVE"].Checked = false;
    b.c()["ComboBox_SUT"].ItemIndex = 1;
    r = b.form->Write();
  } else if (name.rfind("AT90S4433 Write", 0) == 0) {
    b.Only(false, false, true, true);
    r = b.form->Write();
  } else if (name == "ATmega48 Erase") {
    r = b.form->Erase();
  } else if (name.rfind("ATmega645 Write", 0) == 0) {
    // Fuse programming is off, yet the low fuse is expected to change: this chip's erase, which
    // Write runs first, writes the controls' fuses back. The two boxes are set so that this byte
    // is 0x40.
    b.Only(false, false, false, true);
    b.c()["ComboBox_CKSEL"].ItemIndex = 0;
    b.c()["ComboBox_SUT"].ItemIndex = 0;
    r = b.form->Write();
    EXPECT_EQ(b.emu.Chip().lfuse, 0x40);
  } else if (name.rfind("ATtiny12 Connect", 0) == 0) {
    // One try without an echo makes the connect repeat itself and still succeed. With the four
    // areas off, Verify serves here just for its connect.
    b.emu.faults.noEchoTries = 1;
    b.Only(false, false, false, false);
    r = b.form->Verify();
  } else if (name == "AT90S8535 Read") {
    // The boxes start out different from what the chip holds, so the expectations after the read
    // prove that it really updated them.
    b.c()["ComboBox_LB"].ItemIndex = 2;
    b.c()["CheckBox_FuseFSTRT"].Checked = true;
    r = b.form->Read();
    EXPECT_EQ(b.c()["ComboBox_LB"].ItemIndex, 0);
    EXPECT_FALSE(b.c()["CheckBox_FuseFSTRT"].Checked);
    EXPECT_TRUE(b.c()["CheckBox_FuseSPI"].Checked);
    EXPECT_EQ(b.c()["Label_DevStatus"].Caption, "Idle");
  } else if (name.rfind("ATtiny12 Verify", 0) == 0) {
    b.Only(false, false, true, true);
    r = b.form->Verify();
    EXPECT_EQ(b.core.state.LockErrors, 0u);
    // Verify counts differences and still returns Completed, so the result check at the end holds
    // despite this error.
    EXPECT_EQ(b.core.state.FuseErrors, 1u) << "the default byte 52 holds BOD 01, which the box writes as 11";
  } else {
    ADD_FAILURE() << "no setup for " << name;
  }
  EXPECT_EQ(r, OpResult::Completed) << name;
  return b.Lines();
}

TEST(ChipTraces, HandWrittenTracesStandInTheOperations) {
  const std::vector<Section> sections = ReadSections();
  // RunSection knows seven setups; without this check a missing fixture file would leave the loop
  // empty and the test green.
  ASSERT_GE(sections.size(), 7u);
  for (const Section& s : sections) {
    const std::vector<std::string> got = RunSection(s.name);
    if (FindRun(got, s.lines) == std::string::npos) {
      std::string text;
      for (const std::string& l : got) text += l + "\n";
      ADD_FAILURE() << s.name << ": the written lines do not stand in the trace:\n" << text;
    }
  }
}

// Status texts that differ from the common ones, seen through the operations.
TEST(ChipTraces, StatusTextsOfTheOperations) {
  struct Case {
    const char* chip;
    std::function<OpResult(TChipForm&)> op;
    // Expected as neighbours in the list of shown texts, compared as whole strings: "Verifying
    // FLASH" does not match "Verifying FLASH Memory".
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"ATmega2560", [](TChipForm& f) { return f.Verify(); }, {"Verifying FLASH Memory", "Verifying EEPROM"}},
      {"ATmega1280", [](TChipForm& f) { return f.Verify(); }, {"Verifying FLASH", "Verifying EEPROM"}},
      {"ATmega88", [](TChipForm& f) { return f.Write(); }, {"Programming FUSE bits", "Programming LOCK bits"}},
      {"ATmega168", [](TChipForm& f) { return f.Write(); }, {"Prog. FUSE bits", "Prog. LOCK bits"}},
      {"AT90S2343", [](TChipForm& f) { return f.Read(); }, {"Reading EEPROM", "Reading LOCK & FUSE"}},
      {"AT90S8535", [](TChipForm& f) { return f.Read(); }, {"Reading EEPROM", "Reading LOCK & FUSE bits"}},
      {"AT90S4433", [](TChipForm& f) { return f.Verify(); }, {"Verifying EEPROM", "Reading LOCK bits", "Reading FUSE bits"}},
      {"ATtiny15", [](TChipForm& f) { return f.Verify(); }, {"Verifying EEPROM", "Reading LOCK bits", "Reading FUSE bits"}},
      {"ATtiny12", [](TChipForm& f) { return f.Read(); }, {"Reading EEPROM", "Reading LOCK bits", "Reading FUSE bits"}},
      {"AT90S1200", [](TChipForm& f) { return f.Verify(); }, {"Verifying FLASH", "Verifying EEPROM"}},
      {"AT90S8515", [](TChipForm& f) { return f.Read(); }, {"Reading FLASH", "Reading EEPROM"}},
  };
  for (const Case& c : cases) {
    Bench b(c.chip);
    b.Only(true, true, true, true);
    std::vector<std::string> seen;
    // The hook samples the label at each pump and records changes only, so a text shown through
    // fifty pumps counts once. "Idle" is left out.
    b.pump.hook = [&] {
      const std::string& t = b.c()["Label_DevStatus"].Caption;
      if (t != "Idle" && (seen.empty() || seen.back() != t)) seen.push_back(t);
    };
    EXPECT_EQ(c.op(*b.form), OpResult::Completed) << c.chip;
    // The texts stand in this order among those shown while the device ran.
    std::string all;
    for (const std::string& t : seen) all += t + "; ";
    EXPECT_NE(FindRun(seen, c.texts), std::string::npos) << c.chip << ": " << all;
  }
}

// The one-bit AT90S chips read lock and fuse bits from one byte: LB1 in bit 7 and LB2 in
// bit 6 become bits 1 and 2 of the lock value, so 40 (LB1 programmed) shows Mode 2.
TEST(ChipTraces, CombinedLockAndFuseByteOfTheAT90S) {
  struct Case {
    std::uint8_t byte;
    int mode;  // -1: unchanged
    bool spi, fstrt;
  };
  // Worked through for 0x40: the lock byte becomes F9 | 4 = FD, whose bits 2 and 1 read 10, Mode 2
  // at index 1. For 0x80 it is FB with bits 01, which fit no mode, so the box keeps its index.
  const Case cases[] = {{0xE1, 0, false, false}, {0x00, 2, true, true}, {0x40, 1, true, true}, {0x80, -1, true, true}};
  for (const Case& k : cases) {
    Bench b("AT90S8535");
    b.ui.answers.push_back(true);  // with both lock bits programmed the signature reads wrong
    // The known start index is what the -1 case must still show after the read.
    b.c()["ComboBox_LB"].ItemIndex = 0;
    // Undoes the chip's layout: bit 7 of the combined byte goes to lock bit 1 and bit 6 to lock
    // bit 2, with the other lock bits set.
    b.emu.Chip().lock = std::uint8_t(0xF9 | ((k.byte & 0x80) ? 2 : 0) | ((k.byte & 0x40) ? 4 : 0));
    // The mask 21 picks the two fuse bits, 5 and 0, and DE sets the remaining ones. E1 thus gives
    // FF, both boxes clear; 40 gives DE, both checked.
    b.emu.Chip().fuse = std::uint8_t(0xDE | (k.byte & 0x21));
    ASSERT_EQ(b.form->Read(), OpResult::Completed);
    EXPECT_EQ(b.c()["ComboBox_LB"].ItemIndex, k.mode < 0 ? 0 : k.mode) << std::hex << int(k.byte);
    EXPECT_EQ(b.c()["CheckBox_FuseSPI"].Checked, k.spi);
    EXPECT_EQ(b.c()["CheckBox_FuseFSTRT"].Checked, k.fstrt);
    // The hint has to follow the index the read leaves, also where the index did not change.
    EXPECT_EQ(b.c()["Label_LockHint"].Caption,
              b.form->Layout().lock.front().hints[std::size_t(b.c()["ComboBox_LB"].ItemIndex)]);
  }
}

}  // namespace
}  // namespace chipburn
