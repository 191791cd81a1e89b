// The handlers of the chip windows: start-up texts per clock source against a fixture of
// the described texts, the CKOPT and PLLCK boxes, the ATtiny15's clock item 3, what a new
// window shows, that restoring stored values runs no handler, and the stored properties.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "ChipForm.h"
#include "IniFile.h"
#include "programmer_test_support.h"

namespace chipburn {
namespace {

// Cuts line at each whole occurrence of sep and adds whatever follows the last one, so the result
// holds at least one part and parts[0] can be read without a check. "row x | A | B" with " | "
// gives "row x", "A" and "B"; a line without a separator gives itself. sep must not be empty, or
// the search would find it at the same place for ever.
std::vector<std::string> Split(const std::string& line, const std::string& sep) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (std::size_t next; (next = line.find(sep, at)) != std::string::npos; at = next + sep.size())
    parts.push_back(line.substr(at, next - at));
  parts.push_back(line.substr(at));
  return parts;
}

// The bench is a base class, so its core is built before ShowChipForm needs it and is destroyed
// after form. The null third argument takes the place of the IniFile that
// RestoringStoredValuesRunsNoHandler passes, so these windows have no stored values to load.
struct Window : EmuBench {
  explicit Window(const std::string& chip) : EmuBench(chip), form(ShowChipForm(core, chip, nullptr)) {}
  TControlModel& c() { return form->Controls(); }
  std::unique_ptr<TChipForm> form;
};

// The fixture has two kinds of line. "row x | A | B" names a list of texts, and a chip line gives
// a chip, a clock source index and either a name, as in "ATmega8 3 x", or the texts themselves
// after the separator. Each chip line picks that clock source in a new window and compares the
// whole start-up list.
TEST(ChipHandlers, StartupTextsOfEveryClockSourceRow) {
  std::ifstream in(std::string(KESTREL_FIXTURES_DIR) + "/programmer/startup-texts.txt");
  ASSERT_TRUE(in);
  std::map<std::string, std::vector<std::string>> rows;
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> parts = Split(line, " | ");
    std::istringstream head(parts[0]);
    std::string chip, row;
    int index = -1;
    head >> chip;
    if (chip == "row") {
      head >> row;
      rows[row] = std::vector<std::string>(parts.begin() + 1, parts.end());
      continue;
    }
    head >> index >> row;
    // With no name in the head, row stays empty and the line's own texts are used. rows.at throws
    // for a name not defined further up, which fails the test, so a row line has to stand before
    // the lines that use it.
    const std::vector<std::string> want =
        row.empty() ? std::vector<std::string>(parts.begin() + 1, parts.end()) : rows.at(row);
    Window w(chip);
    // The index is moved to 1 before the clock source changes, so that the check below can tell a
    // kept index from one the handler set back to the first item.
    w.c()["ComboBox_SUT"].ItemIndex = 1;
    ASSERT_TRUE(w.c().UserSelect("ComboBox_CKSEL", index)) << line;
    EXPECT_EQ(w.c()["ComboBox_SUT"].Items, want) << line;
    EXPECT_EQ(w.c()["ComboBox_SUT"].ItemIndex, 1) << "the start-up index stays: " << line;
    ++checked;
  }
  // A fixture that is empty or cut short would otherwise pass with few or no checks made.
  EXPECT_GE(checked, 80);
}

TEST(ChipHandlers, CkoptFollowsTheClockSource) {
  Window w("ATmega8");
  TControl& ckopt = w.c()["CheckBox_FuseCKOPT"];
  // Ticked first so that item 3 has something to clear: it disables the box, unticks it and
  // empties the hint.
  ckopt.Checked = true;
  w.c().UserSelect("ComboBox_CKSEL", 3);
  EXPECT_FALSE(ckopt.Enabled);
  EXPECT_FALSE(ckopt.Checked);
  EXPECT_EQ(ckopt.Hint, "");
  w.c().UserSelect("ComboBox_CKSEL", 0);
  EXPECT_TRUE(ckopt.Enabled);
  EXPECT_FALSE(ckopt.Checked) << "enabled again, not checked";
  EXPECT_EQ(ckopt.Hint, "Enable internal 36 pF capacitor between XTAL1 and GND");
  w.c().UserSelect("ComboBox_CKSEL", 11);
  EXPECT_EQ(ckopt.Hint, "Oscillator Amplitude\r\ncheck for High amplitude");
  // The user's click on CKOPT renames the crystal items and keeps the clock source.
  w.c().UserSetChecked("CheckBox_FuseCKOPT", true);
  EXPECT_EQ(w.c()["ComboBox_CKSEL"].Items[11], "Ext. XTAL >1.0MHz, Slow startup");
  EXPECT_EQ(w.c()["ComboBox_CKSEL"].ItemIndex, 11);

  Window s("ATmega8515");
  s.c().UserSelect("ComboBox_CKSEL", 7);
  EXPECT_EQ(s.c()["CheckBox_FuseCKOPT"].Hint, "Enable internal capacitors on XTAL1 and GND");
}

