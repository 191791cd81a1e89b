// The older ATmega windows: ATmega323, 163, 162, 161 and 103.
#include "LayoutBuild.h"

namespace chipburn::layout {

namespace {

const char kSpiHint[] = "Enable Serial Program and Data downloading";
// A function, so each use builds its own TControl. The fuse lists refer to the box by the string
// CheckBox_FuseSPI, so a rename has to be made in both places.
TControl Spi() { return Check("CheckBox_FuseSPI", "&SPI Enable", kSpiHint, true, false); }
// These boxes and the text lists below are built during start-up initialisation, so OldMegaLayouts
// must not be called from a static initialiser in another source file, where they may not exist
// yet. Fuse fields and stored entries name a box by its string; the stored entry adds .Checked.
const TControl kOcden = Check("CheckBox_FuseOCDEN", "OCDEN", "Enable OCD");
const TControl kJtagen = Check("CheckBox_FuseJTAGEN", "JTAGEN", "Enable JTAG");
const TControl kEesave = Check("CheckBox_FuseEESAVE", "EESAVE", "EEPROM memory is preserved through the Chip Erase");
const TControl kBootrst = Check("CheckBox_FuseBOOTRST", "BOOTRST", "Select Reset Vector");

// Sixteen texts for the four CKSEL bits of the ATmega323 and 163. The position carries the
// meaning, so the two equal low-frequency crystal lines, positions 8 and 9, must both stay:
// dropping one would move each later text by one.
const Texts kCksel323 = {"Ext. Clock, fast rising power",
                         "Ext. Clock, BOD enabled",
                         "Int. RC Oscillator, slowly rising power",
                         "Int. RC Oscillator, fast rising power",
                         "Int. RC Oscillator, BOD enabled",
                         "Ext. RC Oscillator, slowly rising power",
                         "Ext. RC Oscillator, fast rising power",
                         "Ext. RC Oscillator, BOD enabled",
                         "Ext. Low-frequency Crystal",
                         "Ext. Low-frequency Crystal",
                         "Crystal Oscillator, slowly rising power",
                         "Crystal Oscillator, fast rising power",
                         "Crystal Oscillator, BOD enabled",
                         "Ceramic Resonator/Ext. Clock, slowly rising power",
                         "Ceramic Resonator, fast rising power",
                         "Ceramic Resonator, BOD enabled"};

// Adjacent literals join, so these five literals make three texts, one per LB mode from open to
// fully locked. A comma added or lost inside a text would shift the hints against the modes.
const Texts kLbHints323 = {
    " No memory lock features enabled for Parallel and Serial Programming.",
    " Further programming of the Flash and EEPROM is disabled in Parallel and Serial Programming mode. The Fuse bits "
    "are locked in both Serial and Parallel Programming mode.",
    " Further programming and verification of the Flash and EEPROM is disabled in Parallel and Serial Programming "
    "mode. The Fuse bits are locked in both Serial and Parallel Programming mode."};
// The four texts follow the lock modes: no limit, SPM barred, SPM and LPM barred, LPM barred. The
// third combines the second and the fourth, so the order is not one of rising strictness.
const Texts kBlb0Hints323 = {
    " No restrictions for SPM, LPM accessing the Application section.",
    " SPM is not allowed to write to the Application section.",
    " SPM is not allowed to write to the Application section, and LPM executing from the Boot Loader section is not "
    "allowed to read from the Application section.",
    " LPM executing from the Boot Loader section is not allowed to read from the Application section."};
// Same mode order as the BLB0 texts, with the roles of the two sections swapped. The remark about
// interrupts belongs to the two modes that bar LPM, the third and the fourth.
const Texts kBlb1Hints323 = {
    " No restrictions for SPM, LPM accessing the Boot Loader section.",
    " SPM is not allowed to write to the Boot Loader section.",
    " SPM is not allowed to write to the Boot Loader section, and LPM executing from the Application section is not "
    "allowed to read from the Boot Loader section. If code executed from the Boot Section, the interrupts are disabled "
    "when BLB12 is programmed.",
    " LPM executing from the Application section is not allowed to read from the Boot Loader section. If code executed "
    "from the Boot Section, the interrupts are disabled when BLB12 is programmed."};

// Must run before a layout adds its own boxes, because it assigns l.controls afresh and would drop
// what is already there. It then adds the LB box and the BLB boxes, and sets the three lock fields
// in the same order: LB, BLB0 from bit 2 and BLB1 from bit 4.
void BootLockGroup(TChipLayout& l, const Texts& lb, const Texts& blb0, const Texts& blb1) {
  l.controls = Groups();
  l.controls.push_back(LbBox());
  for (const TControl& c : BlbBoxes()) l.controls.push_back(c);
  l.lock = {LbField(lb), BlbField("ComboBox_BLB0", 2, blb0), BlbField("ComboBox_BLB1", 4, blb1)};
}

// Call this last: it puts the status labels behind whatever controls the layout has added by then.
// The stored names pass through Sorted, so callers can join their lists in any order.
void End(TChipLayout& l, Texts stored) {
  for (const TControl& c : StatusLabels()) l.controls.push_back(c);
  l.stored = Sorted(std::move(stored));
}

// The part of the stored list shared by the four chips with boot lock boxes. An entry is a control
// name plus the property to keep. SPI Enable has no entry here or in the lists added to this one,
// so its state is not stored.
const Texts kStoredBoot = {"ComboBox_BLB0.ItemIndex", "ComboBox_BLB1.ItemIndex", "ComboBox_LB.ItemIndex",
                           "Label_LockHint.Caption", "CheckBox_FuseBOOTRST.Checked"};
// Takes the first list by value and appends to that copy, so kStoredBoot stays as it is for the
// next layout. Duplicates are not removed.
Texts Plus(Texts a, const Texts& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The ATmega323 and 163: two fuse bytes, boot lock boxes, no clock handler.
TChipLayout Old16(const char* chip, std::vector<TControl> boxes, int bootWords) {
  TChipLayout l;
  l.chip = chip;
  l.chips = {l.chip};
  // Comes first because it resets l.controls; the fuse boxes are added after the lock boxes.
  BootLockGroup(l, kLbHints323, kBlb0Hints323, kBlb1Hints323);
  // The caller's check boxes keep their place in front and the three combo boxes follow.
  // bootWords, 2048 for the ATmega323 and 1024 for the 163, goes to BootItems for the boot size
  // texts. The fuse fields, masks and status labels are left to the caller.
  boxes.insert(boxes.end(), {Combo("ComboBox_BOD", {"BOD Disabled", "BOD Enabled, 2.7V", "BOD Enabled, 4.0V"}, 0),
                             Combo("ComboBox_BOOTSZ", BootItems(bootWords), 0), Combo("ComboBox_CKSEL", kCksel323, 0)});
  l.controls.insert(l.controls.end(), boxes.begin(), boxes.end());
  CommonInstructions(l, 2);
  return l;
}

// Two fuse bytes are held as one 16-bit value, high byte in bits 15-8. The check boxes and BOOTSZ
// stand in the high byte, BOD in bits 7-6 and CKSEL in bits 3-0.
TChipLayout M323() {
  TChipLayout l = Old16("ATmega323", {kOcden, kJtagen, Spi(), kEesave, kBootrst}, 2048);
  l.fuses = {CheckField("CheckBox_FuseOCDEN", 15), CheckField("CheckBox_FuseJTAGEN", 14),
             CheckField("CheckBox_FuseSPI", 13),   CheckField("CheckBox_FuseEESAVE", 11),
             IndexField("ComboBox_BOOTSZ", 9, 2),  CheckField("CheckBox_FuseBOOTRST", 8),
             Bod3Field(6),                         IndexField("ComboBox_CKSEL", 0, 4)};
  // Bits 12, 5 and 4 belong to no field: 0x1000 + 0x30 = 0x1030. A new field on one of these bits
  // has to be taken out of this mask.
  l.fuseUnusedBits = 0x1030;
  // The compare leaves out the three unused bits and also SPI Enable in bit 13: 0xFFFF less 0x3030
  // is 0xCFCF. A chip that differs just in those bits still matches.
  l.fuseCompareMask = 0xCFCF;
  End(l, Plus(kStoredBoot, {"CheckBox_FuseEESAVE.Checked", "CheckBox_FuseJTAGEN.Checked", "CheckBox_FuseOCDEN.Checked",
                            "ComboBox_BOD.ItemIndex", "ComboBox_BOOTSZ.ItemIndex", "ComboBox_CKSEL.ItemIndex"}));
  return l;
}

// Shares the ATmega323 texts and combo boxes through Old16, but has no OCDEN, JTAGEN or EESAVE
// box, and its fields fill just bits 10-8 of the high byte.
TChipLayout M163() {
  TChipLayout l = Old16("ATmega163", {Spi(), kBootrst}, 1024);
  // Bits 15-11 are 1 and bit 4 is 0 in what the window writes; SPI Enable stands in bit 5
  // of the low byte, which the serial interface cannot change, and the compare skips both.
  l.fuses = {IndexField("ComboBox_BOOTSZ", 9, 2), CheckField("CheckBox_FuseBOOTRST", 8), Bod3Field(6),
             CheckField("CheckBox_FuseSPI", 5), IndexField("ComboBox_CKSEL", 0, 4)};
  // Bit 4 has no field and is also absent from this mask, which is how it comes to be written as
  // 0. Adding it here, as the ATmega323 does with its unused bits, would turn it into a 1.
  l.fuseUnusedBits = 0xF800;
  // Bits 10-0 are 0x07FF; taking out bits 5 and 4, 0x30, leaves 0x07CF.
  l.fuseCompareMask = 0x07CF;
  End(l, Plus(kStoredBoot, {"ComboBox_BOD.ItemIndex", "ComboBox_BOOTSZ.ItemIndex", "ComboBox_CKSEL.ItemIndex"}));
  return l;
}

// Three fuse bytes form one 24-bit value: the extended byte in bits 23-16, then high and low.
// Unlike the ATmega323 and 163, the start-up time has its own box, SUT, whose texts depend on
// CKSEL.
TChipLayout M162() {
  TChipLayout l;
  l.chip = "ATmega162";
  l.chips = {l.chip};
  // The LB texts are this chip's own, while the BLB texts are the shared kBlb0Hints and
  // kBlb1Hints, not the 323 lists above.
  BootLockGroup(l,
                {" No memory lock features enabled.",
                 " Further programming of the Flash and EEPROM is disabled in Parallel and SPI/JTAG Serial Programming "
                 "mode. The Fuse bits are locked in both Serial and Parallel Programming mode.",
                 " Further programming and verification of the Flash and EEPROM is disabled in Parallel and SPI/JTAG "
                 "Serial Programming mode. Also the Boot Lock bits and the Fuse bits are locked in both Serial and "
                 "Parallel Programming mode."},
                kBlb0Hints, kBlb1Hints);
  // The SUT box starts with four dashes because its texts come from the clock rows below. The
  // dashes still matter as a count: two SUT bits need four items.
  l.controls.insert(
      l.controls.end(),
      {kOcden, kJtagen, Spi(), Check("CheckBox_FuseWDTON", "WDTON", "Watchdog Timer always on"), kEesave, kBootrst,
       Check("CheckBox_FuseM161C", "M161C", "ATmega161 compatibility mode"),
       Check("CheckBox_FuseCKDIV8", "CKDIV8", "Divide Clock by 8", true), Check("CheckBox_FuseCKOUT", "CKOUT", "Clock output"),
       Combo("ComboBox_BOD",
             {"BOD Disabled", "BOD Enabled, 1.8V", "BOD Enabled, 2.3V", "BOD Enabled, 2.7v", "BOD Enabled, 4.3v"}, 0),
       Combo("ComboBox_BOOTSZ", BootItems(1024), 0), Combo("ComboBox_SUT", {"-", "-", "-", "-"}, 0),
       Combo("ComboBox_CKSEL",
             {"External Clock", "Reserved", "Cal. Internal RC Oscillator", "Reserved", "Ext. Lo-Freq. XTAL, No Int.Cap",
              "Ext. Lo-Freq. XTAL, No Int.Cap", "Ext. Lo-Freq. XTAL, Int.Cap", "Ext. Lo-Freq. XTAL, Int.Cap",
              "Ext. XTAL 0.4-0.9MHz, Fast startup", "Ext. XTAL 0.4-0.9MHz, Slow startup",
              "Ext. XTAL 0.9-3.0MHz, Fast startup", "Ext. XTAL 0.9-3.0MHz, Slow startup",
              "Ext. XTAL 3.0-8.0MHz, Fast startup", "Ext. XTAL 3.0-8.0MHz, Slow startup",
              "Ext. XTAL >8.0MHz, Fast startup", "Ext. XTAL >8.0MHz, Slow startup"},
             0)});
  // BOD needs a map because its items do not follow the bit values: items 0 to 4 write 7, 6, 3, 5
  // and 4 into bits 19-17. The second table leads back, as mask, value and item: a read 3 gives
  // item 2, 2.3V. The closing row with mask 0 fits any value and gives BOD Disabled, so it has to
  // stay last.
  l.fuses = {CheckField("CheckBox_FuseM161C", 20),
             MapField("ComboBox_BOD", 17, 3, {7, 6, 3, 5, 4}, {{7, 6, 1}, {7, 3, 2}, {7, 5, 3}, {7, 4, 4}, {0, 0, 0}}),
             CheckField("CheckBox_FuseOCDEN", 15),
             CheckField("CheckBox_FuseJTAGEN", 14),
             CheckField("CheckBox_FuseSPI", 13),
             CheckField("CheckBox_FuseWDTON", 12),
             CheckField("CheckBox_FuseEESAVE", 11),
             IndexField("ComboBox_BOOTSZ", 9, 2),
             CheckField("CheckBox_FuseBOOTRST", 8),
             CheckField("CheckBox_FuseCKDIV8", 7),
             CheckField("CheckBox_FuseCKOUT", 6),
             IndexField("ComboBox_SUT", 4, 2),
             IndexField("ComboBox_CKSEL", 0, 4, "ComboBox_CKSEL")};
  // Bits 23-21 and bit 16 have no field: 0xE00000 + 0x010000.
  l.fuseUnusedBits = 0xE10000;
  // The exact complement of the unused bits in 24 bits, so here SPI Enable in bit 13 does take
  // part in the compare.
  l.fuseCompareMask = 0x1EFFFF;
  const Texts ck = {"Startup: 6 CK", "Startup: 6 CK + 4.1ms", "Startup: 6 CK + 65ms", "- reserved -"};
  const Texts q = {"?", "?", "?", "?"};
  // Builds the four SUT texts for a low-frequency crystal. With 1k CK, item 1 reads Startup: 4.1ms
  // + 1k CK.
  auto stems = [](const std::string& s) {
    return Texts{"Startup: " + s, "Startup: 4.1ms + " + s, "Startup: 65ms + " + s, "- reserved -"};
  };
  // A row holds the first and last CKSEL index, a parity and the SUT texts; parity 0 takes the
  // even indexes, 1 the odd ones and -1 both. CKSEL 6 falls in 4-6 even and gets the 1k CK texts;
  // CKSEL 9 falls in 8-15 odd and starts at 1k CK + 65ms. Together the rows cover 0 to 15 once
  // each, with question marks for the reserved 1 and 3.
  l.clockRows = {{0, 0, -1, ck},
                 {2, 2, -1, ck},
                 {1, 1, -1, q},
                 {3, 3, -1, q},
                 {4, 6, 0, stems("1k CK")},
                 {5, 7, 1, stems("32k CK")},
                 {8, 15, 1, {"Startup: 1k CK + 65ms", "Startup: 16k CK", "Startup: 16k CK + 4.1ms", "Startup: 16k CK + 65ms"}},
                 {8, 15, 0, {"Startup: 258 CK + 4.1ms", "Startup: 258 CK + 65ms", "Startup: 1k CK", "Startup: 1k CK + 4.1ms"}}};
  CommonInstructions(l, 3);
  End(l, Plus(kStoredBoot, {"CheckBox_FuseEESAVE.Checked", "CheckBox_FuseJTAGEN.Checked", "CheckBox_FuseOCDEN.Checked",
                            "ComboBox_BOD.ItemIndex", "ComboBox_BOOTSZ.ItemIndex", "ComboBox_CKSEL.ItemIndex",
                            "CheckBox_FuseCKDIV8.Checked", "CheckBox_FuseCKOUT.Checked", "CheckBox_FuseM161C.Checked",
                            "CheckBox_FuseWDTON.Checked", "ComboBox_SUT.ItemIndex"}));
  return l;
}

// A single fuse byte with one SUT bit and three CKSEL bits. The instructions are set here one by
// one, since this layout does not go through CommonInstructions.
TChipLayout M161() {
  TChipLayout l;
  l.chip = "ATmega161";
  l.chips = {l.chip};
  BootLockGroup(
      l,
      {" No memory lock features enabled.",
       " Further programming of the Flash and EEPROM is disabled in parallel and Serial Programming modes. The Fuse "
       "bits are locked in both Serial and Parallel Programming modes.",
       " Further programming and verification of the Flash and EEPROM is disabled in parallel and Serial Programming "
       "modes. The Fuse bits are locked in both Serial and Parallel Programming modes."},
      {" No restrictions for SPM, LPM accessing the Application Code section.",
       " SPM is not allowed to write to the Application Code section.",
       " SPM is not allowed to write to the Application Code section and LPM executing from Boot Loader section is not "
       "allowed to read from the Application Code section.",
       " LPM executing from the Boot Loader section is not allowed to read from the Application Code section."},
      {" No restrictions for SPM, LPM accessing the Boot Loader section.",
       " SPM is not allowed to write the Boot Loader section.",
       " SPM is not allowed to write to the Boot Loader section and LPM executing from the Application Code section is "
       "not allowed to read from the Boot Loader section.",
       " LPM executing from the Application Code section is not allowed to read from the Boot Loader section."});
  l.controls.insert(l.controls.end(),
                    {Spi(), kBootrst, Combo("ComboBox_SUT", {"-", "-"}, 0),
                     Combo("ComboBox_CKSEL",
                           {"External Clock, Fast Rising Power", "External Clock", "X-TAL Osc, Slowly Rising Power",
                            "X-TAL Osc, Fast Rising Power", "X-TAL Osc", "Ceramic Res, Slowly Rising Power",
                            "Ceramic Res, Fast Rising Power", "Ceramic Res."},
                           0)});
  l.fuses = {CheckField("CheckBox_FuseBOOTRST", 6), CheckField("CheckBox_FuseSPI", 5), IndexField("ComboBox_SUT", 4, 1),
             IndexField("ComboBox_CKSEL", 0, 3, "ComboBox_CKSEL")};
  // Bits 7 and 3 have no field. The compare mask below still covers the whole byte, so these two
  // bits and SPI Enable count in the compare.
  l.fuseUnusedBits = 0x88;
  l.fuseCompareMask = 0xFF;
  // One clock count per CKSEL index, so the order must match the eight items of the CKSEL box: two
  // external clocks, three crystals, three resonators.
  const char* pre[] = {"6 CK", "6 CK", "6 CK", "16k CK", "16k CK", "1k CK", "1k CK", "1k CK"};
  // t0 holds the delays for SUT item 0 and t1 those for item 1, both indexed by k % 3.
  const char* t0[] = {"5.8ms", "10us", "92ms"};
  const char* t1[] = {"4.2ms", "30us", "67ms"};
  // The cycle of three fits the item order: 0, 3 and 6 are fast rising power, 2 and 5 slowly
  // rising. For k = 5 the remainder is 2, which gives 1k CK + 92ms and 1k CK + 67ms.
  for (int k = 0; k < 8; ++k) {
    // The start-up delays cycle through 5.8/4.2 ms, 10/30 us and 92/67 ms.
    const int d = k % 3;
    // The std::string in front is needed: two plain char pointers cannot be added with +.
    l.clockRows.push_back({k, k, -1,
                           {std::string("Startup: ") + pre[k] + " + " + t0[d], std::string("Startup: ") + pre[k] + " + " + t1[d]}});
  }
  // Two three-byte instruction heads, 58 for the lock bits and 50 for the fuses; the chip answers
  // in the fourth byte of each.
  l.readLockFuse = {0x58, 0x00, 0x00, 0x50, 0x00, 0x00};
  l.verifyLock = {0x58, 0x00, 0x00};
  l.verifyFuses = {0x50, 0x00, 0x00};
  l.writeFuse = {{0xAC, 0xA0, 0x00}};
  l.writeLock = {0xAC, 0xE0, 0x00};
  End(l, Plus(kStoredBoot, {"ComboBox_CKSEL.ItemIndex", "ComboBox_SUT.ItemIndex"}));
  return l;
}

// No boot lock boxes here, so the lock group is set up by hand and OldLockForm takes the place of
// BootLockGroup.
TChipLayout M103() {
  TChipLayout l;
  l.chip = "ATmega103";
  l.chips = {l.chip};
  l.controls = Groups();
  l.controls.push_back(LbBox());
  OldLockForm(l, {" No memory lock features enabled.", " Further programming of the FLASH and EEPROM is disabled.",
                  " Further programming and verifying of the FLASH and EEPROM is disabled."});
  l.controls.insert(l.controls.end(),
                    {Spi(), kEesave,
                     Combo("ComboBox_SUT", {"Startup: 5CK", "Startup: 0.5ms", "Startup: 4.0 ms", "Startup: 16.0 ms"}, 0)});
  // The fuse write carries EESAVE and SUT only: 1011 1 in bits 7-4 and 2, the byte as the
  // second byte of AC xx 00 00. A read shows SPI Enable from bit 5.
  TFuseField spi = CheckField("CheckBox_FuseSPI", 5);
  // The field stays in the list so that a read can show it, but the bit sent in its place comes
  // from fuseUnusedBits.
  spi.written = false;
  l.fuses = {spi, CheckField("CheckBox_FuseEESAVE", 3), IndexField("ComboBox_SUT", 0, 2)};
  // The low byte B4 sets bits 7, 5, 4 and 2 and leaves bit 6 at 0. With EESAVE and both SUT bits
  // at 1 the byte is B4 + 08 + 03 = BF, sent as AC BF 00 00.
  l.fuseUnusedBits = 0xFFFFB4;
  // Bits 3, 1 and 0, the ones the window can write.
  l.fuseCompareMask = 0x0B;
  l.readLockFuse = {0x58, 0x00, 0x00, 0x50, 0x00, 0x00};
  l.verifyLock = {0x58, 0x00, 0x00};
  l.verifyFuses = {0x50, 0x00, 0x00};
  l.fuseWrites = {TWriteInstr{{0xAC, 0x00, 0x00, 0x00}, 1, 0xFF, 0}};
  // After the erase the chip leaves programming mode: resync, a new Programming Enable
  // (whose failure fails the erase), then the default fuse byte.
  l.erase = {{TEraseStep::Spi, {0xAC, 0x80, 0x00, 0x00}, 100},
             DelayStep(50),
             ResyncStep(),
             {TEraseStep::Enable, {}, 0},
             {TEraseStep::RewriteFuses, {}, 50}};
  End(l, {"CheckBox_FuseEESAVE.Checked", "ComboBox_LB.ItemIndex", "ComboBox_SUT.ItemIndex", "Label_LockHint.Caption"});
  return l;
}

}  // namespace

// Builds the five layouts anew on each call, so a caller may change its copy without touching a
// later result.
std::vector<TChipLayout> OldMegaLayouts() { return {M323(), M163(), M162(), M161(), M103()}; }

}  // namespace chipburn::layout
