// The USB transactions of a 256 KB write and verify on an emulated ATmega2560: 3 per
// FLASH block written, 2 per block read, 2 per segment change, plus the fixed cost of
// connecting and disconnecting (bench/chipburn measures the time).
#include <gtest/gtest.h>

#include <random>

#include "ChipForm.h"
#include "programmer_test_support.h"

namespace chipburn {
namespace {

TEST(TransferCounts, WriteAndVerifyOf256K) {
  EmuBench b("ATmega2560");
  auto form = ShowChipForm(b.core, "ATmega2560", nullptr);
  ASSERT_TRUE(form);
  b.emu.SetTrace(nullptr);
  ProgrammerState& st = b.core.state;
  st.ProgEeprom = st.VerifyEeprom = false;
  // FLASH transfers alone: no fuse and lock steps.
  st.ProgFuse = st.ProgLock = st.VerifyFuse = st.VerifyLock = false;
  auto run = [&](auto op) {
    const long before = b.emu.counts.Total();
    EXPECT_EQ((form.get()->*op)(), OpResult::Completed);
    return b.emu.counts.Total() - before;
  };
  // Connect and disconnect alone: a Verify that compares nothing.
  st.VerifyFlash = false;
  const long fixed = run(&TChipForm::Verify);
  const long erase = run(&TChipForm::Erase) - fixed;
  st.VerifyFlash = true;
  std::mt19937 gen(7);
  for (std::size_t i = 0; i < 262144; ++i) st.FlashImage[i] = std::uint8_t(gen());
  const long blocks = 262144 / long(b.core.usb.TransferSize);
  EXPECT_EQ(blocks, 512);
  EXPECT_EQ(run(&TChipForm::Write), fixed + erase + 3 * blocks + 2);
  EXPECT_EQ(run(&TChipForm::Verify), fixed + 2 * blocks + 2);
  EXPECT_EQ(st.FlashErrors, 0u);
  EXPECT_EQ(b.emu.Chip().flash[262143], st.FlashImage[262143]);
  EXPECT_LT(fixed, 40);
}

}  // namespace
}  // namespace chipburn