TEST(ChipHandlers, Attiny26OscillatorBoxes) {
  Window w("ATtiny26");
  TControl& ckopt = w.c()["CheckBox_FuseCKOPT"];
  TControl& pllck = w.c()["CheckBox_FusePLLCK"];
  struct Row {
    int cksel;
    bool ckoptEnabled, pllckEnabled;
    const char* hint;
  };
  const Row rows[] = {{0, true, false, "Enable internal 36 pF capacitor between XTAL1 and GND"},
                      {1, false, true, ""},
                      {3, false, false, ""},
                      {6, true, false, "Enable internal 36 pF capacitor between XTAL1 and GND"},
                      {9, true, false, "Enable internal 36 pF capacitors between XTAL1(2) and GND"},
                      {12, false, false, ""}};
  for (const Row& r : rows) {
    // Both boxes are ticked directly in the model, even when the last row left them disabled, so
    // each row starts alike.
    ckopt.Checked = pllck.Checked = true;
    w.c().UserSelect("ComboBox_CKSEL", r.cksel);
    EXPECT_EQ(ckopt.Enabled, r.ckoptEnabled) << r.cksel;
    // The tick of CKOPT survives exactly where the box stays enabled, so one expected value serves
    // both checks. PLLCK is cleared in each row, even for item 1, which enables it.
    EXPECT_EQ(ckopt.Checked, r.ckoptEnabled) << r.cksel;
    EXPECT_EQ(ckopt.Hint, r.hint) << r.cksel;
    EXPECT_EQ(pllck.Enabled, r.pllckEnabled) << r.cksel;
    EXPECT_FALSE(pllck.Checked) << r.cksel;
  }
  // A read of a chip with both programmed and an internal clock shows what the chip holds.
  w.form->FusesToControls(0xF700 | 0x21);
  // A fuse that is programmed reads as 0, and in the low byte 0x21 (0010 0001) the two top bits
  // are 0. Both ticks must therefore stand after the read, although picking an item by hand
  // unticks PLLCK in the rows above.
  EXPECT_TRUE(ckopt.Checked);
  EXPECT_TRUE(pllck.Checked);
  // The same byte comes back, so reading a chip and writing the controls again would leave these
  // fuses as they were; the mask leaves the upper bits out of the comparison.
  EXPECT_EQ(w.form->FusesFromControls() & 0xFF, 0x21u);
}

TEST(ChipHandlers, Attiny15ClockItemThreeFollowsTheBrownOutBox) {
  Window w("ATtiny15");
  TControl& cksel = w.c()["ComboBox_CKSEL"];
  EXPECT_EQ(cksel.Items[3], "Startup: 18 CK + 8us");
  cksel.ItemIndex = 3;
  w.c().UserSelect("ComboBox_BOD", 2);
  EXPECT_EQ(cksel.Items[3], "Startup: 18 CK + 32us");
  EXPECT_EQ(cksel.ItemIndex, 3);
  // Index 0 brings back the 8us text, so that the read below, which puts the box at index 1, has a
  // visible change to make.
  w.c().UserSelect("ComboBox_BOD", 0);
  EXPECT_EQ(cksel.Items[3], "Startup: 18 CK + 8us");
  // A read runs it too.
  w.form->FusesToControls(0x93);
  EXPECT_EQ(w.c()["ComboBox_BOD"].ItemIndex, 1);
  EXPECT_EQ(cksel.Items[3], "Startup: 18 CK + 32us");
}

