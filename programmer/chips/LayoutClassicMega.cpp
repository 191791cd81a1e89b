// The classic ATmega windows: ATmega8, 16, 32, 64, 128, 8515 and 8535. Two fuse bytes
// (three on the ATmega64 and 128), CKOPT with its crystal texts, lock and boot lock boxes.
#include "LayoutBuild.h"

namespace chipburn::layout {

namespace {

// Builds the layouts of seven ATmega chips from one recipe. ClassicMegaLayouts fills a Classic
// record per chip, often by copying the record of a similar chip and changing what differs, and
// MakeClassic turns a record into controls, lock and fuse fields, clock texts, stored names and
// instructions. The records point to the text tables here instead of holding copies. Those tables
// are built during program start-up, so ClassicMegaLayouts must not be called from the initializer
// of a global in another source file.
const char kAmplitude[] = "Oscillator Amplitude\r\ncheck for High amplitude";

// The position in the list is the CKSEL value, so there must be exactly 16 entries in this order.
// Item 9, the low-frequency crystal, is written as 1001. Items 10 to 15 are the crystal entries
// that the checked and unchecked text lists also name.
const Texts kCkselA = {"External Clock", "Cal. Internal RC Oscillator - 1MHz", "Cal. Internal RC Oscillator - 2MHz",
                       "Cal. Internal RC Oscillator - 4MHz", "Cal. Internal RC Oscillator - 8MHz",
                       "External RC Oscillator <0.9MHz", "External RC Oscillator 0.9-3MHz",
                       "External RC Oscillator 3-8MHz", "External RC Oscillator 8-12MHz",
                       "External Low-frequency Crystal", "Ext. XTAL 0.4-0.9MHz, Fast startup",
                       "Ext. XTAL 0.4-0.9MHz, Slow startup", "Ext. XTAL 0.9-3MHz, Fast startup",
                       "Ext. XTAL 0.9-3MHz, Slow startup", "Ext. XTAL 3-8MHz, Fast startup",
                       "Ext. XTAL 3-8MHz, Slow startup"};
// Same clock sources at the same positions as the first table. Just the wording of the frequency
// ranges differs, so a chip can switch tables without touching its fuse fields.
const Texts kCkselB = {"External Clock", "Cal. Internal RC Oscillator - 1MHz", "Cal. Internal RC Oscillator - 2MHz",
                       "Cal. Internal RC Oscillator - 4MHz", "Cal. Internal RC Oscillator - 8MHz",
                       "External RC Oscillator 0.1-0.9MHz", "External RC Oscillator 0.9-3.0MHz",
                       "External RC Oscillator 3.0-8.0MHz", "External RC Oscillator 8.0-12.0MHz",
                       "External Low-frequency Crystal", "Ext. XTAL 0.4-0.9MHz, Fast startup",
                       "Ext. XTAL 0.4-0.9MHz, Slow startup", "Ext. XTAL 0.9-3.0MHz, Fast startup",
                       "Ext. XTAL 0.9-3.0MHz, Slow startup", "Ext. XTAL 3.0-8.0MHz, Fast startup",
                       "Ext. XTAL 3.0-8.0MHz, Slow startup"};

// The start-up texts: set A (ATmega8, 16), B (ATmega32, 64, 128), C (ATmega8515, 8535).
std::vector<TClockRow> ClockRows(char set) {
  // Set A puts the delay before the clock count in this row; sets B and C share the other wording.
  const Texts row0 = set == 'A' ? Texts{"Startup: 6 CK", "Startup: 4.1ms + 6 CK", "Startup: 65ms + 6 CK", "- reserved -"}
                                : Texts{"Startup: 6 CK", "Startup: 6 CK + 4.1ms", "Startup: 6 CK + 65ms", "- reserved -"};
  // Outside the first row, B takes the same texts as A, so a single test for C is enough below.
  const bool c = set == 'C';
  // The ranges cover CKSEL 0 to 15 without a gap. From 10 up, the lowest CKSEL bit takes part in
  // the start-up time, so the range appears twice, once for even and once for odd values: SUT 0
  // means 258 CK + 4.1ms at CKSEL 10, but 1K CK + 65ms at CKSEL 11.
  return {
      {0, 0, -1, row0, false, "Enable internal 36 pF capacitor between XTAL1 and GND"},
      {1, 4, -1, {"Startup: 6 CK", "Startup: 6 CK + 4.1ms", "Startup: 6 CK + 65ms", "- reserved -"}, true, ""},
      {5, 8, -1, {"Startup: 18 CK", "Startup: 18 CK + 4.1ms", "Startup: 18 CK + 65ms", "Startup:  6 CK + 4.1ms"}, false,
       c ? "Enable internal capacitors on XTAL1 and GND" : "Enable internal 36pF capacitors between XTAL1 and GND"},
      {9, 9, -1,
       c ? Texts{"Startup:  1k CK + 4.1ms", "Startup:  1k CK + 65ms", "Startup: 32k CK + 65ms", "- reserved -"}
         : Texts{"Startup:  1K CK + 4.1ms", "Startup:  1K CK + 65ms", "Startup: 32K CK + 65ms", "- reserved -"},
       false, "Enable internal capacitors on XTAL1 and XTAL2"},
      {10, 15, 0,
       c ? Texts{"Startup: 258 CK + 4.1ms", "Startup: 258 CK + 65ms", "Startup: 1k CK", "Startup: 1k CK + 4.1ms"}
         : Texts{"Startup: 258 CK + 4.1ms", "Startup: 258 CK + 65mS", "Startup: 1K CK", "Startup: 1K CK + 4.1ms"},
       false, kAmplitude},
      {10, 15, 1,
       c ? Texts{"Startup:  1k CK + 65ms", "Startup: 16k CK", "Startup: 16k CK + 4.1ms", "Startup: 16k CK + 65ms"}
         : Texts{"Startup: 1K CK + 65ms", "Startup: 16K CK", "Startup: 16K CK + 4.1ms", "Startup: 16K CK + 65ms"},
       false, kAmplitude},
  };
}

// One hint per item of the LB box, Mode 1 to Mode 3, in box order.
const Texts kLbHints8 = {
    " No memory lock features enabled.",
    " Further programming of the Flash and EEPROM is disabled in Parallel and Serial Programming mode. The Fuse Bits "
    "are locked in both Serial and Parallel Programming mode.",
    " Further programming and verification of the Flash and EEPROM is disabled in parallel and Serial Programming "
    "mode. The Fuse Bits are locked in both Serial and Parallel Programming modes."};
// For the chips with a JTAGEN fuse, whose hints name JTAG beside SPI. ATmega32, 64 and 128 get it
// by copying the ATmega16 record.
const Texts kLbHints16 = {
    " No memory lock features enabled.",
    " Further programming of the Flash and EEPROM is disabled in Parallel and SPI/JTAG Serial Programming mode. The "
    "Fuse bits are locked in both Serial and Parallel Programming mode.",
    " Further programming and verification of the Flash and EEPROM is disabled in Parallel and SPI/JTAG Serial "
    "Programming mode. The Fuse bits are locked in both Serial and Parallel Programming mode."};

// Ordered by box item, not by bit value: the third hint belongs to Mode 3, written as 00, and the
// fourth to Mode 4, written as 01. Used for the ATmega128, with ELPM named beside LPM.
const Texts kBlb0Hints128 = {
    " No restrictions for SPM or (E)LPM accessing the Application section.",
    " SPM is not allowed to write to the Application section.",
    " SPM is not allowed to write to the Application section, and (E)LPM executing from the Boot Loader section is "
    "not allowed to read from the Application section. If interrupt vectors are placed in the Boot Loader section, "
    "interrupts are disabled while executing from the Application section.",
    " (E)LPM executing from the Boot Loader section is not allowed to read from the Application section. If interrupt "
    "vectors are placed in the Boot Loader section, interrupts are disabled while executing from the Application "
    "section."};
const Texts kBlb1Hints128 = {
    " No restrictions for SPM or (E)LPM accessing the Boot Loader section.",
    " SPM is not allowed to write to the Boot Loader section.",
    " SPM is not allowed to write to the Boot Loader section, and (E)LPM executing from the Application section is not "
    "allowed to read from the Boot Loader section. If interrupt vectors are placed in the Application section, "
    "interrupts are disabled while executing from the Boot Loader section.",
    " (E)LPM executing from the Application section is not allowed to read from the Boot Loader section. If interrupt "
    "vectors are placed in the Application section, interrupts are disabled while executing from the Boot Loader "
    "section."};

// What sets one chip apart from the others. The defaults fit the ATmega8, so a record needs to
// state just its differences.
struct Classic {
  const char* chip;
  // The two top fuses of the high byte change from chip to chip. The control carries its own name,
  // and MakeClassic derives both the fuse field and the stored entry from it, so the three can't
  // drift apart.
  TControl bit15, bit14;
  std::string spiHint = "Enable Serial Program and Data downloading";
  // Size of the largest boot block; the other three items are found by halving. 1024 gives 1024,
  // 512, 256 and 128 words.
  int bootWords = 1024;
  // The table pointers here and below are not owned. They must refer to objects that live as long
  // as the record, such as the tables at namespace level.
  const Texts* cksel = &kCkselA;
  char texts = 'A';
  const Texts* lbHints = &kLbHints8;
  const Texts* blb0 = &kBlb0Hints;
  const Texts* blb1 = &kBlb1Hints;
  bool extended = false;  // ATmega64, 128: M103C and WDTON in the extended byte
  bool comboHints = false;  // ATmega8515
};

// Controls are appended in window order and the status labels come last. The fuse fields are
// listed by bit, from the highest down, so the two orders differ.
TChipLayout MakeClassic(const Classic& k) {
  TChipLayout l;
  l.chip = k.chip;
  l.chips = {k.chip};
  l.controls = Groups();
  l.controls.push_back(LbBox());
  for (const TControl& c : BlbBoxes()) l.controls.push_back(c);
  l.controls.push_back(k.bit15);
  l.controls.push_back(k.bit14);
  // The extended byte adds M103C and WDTON. The chips that set this flag have OCDEN and JTAGEN on
  // bits 15 and 14, so WDTON does not appear twice.
  if (k.extended) {
    l.controls.push_back(Check("CheckBox_FuseM103C", "M103C", "ATmega103 compatibility mode", true));
    l.controls.push_back(Check("CheckBox_FuseWDTON", "WDTON", "Watchdog Timer always on"));
  }
  // The SUT box starts with four dashes because its real texts depend on the CKSEL item, and CKSEL
  // starts at -1, with no item chosen. The SPI box is checked but disabled.
  l.controls.insert(
      l.controls.end(),
      {Check("CheckBox_FuseSPI", "&SPI Enable", k.spiHint, true, false), Check("CheckBox_FuseCKOPT", "CKOPT", ""),
       Check("CheckBox_FuseEESAVE", "EESAVE", "EEPROM memory is preserved through the Chip Erase"),
       Check("CheckBox_FuseBOOTRST", "BOOTRST", "Select Reset Vector"),
       Combo("ComboBox_BOD", {"BOD Disabled", "BOD Enabled, 2.7V", "BOD Enabled, 4.0V"}, 0,
             k.comboHints ? "Brown-out Detector trigger level" : ""),
       Combo("ComboBox_SUT", {"-", "-", "-", "-"}, 0, k.comboHints ? "Select Start-up Time" : ""),
       Combo("ComboBox_BOOTSZ", BootItems(k.bootWords), 0, k.comboHints ? "Select Boot size" : ""),
       Combo("ComboBox_CKSEL", *k.cksel, -1, k.comboHints ? "Select Clock source" : "")});
  for (const TControl& c : StatusLabels()) l.controls.push_back(c);

  // Three two-bit fields at bits 0, 2 and 4. Bits 6 and 7 of the lock byte belong to no box.
  l.lock = {LbField(*k.lbHints), BlbField("ComboBox_BLB0", 2, *k.blb0), BlbField("ComboBox_BLB1", 4, *k.blb1)};
  l.fuses.clear();
  // Bits 17 and 16 are the two lowest bits of the third fuse byte. They go in first to keep the
  // list falling from the highest bit.
  if (k.extended) l.fuses = {CheckField("CheckBox_FuseM103C", 17), CheckField("CheckBox_FuseWDTON", 16)};
  // FusesToControls of the ATmega64 and 128 leaves the crystal texts to the user's click.
  const std::string crystal = k.extended ? "" : "CheckBox_FuseCKOPT";
  // These ten fields fill bits 15 to 0 completely, and their places are the same for all seven
  // chips.
  const std::vector<TFuseField> rest = {
      CheckField(k.bit15.Name, 15),        CheckField(k.bit14.Name, 14),
      CheckField("CheckBox_FuseSPI", 13),  CheckField("CheckBox_FuseCKOPT", 12, crystal),
      CheckField("CheckBox_FuseEESAVE", 11), IndexField("ComboBox_BOOTSZ", 9, 2),
      CheckField("CheckBox_FuseBOOTRST", 8), Bod3Field(6),
      IndexField("ComboBox_SUT", 4, 2),    IndexField("ComboBox_CKSEL", 0, 4, "ComboBox_CKSEL")};
  l.fuses.insert(l.fuses.end(), rest.begin(), rest.end());
  // With three fuse bytes, bits 23 to 18 have no control; 0xFC0000 marks exactly those six. With
  // two bytes all 16 bits are in use, so nothing is marked.
  l.fuseUnusedBits = k.extended ? 0xFC0000 : 0;
  // Compares as many bits as the chip has fuse bytes: 24 for the extended chips, where the six
  // unused bits are included, otherwise 16.
  l.fuseCompareMask = k.extended ? 0xFFFFFF : 0xFFFF;
  l.clockRows = ClockRows(k.texts);
  // Texts for CKSEL items 10 to 15, first with CKOPT checked, then unchecked. Item 12 is the third
  // entry: ">1.0MHz, Fast startup" or "0.9-3.0MHz, Fast startup".
  l.crystalChecked = {"Ext. XTAL >1.0MHz, Fast startup", "Ext. XTAL >1.0MHz, Slow startup",
                      "Ext. XTAL >1.0MHz, Fast startup", "Ext. XTAL >1.0MHz, Slow startup",
                      "Ext. XTAL >1.0MHz, Fast startup", "Ext. XTAL >1.0MHz, Slow startup"};
  l.crystalUnchecked = {"Ext. XTAL 0.4-0.9MHz, Fast startup", "Ext. XTAL 0.4-0.9MHz, Slow startup",
                        "Ext. XTAL 0.9-3.0MHz, Fast startup", "Ext. XTAL 0.9-3.0MHz, Slow startup",
                        "Ext. XTAL 3.0-8.0MHz, Fast startup", "Ext. XTAL 3.0-8.0MHz, Slow startup"};
  Texts stored = {"CheckBox_FuseBOOTRST.Checked", "CheckBox_FuseCKOPT.Checked", "CheckBox_FuseEESAVE.Checked",
                  k.bit15.Name + ".Checked",       k.bit14.Name + ".Checked",    "ComboBox_BLB0.ItemIndex",
                  "ComboBox_BLB1.ItemIndex",       "ComboBox_BOD.ItemIndex",     "ComboBox_BOOTSZ.ItemIndex",
                  "ComboBox_CKSEL.ItemIndex",      "ComboBox_LB.ItemIndex",      "ComboBox_SUT.ItemIndex",
                  "Label_LockHint.Caption"};
  if (k.extended) stored.insert(stored.end(), {"CheckBox_FuseM103C.Checked", "CheckBox_FuseWDTON.Checked"});
  // The names from bits 15 and 14 and the two extended entries fall at different places in the
  // alphabet, so the list is sorted after it is complete.
  l.stored = Sorted(stored);
  // The byte count must agree with the fuse fields above: without the third byte, bits 16 and 17
  // would have no read or write instruction.
  CommonInstructions(l, k.extended ? 3 : 2);
  return l;
}

}  // namespace

// Defined outside the unnamed namespace because other layout sources use it. The extern
// declaration in the header gives this const object external linkage, which it would otherwise
// lack.
const Texts kBlb0Hints = {
    " No restrictions for SPM or LPM accessing the Application section.",
    " SPM is not allowed to write to the Application section.",
    " SPM is not allowed to write to the Application section, and LPM executing from the Boot Loader section is not "
    "allowed to read from the Application section. If Interrupt Vectors are placed in the Boot Loader section, "
    "interrupts are disabled while executing from the Application section.",
    " LPM executing from the Boot Loader section is not allowed to read from the Application section. If Interrupt "
    "Vectors are placed in the Boot Loader section, interrupts are disabled while executing from the Application "
    "section."};
// The counterpart for the boot loader section, with the same order of modes and the same sharing
// between sources.
const Texts kBlb1Hints = {
    " No restrictions for SPM or LPM accessing the Boot Loader section.",
    " SPM is not allowed to write to the Boot Loader section.",
    " SPM is not allowed to write to the Boot Loader section, and LPM executing from the Application section is not "
    "allowed to read from the Boot Loader section. If Interrupt Vectors are placed in the Application section, "
    "interrupts are disabled while executing from the Boot Loader section.",
    " LPM executing from the Application section is not allowed to read from the Boot Loader section. If Interrupt "
    "Vectors are placed in the Application section, interrupts are disabled while executing from the Boot Loader "
    "section."};

// The copies build on each other, so the order of the statements counts: a change to the ATmega16
// record before it is copied also reaches the ATmega32, 64 and 128.
std::vector<TChipLayout> ClassicMegaLayouts() {
  const TControl ocden = Check("CheckBox_FuseOCDEN", "OCDEN", "Enable OCD");
  const TControl jtagen = Check("CheckBox_FuseJTAGEN", "JTAGEN", "Enable JTAG");
  const TControl wdton = Check("CheckBox_FuseWDTON", "WDTON", "Watchdog Timer always on");
  Classic m8{"ATmega8", Check("CheckBox_FuseRSTDIS", "RSTDISBL", "Select if PC6 is I/O pin or RESET pin", false, false),
             wdton};
  Classic m16{"ATmega16", ocden, jtagen};
  m16.lbHints = &kLbHints16;
  Classic m32 = m16;
  m32.chip = "ATmega32";
  m32.spiHint = "Enable SPI Serial Program and Data Downloading";
  m32.bootWords = 2048;
  m32.cksel = &kCkselB;
  m32.texts = 'B';
  // The ATmega64 and 128 boot sections reach 4096 words (avrdude's boot_section_size).
  Classic m64 = m32;
  m64.chip = "ATmega64";
  // Puts the default hint back, which the copied ATmega32 record had replaced.
  m64.spiHint = "Enable Serial Program and Data downloading";
  m64.bootWords = 4096;
  // Also brings in the third fuse byte, its two boxes and the wider compare mask; the ATmega128
  // inherits all of it through its copy.
  m64.extended = true;
  Classic m128 = m64;
  m128.chip = "ATmega128";
  m128.blb0 = &kBlb0Hints128;
  m128.blb1 = &kBlb1Hints128;
  // Keeps the default clock source table and lock hints but takes start-up texts C. The
  // compatibility fuse sits on bit 15 and WDTON on bit 14.
  Classic m8515{"ATmega8515", Check("CheckBox_Fuse8515C", "8515C", "Select AT90S4414/8515 compatibility mode"), wdton};
  m8515.texts = 'C';
  m8515.comboHints = true;
  Classic m8535{"ATmega8535", Check("CheckBox_Fuse8535C", "8535C", "Select AT90S8535 compatibility mode"), wdton};
  m8535.texts = 'C';
  std::vector<TChipLayout> out;
  // The pointers avoid copying the records into the list. The layouts come out in the order named
  // here.
  for (const Classic* k : {&m8, &m16, &m32, &m64, &m128, &m8515, &m8535}) out.push_back(MakeClassic(*k));
  return out;
}

}  // namespace chipburn::layout
