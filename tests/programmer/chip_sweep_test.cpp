// Every chip on the emulated device: random images and non-default fuse controls are
// written, verified, read back into a fresh window and erased; the lock modes land in the
// chip; and the failure paths of each family end as they must.
#include <gtest/gtest.h>

#include <random>

#include "ChipForm.h"
#include "programmer_test_support.h"

namespace chipburn {
namespace {

std::vector<std::string> ChipNames() {
  std::vector<std::string> names;
  for (const TChipInfo& c : ChipTable()) names.push_back(c.Name);
  return names;
}

struct Bench : EmuBench {
  explicit Bench(const std::string& chip) : EmuBench(chip), form(ShowChipForm(core, chip, nullptr)) {
    ProgrammerState& st = core.state;
    st.ProgFlash = st.ProgEeprom = st.ProgFuse = st.ProgLock = true;
    st.VerifyFlash = st.VerifyEeprom = st.VerifyFuse = st.VerifyLock = true;
  }
  std::unique_ptr<TChipForm> form;
};

// Every fuse control away from its default, but for SPI Enable (which no user changes) and
// EESAVE (which would keep the EEPROM through the erase).
void ChangeFuseControls(TChipForm& form) {
  for (const TFuseField& f : form.Layout().fuses) {
    if (!f.written || f.control.find("SPI") != std::string::npos || f.control == "CheckBox_FuseEESAVE") continue;
    TControl& c = form.Controls()[f.control];
    if (f.kind == TFuseField::Check) c.Checked = !c.Checked;
    else if (f.kind == TFuseField::Index) c.ItemIndex = (c.ItemIndex + 1) % (1 << f.width);
    else c.ItemIndex = (c.ItemIndex + 1) % int(f.values.size());
  }
}

// The chip's fuse bytes in the form a read hands to FusesToControls.
std::uint32_t ChipFuses(const SimChip& chip, const TChipInfo& info) {
  if (info.FuseBytes == TFuseBytes::One) return chip.fuse;
  return chip.lfuse | std::uint32_t(chip.hfuse) << 8 | std::uint32_t(chip.efuse) << 16;
}

std::vector<std::pair<std::string, std::string>> FuseControlStates(const TChipForm& form) {
  std::vector<std::pair<std::string, std::string>> s;
  for (const TFuseField& f : form.Layout().fuses) {
    const TControl& c = form.Controls()[f.control];
    s.push_back({f.control, f.kind == TFuseField::Check ? (c.Checked ? "checked" : "clear") : std::to_string(c.ItemIndex)});
  }
  for (const TLockField& f : form.Layout().lock) s.push_back({f.control, std::to_string(form.Controls()[f.control].ItemIndex)});
  return s;
}

class Sweep : public ::testing::TestWithParam<std::string> {};

TEST_P(Sweep, WriteVerifyReadEraseAndLockModes) {
  const std::string chip = GetParam();
  Bench b(chip);
  TChipForm& form = *b.form;
  const TChipInfo& info = form.Info();
  const TChipLayout& layout = form.Layout();
  std::mt19937 gen(std::uint32_t(ChipIndex(chip)) + 1);
  for (std::uint32_t i = 0; i < info.FlashSize; ++i) b.core.state.FlashImage[i] = std::uint8_t(gen());
  for (std::uint32_t i = 0; i < info.EepromSize; ++i) b.core.state.EepromImage[i] = std::uint8_t(gen());
  ChangeFuseControls(form);
  const std::uint32_t fuses = form.FusesFromControls();
  if (!layout.fuses.empty()) {
    EXPECT_FALSE(form.FusesMatch(info.DefaultFuses)) << "the controls left their defaults";
  }

  ASSERT_EQ(form.Write(), OpResult::Completed) << b.trace.Text();
  EXPECT_TRUE(b.ui.boxes.empty());
  const SimChip& sim = b.emu.Chip();
  EXPECT_TRUE(std::equal(sim.flash.begin(), sim.flash.end(), b.core.state.FlashImage.begin()));
  EXPECT_TRUE(std::equal(sim.eeprom.begin(), sim.eeprom.end(), b.core.state.EepromImage.begin()));
  if (!layout.fuses.empty()) {
    EXPECT_TRUE(form.FusesMatch(ChipFuses(sim, info))) << std::hex << fuses;
  }
  EXPECT_EQ(sim.lock, 0xFF);

  ASSERT_EQ(form.Verify(), OpResult::Completed);
  const ProgrammerState& st = b.core.state;
  EXPECT_EQ(st.FlashErrors, 0u);
  EXPECT_EQ(st.EepromErrors, 0u);
  EXPECT_EQ(st.LockErrors, 0u);
  EXPECT_EQ(st.FuseErrors, 0u);
  EXPECT_EQ(form.Controls()["Label_DevStatus"].Caption, "Idle");

  if (layout.lockFuseRead != TLockFuseRead::None) {
    const auto written = FuseControlStates(form);
    form.Close(nullptr);
    auto fresh = ShowChipForm(b.core, chip, nullptr);
    ASSERT_EQ(fresh->Read(), OpResult::Completed);
    EXPECT_EQ(FuseControlStates(*fresh), written);
    EXPECT_TRUE(std::equal(sim.flash.begin(), sim.flash.end(), b.core.state.FlashImage.begin()));
    EXPECT_TRUE(std::equal(sim.eeprom.begin(), sim.eeprom.end(), b.core.state.EepromImage.begin()));
    fresh->Close(nullptr);
  }

  ASSERT_EQ(form.Erase(), OpResult::Completed);
  EXPECT_TRUE(std::all_of(sim.flash.begin(), sim.flash.end(), [](std::uint8_t v) { return v == 0xFF; }));
  EXPECT_TRUE(std::all_of(sim.eeprom.begin(), sim.eeprom.end(), [](std::uint8_t v) { return v == 0xFF; }));
  EXPECT_EQ(sim.lock, 0xFF);
  // The AT90S chips send their default byte after the erase in a form that is no fuse
  // write, so the chip keeps the fuses it had; the ATmega645, 6450 and 3250 write the
  // controls' fuses back.
  if (!layout.fuses.empty() && info.Family != TChipFamily::AT90S) {
    const std::uint32_t want = info.EraseFusesFromControls ? fuses : info.DefaultFuses;
    EXPECT_EQ(ChipFuses(sim, info) & layout.fuseCompareMask, want & layout.fuseCompareMask) << std::hex << want;
  }

  // Modes 2 and 3 land in the chip's LB bits.
  b.core.state.ProgFlash = b.core.state.ProgEeprom = b.core.state.ProgFuse = false;
  const TLockField& lb = layout.lock.front();
  for (int mode : {1, 2}) {
    form.Controls()["ComboBox_LB"].ItemIndex = mode;
    ASSERT_EQ(form.Write(), OpResult::Completed);
    EXPECT_EQ((sim.lock >> lb.lowBit) & 3, lb.values[std::size_t(mode)]) << "Mode " << mode + 1 << std::hex << " lock "
                                                                         << int(sim.lock);
  }
}

void SetChipFuses(SimChip& chip, const TChipInfo& info, std::uint32_t v) {
  if (info.FuseBytes == TFuseBytes::One) {
    chip.fuse = std::uint8_t(v);
  } else {
    chip.lfuse = std::uint8_t(v);
    chip.hfuse = std::uint8_t(v >> 8);
    chip.efuse = std::uint8_t(v >> 16);
  }
}

// A Read never changes what it read: Verify right after it finds no fuse difference, and
// Write puts the same fuses back, also where a clock handler unchecks a box the chip has
// programmed (CKOPT for the internal oscillators, PLLCK).
TEST_P(Sweep, ReadThenVerifyAndWriteKeepTheChipsFuses) {
  const std::string chip = GetParam();
  const TChipInfo& info = *FindChip(chip);
  const TChipLayout& layout = *FindChipLayout(chip);
  if (layout.fuses.empty()) GTEST_SKIP() << "no fuse bits";
  std::vector<std::uint32_t> values = {0xC9E1, 0xF721, 0xC9E2};  // CKOPT with CKSEL 1 and 2; ATtiny26 PLLCK, CKOPT
  std::mt19937 gen(std::uint32_t(ChipIndex(chip)) + 100);
  for (int i = 0; i < 3; ++i) values.push_back(gen() & 0xFFFFFF);
  int checked = 0;
  for (std::uint32_t v : values) {
    // Bits no control carries stay unprogrammed, as every window writes them.
    v |= layout.fuseUnusedBits;
    v &= info.FuseBytes == TFuseBytes::One ? 0xFF : info.FuseBytes == TFuseBytes::LowHigh ? 0xFFFF : 0xFFFFFF;
    Bench b(chip);
    SetChipFuses(b.emu.Chip(), info, v);
    const std::uint32_t before = ChipFuses(b.emu.Chip(), info);
    ASSERT_EQ(b.form->Read(), OpResult::Completed);
    // The brown-out values that a box shows as another one fold; those reads are left out.
    if (!b.form->FusesMatch(before & layout.fuseReadMask)) continue;
    ++checked;
    b.core.state.ProgFlash = b.core.state.VerifyFlash = b.core.state.ProgEeprom = b.core.state.VerifyEeprom = false;
    ASSERT_EQ(b.form->Verify(), OpResult::Completed);
    EXPECT_EQ(b.core.state.FuseErrors, 0u) << std::hex << v;
    ASSERT_EQ(b.form->Write(), OpResult::Completed);
    EXPECT_EQ(ChipFuses(b.emu.Chip(), info) & layout.fuseCompareMask, before & layout.fuseCompareMask) << std::hex << v;
  }
  EXPECT_GE(checked, 2);
}

INSTANTIATE_TEST_SUITE_P(AllChips, Sweep, ::testing::ValuesIn(ChipNames()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

// The last lines of a trace are the disconnect: programming mode off, the wait, and on
// the ATmega48 its extra resync.
std::size_t DisconnectLines(const std::string& chip) { return chip == "ATmega48" ? 6 : 3; }

// Esc in every step of Write, one chip of each family: the operation ends Aborted, what was
// sent is the start of the full Write, and nothing of a later step follows the abort but
// the disconnect.
TEST(ChipFailures, EscInsideEachStepEndsAbortedWithLaterStepsUnsent) {
  for (const char* chip : {"ATmega8", "ATmega649", "ATmega2560", "ATmega48", "ATmega103", "ATmega162", "AT90S8535",
                           "AT90S4433", "AT90S1200", "ATtiny45", "ATtiny26", "ATtiny12"}) {
    SCOPED_TRACE(chip);
    std::vector<std::string> full;
    int pumps = 0;
    {
      Bench b(chip);
      b.core.state.FlashImage[0] = 0x12;
      b.pump.hook = [&] { ++pumps; };
      ASSERT_EQ(b.form->Write(), OpResult::Completed);
      full = b.Lines();
    }
    ASSERT_GT(pumps, 4);
    for (int at = 1; at < pumps; at += std::max(1, pumps / 12)) {
      Bench b(chip);
      b.core.state.FlashImage[0] = 0x12;
      int n = 0;
      b.pump.hook = [&] {
        if (++n == at) b.core.state.AbortRequested = true;
      };
      const OpResult r = b.form->Write();
      const std::vector<std::string> got = b.Lines();
      if (r == OpResult::Completed) continue;  // the flag came after the last test, before the end
      EXPECT_EQ(r, OpResult::Aborted) << "abort at pump " << at;
      const std::size_t d = DisconnectLines(chip);
      ASSERT_GE(got.size(), d);
      EXPECT_TRUE(std::equal(got.end() - long(d), got.end(), full.end() - long(d))) << "abort at pump " << at;
      ASSERT_LT(got.size(), full.size());
      EXPECT_TRUE(std::equal(got.begin(), got.end() - long(d), full.begin())) << "abort at pump " << at;
      EXPECT_EQ(b.form->Controls()["Label_DevStatus"].Caption, "Idle");
      EXPECT_FALSE(b.emu.IsOpen());
    }
  }
}

// The byte-mode chips and the ATmega103 must be enabled again after the erase: when the
// chip does not answer, Write programs nothing and disconnects, without a message.
TEST(ChipFailures, NoEnableEchoAfterTheEraseProgramsNothing) {
  for (const char* chip : {"AT90S8535", "AT90S2313", "AT90S4433", "ATmega103", "ATtiny12", "ATtiny15"}) {
    SCOPED_TRACE(chip);
    Bench b(chip);
    b.form->RandomizeFlashBuffer();
    b.form->RandomizeEepromBuffer();
    b.emu.faults.noEchoAfterErase = true;
    const SimChip before = b.emu.Chip();
    EXPECT_EQ(b.form->Write(), OpResult::Failed);
    const SimChip& sim = b.emu.Chip();
    EXPECT_TRUE(std::all_of(sim.flash.begin(), sim.flash.end(), [](std::uint8_t v) { return v == 0xFF; }));
    EXPECT_EQ(sim.fuse, before.fuse);
    EXPECT_EQ(sim.lock, 0xFF);
    EXPECT_TRUE(b.ui.boxes.empty());
    EXPECT_FALSE(b.emu.IsOpen());
    EXPECT_EQ(b.Lines().end()[-3], "C P 01 02");
    EXPECT_EQ(b.form->Controls()["Label_DevStatus"].Caption, "Idle");
    // Erase ends as always.
    b.trace.Clear();
    EXPECT_EQ(b.form->Erase(), OpResult::Completed);
    EXPECT_FALSE(b.emu.IsOpen());
  }
}

TEST(ChipFailures, AnotherSignatureAsksAndYesGoesOnNoDisconnects) {
  for (bool yes : {true, false}) {
    Bench b("AT90S8535");
    b.emu.Chip().signature = {0x1E, 0x93, 0x01};
    b.ui.answers.push_back(yes);
    b.emu.Chip().flash[0] = 0x42;
    EXPECT_EQ(b.form->Read(), yes ? OpResult::Completed : OpResult::Failed);
    ASSERT_EQ(b.ui.boxes.size(), 1u);
    EXPECT_EQ(b.ui.boxes[0].text, "Device detected is not AT 90S8535\r\nContinue anyway ?");
    EXPECT_EQ(b.ui.boxes[0].caption, "Warning !");
    EXPECT_EQ(b.form->Controls()["Label_DevType"].Caption, "Unknown");
    EXPECT_EQ(b.core.state.FlashImage[0], yes ? 0x42 : 0xFF);
    EXPECT_FALSE(b.emu.IsOpen());
    EXPECT_EQ(b.Lines().end()[-3], "C P 01 02");
  }
}

}  // namespace
}  // namespace chipburn