TEST(ChipHandlers, NewWindowsShowTheirDefaults) {
  struct Want {
    const char* chip;
    const char* control;
    std::string what;  // "checked", "clear", "disabled", "enabled", or the selected item's text
  };
  const Want wants[] = {
      {"ATmega103", "CheckBox_FuseSPI", "clear"},
      {"ATmega103", "CheckBox_FuseEESAVE", "clear"},
      {"ATmega103", "ComboBox_SUT", "Startup: 16.0 ms"},
      {"ATtiny26", "CheckBox_FuseCKOPT", "disabled"},
      {"ATtiny26", "CheckBox_FusePLLCK", "enabled"},
      {"ATtiny26", "CheckBox_FusePLLCK", "clear"},
      {"ATtiny26", "ComboBox_CKSEL", "Calibrated Internal RC Oscillator 1.0 MHz (PLL Clock)"},
      {"ATtiny26", "ComboBox_SUT", "Startup: 6 CK + 65ms"},
      {"ATmega64", "CheckBox_FuseM103C", "checked"},
      {"ATmega64", "CheckBox_FuseWDTON", "clear"},
      {"ATmega64", "ComboBox_BOOTSZ", "Boot block 4096 Words"},
      {"ATmega16", "CheckBox_FuseJTAGEN", "checked"},
      {"ATmega16", "CheckBox_FuseOCDEN", "clear"},
      {"ATmega8", "CheckBox_FuseCKOPT", "disabled"},
      {"ATmega8", "ComboBox_SUT", "Startup: 6 CK + 65ms"},
      {"ATtiny45", "ComboBox_CKSEL", "Calibrated Internal RC Oscillator 8.0MHz"},
      {"ATtiny45", "ComboBox_SUT", "Startup: 6 CK + 65ms"},
      {"ATtiny45", "CheckBox_FuseCKDIV8", "checked"},
      {"ATtiny45", "CheckBox_FuseSPIEN", "checked"},
      {"ATtiny2313", "ComboBox_CKSEL", "Calibrated Internal RC Oscillator 8MHz"},
      {"ATtiny13", "ComboBox_CKSEL", "Cal. Internal RC Oscillator - 9.6MHz"},
      {"ATtiny12", "ComboBox_BOD", "BOD Disabled"},
      {"ATtiny12", "ComboBox_CKSEL", "Int RCosc, Startup: 6 CK + 67ms"},
      {"ATtiny15", "ComboBox_CKSEL", "Startup: 18 CK + 64ms"},
      {"ATmega649", "ComboBox_CKSEL", "Cal. Internal RC Oscillator"},
      {"ATmega649", "ComboBox_SUT", "Startup: 6 CK + 65ms"},
      {"ATmega649", "CheckBox_FuseJTAGEN", "checked"},
      {"ATmega649", "CheckBox_FuseCKDIV8", "checked"},
      {"ATmega88", "ComboBox_BOOTSZ", "Boot block 1024 Words"},
      {"ATmega323", "ComboBox_BOOTSZ", "Boot block 256 Words"},
      {"ATmega323", "ComboBox_CKSEL", "Int. RC Oscillator, slowly rising power"},
      {"ATmega163", "ComboBox_BOOTSZ", "Boot block 128 Words"},
      {"ATmega162", "ComboBox_SUT", "Startup: 6 CK + 65ms"},
      {"ATmega161", "ComboBox_CKSEL", "X-TAL Osc, Slowly Rising Power"},
      {"ATmega161", "ComboBox_SUT", "Startup: 6 CK + 67ms"},
      {"AT90S4433", "ComboBox_CKSEL", "Crystal Oscillator - Startup 16k CK + 64ms"},
      {"AT90S8535", "CheckBox_FuseFSTRT", "clear"},
      {"AT90S8535", "CheckBox_FuseSPI", "checked"},
  };
  for (const Want& w : wants) {
    Window win(w.chip);
    const TControl& c = win.c()[w.control];
    std::string got;
    // The four state words are looked at first, and anything else is taken as the text of a combo
    // box item. An index outside the list gives "(none)", so a missing selection fails the
    // comparison and does not read past the items.
    if (w.what == "checked" || w.what == "clear") got = c.Checked ? "checked" : "clear";
    else if (w.what == "enabled" || w.what == "disabled") got = c.Enabled ? "enabled" : "disabled";
    else got = c.ItemIndex >= 0 && c.ItemIndex < int(c.Items.size()) ? c.Items[std::size_t(c.ItemIndex)] : "(none)";
    EXPECT_EQ(got, w.what) << w.chip << " " << w.control;
  }
  // Every new window shows the hint of Mode 1, and its controls give the default fuses
  // back but for the brown-out fields read as 01.
  for (const TChipInfo& info : ChipTable()) {
    Window win(info.Name);
    EXPECT_EQ(win.c()["Label_LockHint"].Caption, win.form->Layout().lock.front().hints[0]) << info.Name;
    const std::string n = info.Name;
    // Windows without fuse fields have nothing to compare. The two named chips are in kLossy of
    // chip_layouts_test.cpp: 01 in the bits of 0xC0 shows as disabled and is written as 11, so a
    // default with that pattern does not match its own controls.
    if (win.form->Layout().fuses.empty() || n == "ATtiny12" || n == "ATtiny15") continue;
    EXPECT_TRUE(win.form->FusesMatch(info.DefaultFuses)) << n;
  }
}

