// The ATtiny windows: ATtiny25/45/85, 2313, 26 and 13 (page mode, LB in bits 1-0), and
// ATtiny12 and 15 (one fuse byte, FLASH byte by byte, the old lock form).
#include "LayoutBuild.h"

namespace chipburn::layout {

namespace {

// Each list holds the four texts of the SUT box in item order. ST1, ST2 and ST3 differ just in the
// delays shown, 4 or 4.1 ms and 64 or 65 ms, so they cannot be merged without changing what a
// window displays.
const Texts ST1 = {"Startup: 6 CK", "Startup: 6 CK + 4ms", "Startup: 6 CK + 65ms", "- reserved -"};
const Texts ST2 = {"Startup: 6 CK", "Startup: 6 CK + 4.1ms", "Startup: 6 CK + 65ms", "- reserved -"};
const Texts ST3 = {"Startup: 6 CK", "Startup: 6 CK + 4ms", "Startup: 6 CK + 64ms", "- reserved -"};
const Texts ST4 = {"Startup:  1k CK + 8ms", "Startup: 16k CK + 8ms", "Startup:  1k CK + 68ms", "Startup: 16k CK + 68ms"};
const Texts ST5 = {"Startup: 6 CK + 64ms", "Startup: 6 CK + 64ms", "Startup: 6 CK +  4ms", "Startup: 1 CK"};
const Texts ST6 = {"Startup:  1k CK +  4ms", "Startup:  1k CK + 64ms", "Startup: 32k CK + 64ms", "- reserved -"};
// Stands in for CKSEL values marked Reserved, so that the SUT box still has four items there.
const Texts ST7 = {"?", "?", "?", "?"};
// ST8 goes with the even, fast start-up crystal settings and ST9 with the odd, slow ones. ST9
// carries on where ST8 ends, from 1k CK + 4.1ms to 1k CK + 65ms.
const Texts ST8 = {"Startup: 258 CK + 4.1ms", "Startup: 258 CK + 65ms", "Startup: 1k CK", "Startup: 1k CK + 4.1ms"};
const Texts ST9 = {"Startup:  1k CK + 65ms", "Startup: 16k CK", "Startup: 16k CK + 4.1ms", "Startup: 16k CK + 65ms"};
// ST10 and ST11 serve the ATtiny26, for its external RC and low-frequency oscillator settings.
const Texts ST10 = {"Startup: 18 CK", "Startup: 18 CK + 4.1ms", "Startup: 18 CK + 65ms", "Startup:  6 CK + 4.1ms"};
const Texts ST11 = {"Startup:  1k CK + 4.1ms", "Startup:  1k CK + 64ms", "Startup: 32k CK + 64ms", "- reserved -"};

// One row per CKSEL index 0..9, then the even and odd crystal rows of 10-15.
std::vector<TClockRow> Rows(std::initializer_list<const Texts*> first) {
  std::vector<TClockRow> rows;
  // k is both the CKSEL index of the next row and, after the loop, the number of lists passed in.
  int k = 0;
  for (const Texts* t : first) {
    // The list is copied into the row, so the pointers need to be valid only during the call.
    rows.push_back({k, k, -1, *t});
    ++k;
  }
  // The crystal rows are added just for exactly ten lists. The ATtiny13 passes four, has CKSEL 0
  // to 3 and must not get them; a chip with four CKSEL bits has to pass all ten, or 10-15 would
  // have no row.
  if (k == 10) {
    rows.push_back({10, 15, 0, ST8});
    rows.push_back({10, 15, 1, ST9});
  }
  return rows;
}

// The anonymous namespace keeps this and the boxes below local to the file, so equal names in
// another layout file do not clash.
const char kSpiHint[] = "Enable Serial Program and Data downloading";
// The strings tie the parts together: the same control name must appear in the fuse fields and,
// with .Checked added, in the stored list.
const TControl kSelfprgen = Check("CheckBox_FuseSELFPRGEN", "SELFPRGEN", "Self Programming Enable");
const TControl kRstdisbl = Check("CheckBox_FuseRSTDISBL", "RSTDISBL", "External Reset Disable");
const TControl kDwen = Check("CheckBox_FuseDWEN", "DWEN", "debugWIRE Enable");
const TControl kSpien = Check("CheckBox_FuseSPIEN", "&SPI Enable", kSpiHint, true, false);
const TControl kWdton = Check("CheckBox_FuseWDTON", "WDTON", "Watchdog Timer always on");
const TControl kEesave = Check("CheckBox_FuseEESAVE", "EESAVE", "EEPROM memory is preserved through the Chip Erase");
const TControl kCkdiv8 = Check("CheckBox_FuseCKDIV8", "CKDIV8", "Divide Clock by 8", true);
const TControl kCkout = Check("CheckBox_FuseCKOUT", "CKOUT", "Output Clock on CKOUT pin");

// For the ATtiny25/45/85. As in the two lists below, three texts follow the LB modes, and adjacent
// literals join into one text.
const Texts kHints1 = {
    " No memory lock features enabled.",
    " Further programming of the Flash and EEPROM is disabled in High-voltage and Serial Programming mode. The Fuse "
    "bits are locked in both Serial and High-voltage Programming mode. DebugWire is disabled.",
    " Further programming and verification of the Flash and EEPROM is disabled in High-voltage and Serial Programming "
    "mode. The Fuse bits are locked in both Serial and High-voltage Programming mode. DebugWire is disabled."};
const Texts kHints2 = {
    " No memory lock features enabled.",
    " Further programming of the Flash and EEPROM is disabled in Parallel and Serial Programming mode. The Fuse bits "
    "are locked in both Serial and Parallel Programming mode.",
    " Further programming and verification of the Flash and EEPROM is disabled in Parallel and Serial Programming "
    "mode. The Boot Lock bits and Fuse bits are locked in both Serial and Parallel Programming mode."};
const Texts kHints3 = {
    " No memory lock features enabled.",
    " Further programming of the Flash and EEPROM is disabled in parallel and serial programming mode. The Fuse bits "
    "are locked in both serial and parallel programming mode.",
    " Further programming and verification of the Flash and EEPROM is disabled in parallel and serial programming "
    "mode. The Fuse bits are locked in both serial and parallel programming mode."};

// Lock group with LB alone in bits 1-0 (FF, FE, FC), the combo boxes, the labels.
TChipLayout Base(const std::vector<std::string>& chips, const Texts& hints, int fuseBytes) {
  TChipLayout l;
  // The first name becomes the layout's own, so the chips list must not be empty.
  l.chip = chips[0];
  l.chips = chips;
  // Starts the control list afresh. The caller then adds its check boxes and calls Combos, which
  // closes the list.
  l.controls = Groups();
  l.controls.push_back(LbBox());
  l.lock = {LbField(hints)};
  // Bits 7-2 are written as 1, so the LB values 3, 2 and 0 go out as FF, FE and FC.
  l.lockUnusedBits = 0xFC;
  // OR-ing with FFFC makes bits 15-2 equal on both sides, and just LB can differ: 02 and FE both
  // become FFFE.
  l.lockCompareOr = 0xFFFC;
  CommonInstructions(l, fuseBytes);
  return l;
}

// Call this after the check boxes are in, since it ends the list with the status labels.
// ckselIndex is a position in cksel and has to be checked again when items are added: 2 is the
// 8.0MHz RC oscillator on the ATtiny85, while the 2313 has its 8MHz one at 4. The SUT dashes are
// placeholders for the clock row texts.
void Combos(TChipLayout& l, const Texts& bod, const Texts& cksel, int ckselIndex) {
  l.controls.insert(l.controls.end(), {Combo("ComboBox_BOD", bod, 0), Combo("ComboBox_SUT", {"-", "-", "-", "-"}, 2),
                                       Combo("ComboBox_CKSEL", cksel, ckselIndex)});
  for (const TControl& c : StatusLabels()) l.controls.push_back(c);
}

// Kept in sorted order by hand, because the ATtiny85 and 2313 layouts assign it without calling
// Sorted. A new entry must go in at its alphabetical place.
const Texts kStoredTiny = {"CheckBox_FuseCKDIV8.Checked", "CheckBox_FuseCKOUT.Checked",    "CheckBox_FuseDWEN.Checked",
                           "CheckBox_FuseEESAVE.Checked", "CheckBox_FuseRSTDISBL.Checked", "CheckBox_FuseSELFPRGEN.Checked",
                           "CheckBox_FuseWDTON.Checked",  "ComboBox_BOD.ItemIndex",        "ComboBox_CKSEL.ItemIndex",
                           "ComboBox_LB.ItemIndex",       "ComboBox_SUT.ItemIndex",        "Label_LockHint.Caption"};

// One layout serves three chips, which share fuse bits and texts; ATtiny25, as the first, gives
// the layout its name.
TChipLayout Tiny85() {
  TChipLayout l = Base({"ATtiny25", "ATtiny45", "ATtiny85"}, kHints1, 3);
  l.controls.insert(l.controls.end(), {kSelfprgen, kRstdisbl, kDwen, kSpien, kWdton, kEesave, kCkdiv8, kCkout});
  // The BOD items run down from bit value 111: item 0, disabled, is 111, item 3, 4.3V, is 100 and
  // item 7, 2.0V, is 000. This explains why the voltages are not in rising order.
  Combos(l,
         {"BOD Disabled", "BOD Enabled, 1.8V", "BOD Enabled, 2.7V", "BOD Enabled, 4.3V", "BOD Enabled, 2.3V",
          "BOD Enabled, 2.2V", "BOD Enabled, 1.9V", "BOD Enabled, 2.0V"},
         {"External Clock", "PLL Clock", "Calibrated Internal RC Oscillator 8.0MHz",
          "Calibrated Internal RC Oscillator 6.4MHz", "Watchdog 128kHz Oscillator", "Reserved",
          "External Low-frequency oscillator", "Reserved", "Ext. XTAL 0.4-0.9MHz, Fast startup",
          "Ext. XTAL 0.4-0.9MHz, Slow startup", "Ext. XTAL 0.9-3.0MHz, Fast startup", "Ext. XTAL 0.9-3.0MHz, Slow startup",
          "Ext. XTAL 3.0-8.0MHz, Fast startup", "Ext. XTAL 3.0-8.0MHz, Slow startup", "Ext. XTAL >8.0MHz, Fast startup",
          "Ext. XTAL >8.0MHz, Slow startup"},
         2);
  // Three fuse bytes in one value: SELFPRGEN alone in the extended byte, the high byte in bits
  // 15-8, the low byte in bits 7-0. BOD takes bits 10-8.
  l.fuses = {CheckField("CheckBox_FuseSELFPRGEN", 16), CheckField("CheckBox_FuseRSTDISBL", 15),
             CheckField("CheckBox_FuseDWEN", 14),      CheckField("CheckBox_FuseSPIEN", 13),
             CheckField("CheckBox_FuseWDTON", 12),     CheckField("CheckBox_FuseEESAVE", 11),
             MinusField("ComboBox_BOD", 8, 3),         CheckField("CheckBox_FuseCKDIV8", 7),
             CheckField("CheckBox_FuseCKOUT", 6),      IndexField("ComboBox_SUT", 4, 2),
             IndexField("ComboBox_CKSEL", 0, 4, "ComboBox_CKSEL")};
  // Bits 23-17 have no field. The compare mask is the other 17 bits, SPI Enable in bit 13
  // included.
  l.fuseUnusedBits = 0xFE0000;
  l.fuseCompareMask = 0x1FFFF;
  // The position is the CKSEL index: PLL Clock, 1, gets ST4, the 6.4MHz oscillator, 3, gets ST5,
  // and the reserved 5 and 7 get ST7. Ten lists also bring in the crystal rows for 10-15.
  l.clockRows = Rows({&ST1, &ST4, &ST2, &ST5, &ST3, &ST7, &ST6, &ST7, &ST8, &ST9});
  l.stored = kStoredTiny;
  return l;
}

// Has the same check boxes as the ATtiny85, but a different high fuse byte, so the two field
// tables are not interchangeable.
TChipLayout Tiny2313() {
  TChipLayout l = Base({"ATtiny2313"}, kHints2, 3);
  l.controls.insert(l.controls.end(), {kSelfprgen, kRstdisbl, kDwen, kSpien, kWdton, kEesave, kCkdiv8, kCkout});
  // The four Reserved BOD items keep one item for each value of the three BOD bits, so a read of
  // such a value can still be shown.
  Combos(l,
         {"BOD Disabled", "BOD Enabled, 1.8V", "BOD Enabled, 2.7V", "BOD Enabled, 4.3V", "Reserved", "Reserved",
          "Reserved", "Reserved"},
         {"External Clock", "Reserved", "Calibrated Internal RC Oscillator 4MHz", "Reserved",
          "Calibrated Internal RC Oscillator 8MHz", "Reserved", "Watchdog 128kHz Oscillator", "Reserved",
          "Ext. XTAL 0.4-0.9MHz, Fast startup", "Ext. XTAL 0.4-0.9MHz, Slow startup",
          "Ext. XTAL 0.9-3.0MHz, Fast startup", "Ext. XTAL 0.9-3.0MHz, Slow startup",
          "Ext. XTAL 3.0-8.0MHz, Fast startup", "Ext. XTAL 3.0-8.0MHz, Slow startup", "Ext. XTAL >8.0MHz, Fast startup",
          "Ext. XTAL >8.0MHz, Slow startup"},
         4);
  // Bit 15 is DWEN here and RSTDISBL on the ATtiny85; RSTDISBL sits in bit 8, EESAVE in bit 14 and
  // BOD in bits 11-9. The low byte is the same on both.
  l.fuses = {CheckField("CheckBox_FuseSELFPRGEN", 16), CheckField("CheckBox_FuseDWEN", 15),
             CheckField("CheckBox_FuseEESAVE", 14),    CheckField("CheckBox_FuseSPIEN", 13),
             CheckField("CheckBox_FuseWDTON", 12),     MinusField("ComboBox_BOD", 9, 3),
             CheckField("CheckBox_FuseRSTDISBL", 8),   CheckField("CheckBox_FuseCKDIV8", 7),
             CheckField("CheckBox_FuseCKOUT", 6),      IndexField("ComboBox_SUT", 4, 2),
             IndexField("ComboBox_CKSEL", 0, 4, "ComboBox_CKSEL")};
  l.fuseUnusedBits = 0xFE0000;
  l.fuseCompareMask = 0x1FFFF;
  // The odd indexes 1 to 7 are the reserved ones and get ST7. The 128kHz oscillator at 6 has ST3
  // with its 64ms delay.
  l.clockRows = Rows({&ST2, &ST7, &ST2, &ST7, &ST2, &ST7, &ST3, &ST7, &ST8, &ST9});
  l.stored = kStoredTiny;
  return l;
}

TChipLayout Tiny26() {
  TChipLayout l = Base({"ATtiny26"}, kHints3, 2);
  // PLLCK and CKOPT are built in place, as no other layout in this file has them.
  l.controls.insert(l.controls.end(), {kRstdisbl, kSpien, kEesave,
                                       Check("CheckBox_FusePLLCK", "PLLCK", "Use PLL for internal clock"),
                                       Check("CheckBox_FuseCKOPT", "CKOPT", "Oscillator options")});
  Combos(l, {"BOD Disabled", "BOD Enabled, 2.7V", "BOD Enabled, 4.0V"},
         {"External Clock", "Calibrated Internal RC Oscillator 1.0 MHz (PLL Clock)",
          "Calibrated Internal RC Oscillator 2.0 MHz", "Calibrated Internal RC Oscillator 4.0 MHz",
          "Calibrated Internal RC Oscillator 8.0 MHz", "External RC Oscillator 0.1-0.9MHz",
          "External RC Oscillator 0.9-3.0MHz", "External RC Oscillator 3.0-8.0MHz", "External RC Oscillator 8.0-12.0MHz",
          "External Low-frequency oscillator", "Ext. XTAL 0.4-0.9MHz, Fast startup", "Ext. XTAL 0.4-0.9MHz, Slow startup",
          "Ext. XTAL 0.9-3.0MHz, Fast startup", "Ext. XTAL 0.9-3.0MHz, Slow startup", "Ext. XTAL >3.0MHz, Fast startup",
          "Ext. XTAL >3.0MHz, Slow startup"},
         1);
  // Two fuse bytes: RSTDISBL, SPIEN, EESAVE and BOD reach from bit 12 down to bit 8, and the low
  // byte holds PLLCK, CKOPT, SUT and CKSEL.
  l.fuses = {CheckField("CheckBox_FuseRSTDISBL", 12), CheckField("CheckBox_FuseSPIEN", 11),
             CheckField("CheckBox_FuseEESAVE", 10),   Bod3Field(8),
             CheckField("CheckBox_FusePLLCK", 7),     CheckField("CheckBox_FuseCKOPT", 6),
             IndexField("ComboBox_SUT", 4, 2),        IndexField("ComboBox_CKSEL", 0, 4, "ComboBox_CKSEL")};
  // Bits 15-13 are unused; the compare takes the remaining 13 bits, 0x1FFF.
  l.fuseUnusedBits = 0xE000;
  l.fuseCompareMask = 0x1FFF;
  const char* cap36 = "Enable internal 36 pF capacitor between XTAL1 and GND";
  // Written out instead of built by Rows, because some rows span several indexes and all carry
  // more than the four members Rows fills in. The capacitor text goes with index 0 and 5-8, a
  // plural form with 9, and the other rows leave it empty. With the even and odd split of 10-15,
  // each CKSEL index has one row.
  l.clockRows = {{0, 0, -1, ST2, false, cap36},
                 {1, 1, -1, ST2, true, "", true},
                 {2, 4, -1, ST2, true, ""},
                 {5, 8, -1, ST10, false, cap36},
                 {9, 9, -1, ST11, false, "Enable internal 36 pF capacitors between XTAL1(2) and GND"},
                 {10, 15, 0, ST8, true, ""},
                 {10, 15, 1, ST9, true, ""}};
  // kStoredTiny does not fit, since it names boxes this window lacks, such as DWEN and CKDIV8.
  l.stored = Sorted({"CheckBox_FuseCKOPT.Checked", "CheckBox_FuseEESAVE.Checked", "CheckBox_FusePLLCK.Checked",
                     "CheckBox_FuseRSTDISBL.Checked", "ComboBox_BOD.ItemIndex", "ComboBox_CKSEL.ItemIndex",
                     "ComboBox_LB.ItemIndex", "ComboBox_SUT.ItemIndex", "Label_LockHint.Caption"});
  return l;
}

TChipLayout Tiny13() {
  TChipLayout l = Base({"ATtiny13"}, kHints2, 2);
  l.controls.insert(l.controls.end(), {kSelfprgen, kRstdisbl, kDwen, kSpien, kWdton, kEesave, kCkdiv8});
  Combos(l, {"BOD Disabled", "BOD Enabled, 1.8V", "BOD Enabled, 2.7V", "BOD Enabled, 4.3V"},
         {"External Clock", "Cal. Internal RC Oscillator - 4.8MHz", "Cal. Internal RC Oscillator - 9.6MHz",
          "Internal 128kHz Oscillator"},
         2);
  // CKSEL has just two bits here, which moves SUT to bits 3-2 and CKDIV8 to bit 4; SPIEN, EESAVE
  // and WDTON stand in the low byte too.
  l.fuses = {CheckField("CheckBox_FuseSELFPRGEN", 12), CheckField("CheckBox_FuseDWEN", 11),
             MinusField("ComboBox_BOD", 9, 2),         CheckField("CheckBox_FuseRSTDISBL", 8),
             CheckField("CheckBox_FuseSPIEN", 7),      CheckField("CheckBox_FuseEESAVE", 6),
             CheckField("CheckBox_FuseWDTON", 5),      CheckField("CheckBox_FuseCKDIV8", 4),
             IndexField("ComboBox_SUT", 2, 2),         IndexField("ComboBox_CKSEL", 0, 2, "ComboBox_CKSEL")};
  l.fuseUnusedBits = 0xE000;
  l.fuseCompareMask = 0x1FFF;
  // Four lists for four CKSEL values, so Rows adds no crystal rows.
  l.clockRows = Rows({&ST1, &ST1, &ST1, &ST3});
  Texts stored = kStoredTiny;
  // This window has no CKOUT box. The name must be present in kStoredTiny, because erasing at
  // end() is undefined; taking one entry out leaves the rest in order.
  stored.erase(std::find(stored.begin(), stored.end(), "CheckBox_FuseCKOUT.Checked"));
  l.stored = stored;
  return l;
}

// ATtiny12 and 15: one fuse byte, the old lock form, no start-up box.
TChipLayout Tiny1215(bool tiny15) {
  TChipLayout l;
  l.chip = tiny15 ? "ATtiny15" : "ATtiny12";
  l.chips = {l.chip};
  l.controls = Groups();
  l.controls.push_back(LbBox());
  OldLockForm(l, {" No memory lock features enabled.", " Further programming of the FLASH and EEPROM is disabled.",
                  " Further programming and verifying of the FLASH and EEPROM is disabled."});
  // Four texts for the two CKSEL bits of the ATtiny15, valid while BOD is disabled.
  const Texts clock15 = {"Startup: 18 CK + 64ms", "Startup: 18 CK + 64ms", "Startup: 18 CK + 4ms", "Startup: 18 CK + 8us"};
  // The CKSEL texts include the start-up time, which is why there is no SUT box. The ATtiny12 has
  // 16 items for four bits, the ATtiny15 four items for two bits, and the field width below must
  // follow the same choice.
  l.controls.insert(
      l.controls.end(),
      {Check("CheckBox_FuseSPI", "&SPI Enable", kSpiHint, true, false), kRstdisbl,
       Combo("ComboBox_BOD",
             tiny15 ? Texts{"BOD Disabled", "BOD Enabled, 2.7V", "BOD Enabled, 4.0V"}
                    : Texts{"BOD Disabled", "BOD Enabled, 1.8V", "BOD Enabled, 2.7V"},
             0),
       Combo("ComboBox_CKSEL",
             tiny15 ? clock15
                    : Texts{"Ext Clock, Startup: 6 CK + 3.6ms", "Ext Clock, Startup: 6 CK", "Int RCosc, Startup: 6 CK + 67ms",
                            "Int RCosc, Startup: 6 CK + 4.2ms", "Int RCosc, Startup: 6 CK",
                            "Ext RCosc, Startup: 6 CK + 67ms", "Ext RCosc, Startup: 6 CK + 3.6ms",
                            "Ext RCosc, Startup: 6 CK", "Ext LF XTAL, Startup: 32 CK + 67ms",
                            "Ext LF XTAL, Startup: 1k CK + 67ms", "Ext XTAL, Startup: 16k CK + 67ms",
                            "Ext XTAL, Startup: 16k CK + 4.2ms", "Ext XTAL, Startup: 16k CK",
                            "Resonator, Startup: 1k CK + 67ms", "Resonator, Startup: 1k CK + 4.2ms",
                            "Resonator, Startup: 1k CK"},
             0)});
  for (const TControl& c : StatusLabels()) l.controls.push_back(c);
  // On both chips BOD is in bits 7-6, SPI Enable in bit 5 and RSTDISBL in bit 4. CKSEL fills bits
  // 3-0 on the ATtiny12 but just bits 1-0 on the 15.
  l.fuses = {Bod3Field(6), CheckField("CheckBox_FuseSPI", 5), CheckField("CheckBox_FuseRSTDISBL", 4),
             IndexField("ComboBox_CKSEL", 0, tiny15 ? 2 : 4, tiny15 ? "ComboBox_BOD" : "")};
  // The upper two bytes do not exist on these chips. The ATtiny15 also leaves bits 3 and 2 unused,
  // 0x0C, which its compare mask drops: FF less 0C is F3.
  l.fuseUnusedBits = tiny15 ? 0xFFFF0C : 0xFFFF00;
  l.fuseCompareMask = tiny15 ? 0xF3 : 0xFF;
  l.fuseReadMask = 0xFF;
  if (tiny15) {
    // One CKSEL list per BOD item: the plain texts for disabled, the changed ones for both
    // voltages. With BOD on, just the last text differs, 32us in place of 8us.
    Texts bodOn = clock15;
    bodOn[3] = "Startup: 18 CK + 32us";
    l.bodCkselItems = {clock15, bodOn, bodOn};
  }
  // Lock bits and fuses are read by two instructions of their own, 58 and 50, so verifyLock and
  // readFuse are set here.
  l.lockFuseRead = TLockFuseRead::Separate;
  l.verifyLock = {0x58, 0x00, 0x00};
  l.readFuse = {0x50, 0x00, 0x00};
  // The 3 places the fuse byte in the fourth byte, AC A0 00 xx.
  l.fuseWrites = {TWriteInstr{{0xAC, 0xA0, 0x00, 0x00}, 3, 0xFF, 0}};
  // The erase runs twice around a write of FF into program word 0; the chip then leaves
  // programming mode and must be enabled again before its default fuse byte goes back.
  l.erase = {{TEraseStep::Spi, {0xAC, 0x80, 0x00, 0x00}, 0},
             DelayStep(50),
             {TEraseStep::Spi, {0x40, 0x00, 0x00, 0xFF, 0x48, 0x00, 0x00, 0xFF}, 8},
             {TEraseStep::Spi, {0xAC, 0x80, 0x00, 0x00}, 0},
             DelayStep(50),
             ResyncStep(),
             {TEraseStep::Enable, {}, 0},
             {TEraseStep::RewriteFuses, {}, 16}};
  l.stored = Sorted({"CheckBox_FuseRSTDISBL.Checked", "ComboBox_LB.ItemIndex", "ComboBox_BOD.ItemIndex",
                     "ComboBox_CKSEL.ItemIndex", "Label_LockHint.Caption"});
  return l;
}

}  // namespace

// The flag picks the chip: false gives the ATtiny12, true the ATtiny15.
std::vector<TChipLayout> TinyLayouts() { return {Tiny85(), Tiny2313(), Tiny26(), Tiny13(), Tiny1215(false), Tiny1215(true)}; }

}  // namespace chipburn::layout
