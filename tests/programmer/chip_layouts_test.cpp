// The chip layouts as data: every chip has one, every control they name exists, and the
// fuse and lock conversions give back what they read (but for a short list of decodes
// that fold two values into one) for every value of every layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "ChipForm.h"
#include "programmer_test_support.h"

namespace chipburn {
namespace {

std::vector<std::string> LayoutNames() {
  std::vector<std::string> names;
  for (const TChipLayout* l : AllChipLayouts()) names.push_back(l->chip);
  return names;
}

TEST(ChipLayouts, EveryChipHasOneLayoutAndEveryNameItUsesExists) {
  std::set<std::string> covered;
  for (const TChipLayout* l : AllChipLayouts()) {
    ASSERT_FALSE(l->chips.empty());
    EXPECT_EQ(l->chip, l->chips.front());
    for (const std::string& chip : l->chips) {
      EXPECT_NE(FindChip(chip), nullptr) << chip;
      EXPECT_TRUE(covered.insert(chip).second) << chip << " has two layouts";
      EXPECT_EQ(FindChipLayout(chip), l);
    }
    TControlModel m;
    for (const TControl& c : l->controls) {
      EXPECT_EQ(m.Find(c.Name), nullptr) << l->chip << ": " << c.Name << " twice";
      m.Add(c);
    }
    for (const char* always : {"GroupBox_LOCK", "GroupBox_FUSE", "Label_LockHint", "ComboBox_LB", "Label_DevStatus",
                               "Label_DevType", "Label_ProgMemSize", "Label_EEPROMSize"})
      EXPECT_NE(m.Find(always), nullptr) << l->chip << ": " << always;
    for (const TFuseField& f : l->fuses) EXPECT_NE(m.Find(f.control), nullptr) << l->chip << ": " << f.control;
    for (const TLockField& f : l->lock) {
      ASSERT_NE(m.Find(f.control), nullptr) << l->chip << ": " << f.control;
      EXPECT_EQ(f.hints.size(), m[f.control].Items.size()) << l->chip << ": " << f.control;
    }
    for (const std::string& p : l->stored) {
      const std::string control = p.substr(0, p.find('.'));
      EXPECT_NE(m.Find(control), nullptr) << l->chip << ": " << p;
      EXPECT_EQ(p.find("FuseSPI"), std::string::npos) << l->chip << ": SPI Enable is never stored";
    }
    // Fields never overlap, and no field bit is also a constant one.
    std::uint32_t seen = 0;
    for (const TFuseField& f : l->fuses) {
      const std::uint32_t bits = ((1u << f.width) - 1) << f.lowBit;
      EXPECT_EQ(seen & bits, 0u) << l->chip << ": " << f.control;
      if (f.written) {
        EXPECT_EQ(l->fuseUnusedBits & bits, 0u) << l->chip << ": " << f.control;
      }
      seen |= bits;
    }
  }
  for (const TChipInfo& info : ChipTable()) EXPECT_TRUE(covered.count(info.Name)) << info.Name;
  EXPECT_EQ(covered.size(), ChipTable().size());
}

// A layout's window on a bench of its first chip.
struct Window : EmuBench {
  explicit Window(const TChipLayout& l)
      : EmuBench(l.chip), form(core, *FindChip(l.chip), l) {}
  TChipForm form;
};

// Reads that fold two values into one: the brown-out boxes of three items show 01 as
// disabled and write 11; the ATmega162 shows its unused brown-out patterns as disabled.
struct Lossy {
  const char* chip;
  std::uint32_t mask, value;
};
const Lossy kLossy[] = {
    {"ATmega8", 0xC0, 0x40},     {"ATmega16", 0xC0, 0x40},   {"ATmega32", 0xC0, 0x40},  {"ATmega64", 0xC0, 0x40},
    {"ATmega128", 0xC0, 0x40},   {"ATmega8515", 0xC0, 0x40}, {"ATmega8535", 0xC0, 0x40}, {"ATmega323", 0xC0, 0x40},
    {"ATmega163", 0xC0, 0x40},   {"AT90S4433", 0x18, 0x08},  {"ATtiny26", 0x300, 0x100}, {"ATtiny12", 0xC0, 0x40},
    {"ATtiny15", 0xC0, 0x40},    {"ATmega162", 0xE0000, 0x00000}, {"ATmega162", 0xE0000, 0x20000},
    {"ATmega162", 0xE0000, 0x40000},
};

bool IsLossy(const std::string& chip, std::uint32_t v) {
  for (const Lossy& l : kLossy)
    if (chip == l.chip && (v & l.mask) == l.value) return true;
  return false;
}

class EveryLayout : public ::testing::TestWithParam<std::string> {};

// Every value of the bits the controls carry (the compared constant bits at 1): the
// controls give it back, and FusesMatch agrees; a compared constant bit at 0 never matches.
TEST_P(EveryLayout, FusesComeBackFromTheControls) {
  const TChipLayout& l = *FindChipLayout(GetParam());
  Window w(l);
  std::uint32_t fieldBits = 0;
  for (const TFuseField& f : l.fuses)
    if (f.written) fieldBits |= ((1u << f.width) - 1) << f.lowBit;
  fieldBits &= l.fuseCompareMask;
  const std::uint32_t fixed = l.fuseUnusedBits & l.fuseCompareMask;
  std::vector<int> positions;
  for (int b = 0; b < 32; ++b)
    if (fieldBits & (1u << b)) positions.push_back(b);
  ASSERT_LE(positions.size(), 20u);
  long lossy = 0, checked = 0;
  for (std::uint32_t n = 0; n < (1u << positions.size()); ++n) {
    std::uint32_t v = fixed;
    for (std::size_t i = 0; i < positions.size(); ++i)
      if (n & (1u << i)) v |= 1u << positions[i];
    w.form.FusesToControls(v);
    const std::uint32_t back = w.form.FusesFromControls();
    if (IsLossy(l.chip, v)) {
      ++lossy;
      continue;
    }
    ++checked;
    if ((back & l.fuseCompareMask) != (v & l.fuseCompareMask) || !w.form.FusesMatch(v)) {
      ADD_FAILURE() << l.chip << std::hex << ": read " << v << ", controls give " << back;
      return;
    }
  }
  EXPECT_GT(checked, 0);
  // Lossy reads still write a value the chip accepts: the controls agree with themselves.
  if (lossy) {
    w.form.FusesToControls(fixed);
    EXPECT_TRUE(w.form.FusesMatch(w.form.FusesFromControls()));
  }
  for (int b = 0; b < 24; ++b)
    if (fixed & (1u << b)) {
      EXPECT_FALSE(w.form.FusesMatch(w.form.FusesFromControls() & ~(1u << b))) << l.chip << " bit " << b;
    }
}

// All 256 lock bytes: what the controls give back matches the byte, but where the LB bits
// name no mode (the box keeps its mode then).
TEST_P(EveryLayout, LockComesBackFromTheControls) {
  const TChipLayout& l = *FindChipLayout(GetParam());
  if (l.lockFuseRead == TLockFuseRead::None) GTEST_SKIP() << "lock bits are write only";
  Window w(l);
  const TLockField& lb = l.lock.front();
  for (int b = 0; b < 256; ++b) {
    w.form.Controls()["ComboBox_LB"].ItemIndex = 0;
    w.form.LockToControls(std::uint8_t(b));
    const bool keeps = ((b >> lb.lowBit) & 3) == 1;
    const std::uint8_t want = keeps ? std::uint8_t(b | (3 << lb.lowBit)) : std::uint8_t(b);
    EXPECT_TRUE(w.form.LockMatches(want)) << l.chip << std::hex << " lock " << b;
    EXPECT_EQ(w.form.Controls()["Label_LockHint"].Caption, lb.hints[std::size_t(w.form.Controls()["ComboBox_LB"].ItemIndex)]);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, EveryLayout, ::testing::ValuesIn(LayoutNames()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
}  // namespace chipburn