TEST(ChipHandlers, RestoringStoredValuesRunsNoHandler) {
  Window w("ATtiny26");
  platform::IniFile ini = platform::IniFile::FromText("");
  // The section is "Form_" and the chip, the key is the control and the property joined by an
  // underscore, and values are text, so "10" has to be read as a number and "TRUE" as a tick.
  ini.WriteString("Form_ATtiny26", "ComboBox_CKSEL_ItemIndex", "10");
  ini.WriteString("Form_ATtiny26", "CheckBox_FuseCKOPT_Checked", "TRUE");
  // The window the bench opened is closed before another opens on the same core. w and ini are
  // declared ahead of again, so both outlive the window that uses them.
  w.form->Close(nullptr);
  auto again = ShowChipForm(w.core, "ATtiny26", &ini);
  TControlModel& c = again->Controls();
  EXPECT_EQ(c["ComboBox_CKSEL"].ItemIndex, 10);
  EXPECT_TRUE(c["CheckBox_FuseCKOPT"].Checked);
  EXPECT_FALSE(c["CheckBox_FuseCKOPT"].Enabled) << "as the default clock source left it";
  // With the index at 10 the two boxes still stand as item 1 leaves them in
  // Attiny26OscillatorBoxes, CKOPT disabled and PLLCK enabled, yet CKOPT is ticked: a handler run
  // for item 1 after the restore would have cleared that tick.
  EXPECT_TRUE(c["CheckBox_FusePLLCK"].Enabled);
  EXPECT_EQ(c["ComboBox_SUT"].Items[0], "Startup: 6 CK");
  again->Close(nullptr);
}

// The properties each window keeps in "MCU Settings.INI", as the windows are described.
TEST(ChipHandlers, StoredPropertiesOfEveryWindow) {
  const std::vector<std::string> atmega8 = {
      "CheckBox_FuseBOOTRST.Checked", "CheckBox_FuseCKOPT.Checked", "CheckBox_FuseEESAVE.Checked",
      "CheckBox_FuseRSTDIS.Checked",  "CheckBox_FuseWDTON.Checked", "ComboBox_BLB0.ItemIndex",
      "ComboBox_BLB1.ItemIndex",      "ComboBox_BOD.ItemIndex",     "ComboBox_BOOTSZ.ItemIndex",
      "ComboBox_CKSEL.ItemIndex",     "ComboBox_LB.ItemIndex",      "ComboBox_SUT.ItemIndex",
      "Label_LockHint.Caption"};
  // v is a copy, so the base list stays whole for the next use. A name that is not in the list is
  // passed over silently; a misspelt one shows up only when the table is compared with the
  // layouts.
  auto without = [](std::vector<std::string> v, std::initializer_list<const char*> drop) {
    for (const char* d : drop) v.erase(std::remove(v.begin(), v.end(), std::string(d)), v.end());
    return v;
  };
  // Adds at the end without looking for duplicates. The order does not matter, because both sides
  // are sorted before the comparison, but a name added twice would make the lists differ.
  auto with = [](std::vector<std::string> v, std::initializer_list<const char*> add) {
    v.insert(v.end(), add.begin(), add.end());
    return v;
  };
  const auto m16 = with(without(atmega8, {"CheckBox_FuseRSTDIS.Checked", "CheckBox_FuseWDTON.Checked"}),
                        {"CheckBox_FuseJTAGEN.Checked", "CheckBox_FuseOCDEN.Checked"});
  const std::vector<std::string> m649 = {
      "CheckBox_FuseBOOTRST.Checked", "CheckBox_FuseCKDIV8.Checked", "CheckBox_FuseCKOUT.Checked",
      "CheckBox_FuseEESAVE.Checked",  "CheckBox_FuseJTAGEN.Checked", "CheckBox_FuseOCDEN.Checked",
      "CheckBox_FuseRSTDISBL.Checked", "CheckBox_FuseWDTON.Checked", "ComboBox_BLB0.ItemIndex",
      "ComboBox_BLB1.ItemIndex",      "ComboBox_BOD.ItemIndex",      "ComboBox_BOOTSZ.ItemIndex",
      "ComboBox_CKSEL.ItemIndex",     "ComboBox_LB.ItemIndex",       "ComboBox_SUT.ItemIndex",
      "Label_LockHint.Caption"};
  const auto m640 = without(m649, {"CheckBox_FuseRSTDISBL.Checked"});
  const std::vector<std::string> m88 = {
      "CheckBox_FuseBOOTRST.Checked", "CheckBox_FuseCKDIV8.Checked", "CheckBox_FuseCKOUT.Checked",
      "CheckBox_FuseDWEN.Checked",    "CheckBox_FuseEESAVE.Checked", "CheckBox_FuseRSTDISBL.Checked",
      "CheckBox_FuseWDTON.Checked",   "ComboBox_BLB0.ItemIndex",     "ComboBox_BLB1.ItemIndex",
      "ComboBox_BOD.ItemIndex",       "ComboBox_BOOTSZ.ItemIndex",   "ComboBox_CKSEL.ItemIndex",
      "ComboBox_LB.ItemIndex",        "ComboBox_SUT.ItemIndex",      "Label_LockHint.Caption"};
  // Against m88 this loses BOOTRST, BLB0, BLB1 and BOOTSZ and gains SELFPRGEN, so 15 names become
  // 12.
  const std::vector<std::string> m48 = {
      "CheckBox_FuseCKDIV8.Checked", "CheckBox_FuseCKOUT.Checked",     "CheckBox_FuseDWEN.Checked",
      "CheckBox_FuseEESAVE.Checked", "CheckBox_FuseRSTDISBL.Checked",  "CheckBox_FuseSELFPRGEN.Checked",
      "CheckBox_FuseWDTON.Checked",  "ComboBox_BOD.ItemIndex",         "ComboBox_CKSEL.ItemIndex",
      "ComboBox_LB.ItemIndex",       "ComboBox_SUT.ItemIndex",         "Label_LockHint.Caption"};
  const std::vector<std::string> m323 = {
      "CheckBox_FuseBOOTRST.Checked", "CheckBox_FuseEESAVE.Checked", "CheckBox_FuseJTAGEN.Checked",
      "CheckBox_FuseOCDEN.Checked",   "ComboBox_BLB0.ItemIndex",     "ComboBox_BLB1.ItemIndex",
      "ComboBox_BOD.ItemIndex",       "ComboBox_BOOTSZ.ItemIndex",   "ComboBox_CKSEL.ItemIndex",
      "ComboBox_LB.ItemIndex",        "Label_LockHint.Caption"};
  // Same names as m48, so an edit made there for ATmega48 also reaches the ATtiny windows that use
  // this list.
  const auto tiny85 = m48;
  // Keyed by chip name. Of two entries with the same chip the map would keep one and drop the
  // other without an error.
  const std::map<std::string, std::vector<std::string>> table = {
      {"ATmega8", atmega8},
      {"ATmega16", m16},
      {"ATmega32", m16},
      {"ATmega64", with(m16, {"CheckBox_FuseM103C.Checked", "CheckBox_FuseWDTON.Checked"})},
      {"ATmega128", with(m16, {"CheckBox_FuseM103C.Checked", "CheckBox_FuseWDTON.Checked"})},
      {"ATmega8515", with(without(atmega8, {"CheckBox_FuseRSTDIS.Checked"}), {"CheckBox_Fuse8515C.Checked"})},
      {"ATmega8535", with(without(atmega8, {"CheckBox_FuseRSTDIS.Checked"}), {"CheckBox_Fuse8535C.Checked"})},
      {"ATmega649", m649}, {"ATmega6490", m649}, {"ATmega329", m649}, {"ATmega3290", m649}, {"ATmega645", m649},
      {"ATmega6450", m649}, {"ATmega325", m649}, {"ATmega3250", m649}, {"ATmega169", m649},
      {"ATmega165", without(m649, {"CheckBox_FuseRSTDISBL.Checked"})},
      {"ATmega640", m640}, {"ATmega1280", m640}, {"ATmega1281", m640}, {"ATmega2560", m640}, {"ATmega2561", m640},
      {"ATmega88", m88}, {"ATmega168", m88}, {"ATmega48", m48},
      {"ATmega323", m323},
      {"ATmega163", without(m323, {"CheckBox_FuseEESAVE.Checked", "CheckBox_FuseJTAGEN.Checked",
                                   "CheckBox_FuseOCDEN.Checked"})},
      {"ATmega162", with(m323, {"CheckBox_FuseCKDIV8.Checked", "CheckBox_FuseCKOUT.Checked",
                                "CheckBox_FuseM161C.Checked", "CheckBox_FuseWDTON.Checked", "ComboBox_SUT.ItemIndex"})},
      {"ATmega161", {"CheckBox_FuseBOOTRST.Checked", "ComboBox_BLB0.ItemIndex", "ComboBox_BLB1.ItemIndex",
                     "ComboBox_CKSEL.ItemIndex", "ComboBox_LB.ItemIndex", "ComboBox_SUT.ItemIndex",
                     "Label_LockHint.Caption"}},
      {"ATmega103", {"CheckBox_FuseEESAVE.Checked", "ComboBox_LB.ItemIndex", "ComboBox_SUT.ItemIndex",
                     "Label_LockHint.Caption"}},
      {"AT90S8535", {"CheckBox_FuseFSTRT.Checked", "ComboBox_LB.ItemIndex", "Label_LockHint.Caption"}},
      {"AT90S2323", {"CheckBox_FuseFSTRT.Checked", "ComboBox_LB.ItemIndex", "Label_LockHint.Caption"}},
      {"AT90S2343", {"CheckBox_FuseRCEN.Checked", "ComboBox_LB.ItemIndex", "Label_LockHint.Caption"}},
      {"AT90S4433", {"ComboBox_LB.ItemIndex", "ComboBox_BOD.ItemIndex", "ComboBox_CKSEL.ItemIndex",
                     "Label_LockHint.Caption"}},
      {"AT90S8515", {"ComboBox_LB.ItemIndex", "Label_LockHint.Caption"}},
      {"AT90S2313", {"ComboBox_LB.ItemIndex", "Label_LockHint.Caption"}},
      {"AT90S1200", {"ComboBox_LB.ItemIndex", "Label_LockHint.Caption"}},
      {"ATtiny25", tiny85}, {"ATtiny45", tiny85}, {"ATtiny85", tiny85}, {"ATtiny2313", tiny85},
      {"ATtiny13", without(tiny85, {"CheckBox_FuseCKOUT.Checked"})},
      {"ATtiny26", {"CheckBox_FuseCKOPT.Checked", "CheckBox_FuseEESAVE.Checked", "CheckBox_FusePLLCK.Checked",
                    "CheckBox_FuseRSTDISBL.Checked", "ComboBox_BOD.ItemIndex", "ComboBox_CKSEL.ItemIndex",
                    "ComboBox_LB.ItemIndex", "ComboBox_SUT.ItemIndex", "Label_LockHint.Caption"}},
      {"ATtiny12", {"CheckBox_FuseRSTDISBL.Checked", "ComboBox_LB.ItemIndex", "ComboBox_BOD.ItemIndex",
                    "ComboBox_CKSEL.ItemIndex", "Label_LockHint.Caption"}},
      {"ATtiny15", {"CheckBox_FuseRSTDISBL.Checked", "ComboBox_LB.ItemIndex", "ComboBox_BOD.ItemIndex",
                    "ComboBox_CKSEL.ItemIndex", "Label_LockHint.Caption"}},
  };
  // Every window is described (a chip that shares a window needs no line of its own).
  for (const TChipLayout* l : AllChipLayouts())
    EXPECT_TRUE(std::any_of(l->chips.begin(), l->chips.end(), [&](const std::string& c) { return table.count(c); }))
        << l->chip;
  for (const auto& [chip, props] : table) {
    ASSERT_NE(FindChipLayout(chip), nullptr) << chip;
    // Copies are sorted, so the layout's own list keeps its order; the null check above has to
    // come first, since the pointer is followed here.
    std::vector<std::string> want = props, got = FindChipLayout(chip)->stored;
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want) << chip;
  }
}

}  // namespace
}  // namespace chipburn
