// The ATmega windows with CKDIV8 and CKOUT and three fuse bytes: the ATmega165/169/325/
// 329/645/649 family, the ATmega640 to 2561, and the ATmega48, 88 and 168.
#include "LayoutBuild.h"

namespace chipburn::layout {

namespace {

// Builds layouts for ATmega chips with three fuse bytes in three groups, through Make165, Make640
// and Make48. Each of these calls Common first, which starts the control list and sets the lock
// fields and instructions, then adds its check boxes, calls Finish for the combo boxes and status
// labels, and at last lists the fuse bits, masks and stored names. Common assigns the control
// list, so anything added before it would be lost. The text tables and controls are globals built
// at program start-up, so LargeMegaLayouts must not run from another source file's global
// initializer.
const Texts kLbHints = {
    " No memory lock features enabled.",
    " Further programming of the Flash and EEPROM is disabled in Parallel and Serial Programming mode. The Fuse bits "
    "are locked in both Serial and Parallel Programming mode.",
    " Further programming and verification of the Flash and EEPROM is disabled in Parallel and Serial Programming "
    "mode. The Boot Lock bits and Fuse bits are locked in both Serial and Parallel Programming mode."};
// Hints for the ATmega640 to 2561, which name ELPM beside LPM; the other groups take the shared
// tables. The order is that of the box items, Mode 1 to Mode 4.
const Texts kBlb0HintsE = {
    " No restrictions for SPM or (E)LPM accessing the Application section.",
    " SPM is not allowed to write to the Application section.",
    " SPM is not allowed to write to the Application section, and (E)LPM executing from the Boot Loader section is "
    "not allowed to read from the Application section. If Interrupt Vectors are placed in the Boot Loader section, "
    "interrupts are disabled while executing from the Application section.",
    " (E)LPM executing from the Boot Loader section is not allowed to read from the Application section. If Interrupt "
    "Vectors are placed in the Boot Loader section, interrupts are disabled while executing from the Application "
    "section."};
const Texts kBlb1HintsE = {
    " No restrictions for SPM or (E)LPM accessing the Boot Loader section.",
    " SPM is not allowed to write to the Boot Loader section.",
    " SPM is not allowed to write to the Boot Loader section, and (E)LPM executing from the Application section is not "
    "allowed to read from the Boot Loader section. If Interrupt Vectors are placed in the Application section, "
    "interrupts are disabled while executing from the Boot Loader section.",
    " (E)LPM executing from the Application section is not allowed to read from the Boot Loader section. If Interrupt "
    "Vectors are placed in the Application section, interrupts are disabled while executing from the Boot Loader "
    "section."};

// Start-up texts for SUT 0 to 3, used for the external clock and the calibrated internal
// oscillator, CKSEL 0 and 2.
const Texts kStartupCk = {"Startup: 6 CK", "Startup: 6 CK + 4.1ms", "Startup: 6 CK + 65ms", "- reserved -"};
// Stands in for CKSEL values marked Reserved. It still has four entries, so all four SUT values
// keep an item.
const Texts kUnknown = {"?", "?", "?", "?"};
// Puts the delay in front of the given clock count. With "1k CK" the second item becomes "Startup:
// 4.1ms + 1k CK".
Texts Stems(const std::string& suffix) {
  return {"Startup: " + suffix, "Startup: 4.1ms + " + suffix, "Startup: 65ms + " + suffix, "- reserved -"};
}
// The lowest CKSEL bit acts as a third start-up bit for crystals. Even values use this list and
// odd ones the next, which together give eight choices.
const Texts kEven = {"Startup: 258 CK + 4.1ms", "Startup: 258 CK + 65ms", "Startup: 1k CK", "Startup: 1k CK + 4.1ms"};
const Texts kOdd = {"Startup: 1k CK + 65ms", "Startup: 16k CK", "Startup: 16k CK + 4.1ms", "Startup: 16k CK + 65ms"};

// Parity comes last so that rows without an even and odd split can omit it. The remaining members
// of the row keep their defaults.
TClockRow Row(int first, int last, Texts items, int parity = -1) { return {first, last, parity, std::move(items)}; }

// The start-up rows of the ATmega165 family.
std::vector<TClockRow> Rows165() {
  // The ranges don't overlap except for the even and odd pair, so listing 2 before 1 does no harm.
  // Together they cover 0 to 15: CKSEL 9 with SUT 1 is odd and reads "Startup: 16k CK".
  return {Row(0, 0, kStartupCk), Row(2, 2, kStartupCk), Row(1, 1, kUnknown), Row(3, 5, kUnknown),
          Row(6, 6, Stems("1k CK")), Row(7, 7, Stems("32k CK")), Row(8, 15, kEven, 0), Row(8, 15, kOdd, 1)};
}
// ... of the ATmega640 to 2561 and the ATmega48, 88, 168.
std::vector<TClockRow> Rows640() {
  // Here the crystal rows begin at 6, not 8, since the low-frequency crystal sits at 4 and 5 and
  // the 128kHz oscillator at 3.
  return {Row(0, 0, kStartupCk),
          Row(1, 1, kUnknown),
          Row(2, 2, kStartupCk),
          Row(3, 3, {"Startup: 6 CK", "Startup: 6 CK + 4ms", "Startup: 6 CK + 64ms", "- reserved -"}),
          Row(4, 4, Stems("1k CK")),
          Row(5, 5, Stems("32k CK")),
          Row(6, 15, kEven, 0),
          Row(6, 15, kOdd, 1)};
}

// The position is the CKSEL value, so the Reserved entries must stay in place: without them the
// later items would be written with the wrong number.
const Texts kCksel649 = {"External Clock", "Reserved", "Cal. Internal RC Oscillator", "Reserved", "Reserved", "Reserved",
                         "Lo-Freq. XTAL, Fast startup", "Lo-Freq. XTAL, Slow startup", "XTAL 0.4-0.9MHz, Fast startup",
                         "XTAL 0.4-0.9MHz, Slow startup", "XTAL 0.9-3.0MHz, Fast startup",
                         "XTAL 0.9-3.0MHz, Slow startup", "XTAL 3.0-8.0MHz, Fast startup",
                         "XTAL 3.0-8.0MHz, Slow startup", "XTAL 8.0MHz-16.0MHz, Fast startup",
                         "XTAL 8.0MHz-16.0MHz, Slow startup"};
// Items 6 and 7 have the same text but are different fuse values. The start-up row tells them
// apart, 1k CK for 6 and 32k CK for 7.
const Texts kCksel645 = {"External Clock", "Reserved", "Cal. Internal RC Oscillator", "Reserved", "Reserved", "Reserved",
                         "Ext. Lo-Freq. XTAL, Int.Cap", "Ext. Lo-Freq. XTAL, Int.Cap",
                         "Ext. XTAL 0.4-0.9MHz, Fast startup", "Ext. XTAL 0.4-0.9MHz, Slow startup",
                         "Ext. XTAL 0.9-3.0MHz, Fast startup", "Ext. XTAL 0.9-3.0MHz, Slow startup",
                         "Ext. XTAL 3.0-8.0MHz, Fast startup", "Ext. XTAL 3.0-8.0MHz, Slow startup",
                         "Ext. XTAL >8.0MHz, Fast startup", "Ext. XTAL >8.0MHz, Slow startup"};
// Goes with Rows640, whose ranges follow these positions. Make48 uses it as well.
const Texts kCksel640 = {"External Clock", "Reserved", "Cal. Internal RC Oscillator", "Internal 128kHz Oscillator",
                         "Lo-Freq. XTAL, Fast startup", "Lo-Freq. XTAL, Slow startup", "Full-swing XTAL, Fast startup",
                         "Full-swing XTAL, Slow startup", "XTAL 0.4-0.9MHz, Fast startup",
                         "XTAL 0.4-0.9MHz, Slow startup", "XTAL 0.9-3.0MHz, Fast startup",
                         "XTAL 0.9-3.0MHz, Slow startup", "XTAL 3.0-8.0MHz, Fast startup",
                         "XTAL 3.0-8.0MHz, Slow startup", "XTAL 8.0MHz-16.0MHz, Fast startup",
                         "XTAL 8.0MHz-16.0MHz, Slow startup"};

// Eight items for a three-bit field that counts down: item 0 is 7 and item 3, the highest level,
// is 4. The Reserved items stand for 3 to 0, so those values still select an item when read.
Texts Bod8(const std::string& top) {
  return {"BOD Disabled", "BOD Enabled, 1.8V", "BOD Enabled, 2.7V", top, "Reserved", "Reserved", "Reserved", "Reserved"};
}

// Shorthand that leaves out the enabled flag, so boxes made with it can be changed by the user.
TControl Ck(const char* name, const char* caption, const char* hint, bool checked = false) {
  return Check(name, caption, hint, checked);
}

const TControl kOcden = Check("CheckBox_FuseOCDEN", "OCDEN", "Enable OCD");
const TControl kJtagen = Check("CheckBox_FuseJTAGEN", "JTAGEN", "Enable JTAG");
const TControl kWdton = Check("CheckBox_FuseWDTON", "WDTON", "Watchdog Timer always on");
const TControl kEesave = Check("CheckBox_FuseEESAVE", "EESAVE", "EEPROM memory is preserved through the Chip Erase");
const TControl kBootrst = Check("CheckBox_FuseBOOTRST", "BOOTRST", "Select Reset Vector");
// The one box among these shared controls that starts checked.
const TControl kCkdiv8 = Check("CheckBox_FuseCKDIV8", "CKDIV8", "Divide Clock by 8", true);
const TControl kCkout = Check("CheckBox_FuseCKOUT", "CKOUT", "Clock output");
const char kSpiHint[] = "Enable Serial Program and Data downloading";

// The lock group with boot lock boxes, and the fuse group's combo boxes.
void Common(TChipLayout& l, bool boot, const Texts& blb0, const Texts& blb1) {
  // Replaces the control list instead of adding to it, which is why this step must precede the
  // others.
  l.controls = Groups();
  l.controls.push_back(LbBox());
  if (boot) {
    for (const TControl& c : BlbBoxes()) l.controls.push_back(c);
    l.lock = {LbField(kLbHints), BlbField("ComboBox_BLB0", 2, blb0), BlbField("ComboBox_BLB1", 4, blb1)};
  } else {
    l.lock = {LbField(kLbHints)};
    // Without the boot lock boxes just bits 0 and 1 have a control. 0xFC marks the other six.
    l.lockUnusedBits = 0xFC;
    // Has all bits set except the two of the LB box. Once this is ORed into both sides of a
    // comparison, just those two can still differ.
    l.lockCompareOr = 0xFFFC;
  }
  CommonInstructions(l, 3);
}

// Goes after the check boxes, because it closes the window with the status labels. Zero boot words
// means the chip has no boot size box. CKSEL starts at item 2, the calibrated internal oscillator
// in all three tables, and SUT at 2, which there means "Startup: 6 CK + 65ms".
void Finish(TChipLayout& l, const Texts& bod, int bootWords, const Texts& cksel) {
  l.controls.push_back(Combo("ComboBox_BOD", bod, 0));
  l.controls.push_back(Combo("ComboBox_SUT", {"-", "-", "-", "-"}, 2));
  if (bootWords) l.controls.push_back(Combo("ComboBox_BOOTSZ", BootItems(bootWords), 0));
  l.controls.push_back(Combo("ComboBox_CKSEL", cksel, 2));
  for (const TControl& c : StatusLabels()) l.controls.push_back(c);
}

// The differences within the ATmega165 family.
struct M165 {
  // Must hold at least one name: the first becomes the name of the layout, and the whole list
  // names the chips that share it.
  std::vector<std::string> chips;
  int bootWords;
  bool group649;  // else the ATmega645 group, ATmega169 or ATmega165
  // Sets the width of the brown-out field too, two bits for 4 items and three for 8, and with it
  // the masks.
  int bodItems;   // 4 or 8
  bool rstdisbl;
};

// The brown-out width and the presence of RSTDISBL change the third fuse byte, so the boxes,
// fields, masks and stored names all have to follow the same two settings.
TChipLayout Make165(const M165& k) {
  TChipLayout l;
  l.chip = k.chips[0];
  l.chips = k.chips;
  Common(l, true, kBlb0Hints, kBlb1Hints);
  l.controls.insert(l.controls.end(), {kOcden, kJtagen, Check("CheckBox_FuseSPI", "&SPI Enable", kSpiHint, true, false),
                                       kWdton, kEesave, kBootrst});
  if (k.rstdisbl) l.controls.push_back(Ck("CheckBox_FuseRSTDISBL", "RSTDISBL", "External Reset Disable"));
  l.controls.insert(l.controls.end(), {kCkdiv8, kCkout});
  const Texts bod4 = {"BOD Disabled", "BOD Enabled, 1.8V", "BOD Enabled, 2.7V",
                      k.group649 ? "BOD Enabled, 4.3v" : "BOD Enabled, 4.3V"};
  Finish(l, k.bodItems == 4 ? bod4 : Bod8("BOD Enabled, 4.5V"), k.bootWords, k.group649 ? kCksel649 : kCksel645);
  // The field starts at bit 17 in both forms. Item 1 writes 2 in the two-bit form, 0x40000 in
  // place, and 6 in the three-bit form, 0xC0000.
  l.fuses = {k.bodItems == 4 ? MinusField("ComboBox_BOD", 17, 2) : MinusField("ComboBox_BOD", 17, 3)};
  if (k.rstdisbl) l.fuses.push_back(CheckField("CheckBox_FuseRSTDISBL", 16));
  const std::vector<TFuseField> rest = {
      CheckField("CheckBox_FuseOCDEN", 15),   CheckField("CheckBox_FuseJTAGEN", 14),
      CheckField("CheckBox_FuseSPI", 13),     CheckField("CheckBox_FuseWDTON", 12),
      CheckField("CheckBox_FuseEESAVE", 11),  IndexField("ComboBox_BOOTSZ", 9, 2),
      CheckField("CheckBox_FuseBOOTRST", 8),  CheckField("CheckBox_FuseCKDIV8", 7),
      CheckField("CheckBox_FuseCKOUT", 6),    IndexField("ComboBox_SUT", 4, 2),
      IndexField("ComboBox_CKSEL", 0, 4, "ComboBox_CKSEL")};
  l.fuses.insert(l.fuses.end(), rest.begin(), rest.end());
  // Bits 23 to 20 are unused throughout. Bit 19 joins them when the brown-out field has two bits,
  // and bit 16 when there is no RSTDISBL, so the ATmega165 gets 0xF10000.
  l.fuseUnusedBits = 0xF00000 | (k.bodItems == 4 ? 0x080000 : 0) | (k.rstdisbl ? 0 : 0x010000);
  // The 24-bit complement of the unused bits. The four-item case includes bit 16 without testing
  // for RSTDISBL, which holds because the four groups with 4 items all have that fuse; a new group
  // without it would need its own mask.
  l.fuseCompareMask = k.bodItems == 4 ? 0x7FFFF : k.rstdisbl ? 0xFFFFF : 0xEFFFF;
  l.clockRows = Rows165();
  Texts stored = {"CheckBox_FuseBOOTRST.Checked", "CheckBox_FuseCKDIV8.Checked", "CheckBox_FuseCKOUT.Checked",
                  "CheckBox_FuseEESAVE.Checked",  "CheckBox_FuseJTAGEN.Checked", "CheckBox_FuseOCDEN.Checked",
                  "CheckBox_FuseWDTON.Checked",   "ComboBox_BLB0.ItemIndex",     "ComboBox_BLB1.ItemIndex",
                  "ComboBox_BOD.ItemIndex",       "ComboBox_BOOTSZ.ItemIndex",   "ComboBox_CKSEL.ItemIndex",
                  "ComboBox_LB.ItemIndex",        "ComboBox_SUT.ItemIndex",      "Label_LockHint.Caption"};
  if (k.rstdisbl) stored.push_back("CheckBox_FuseRSTDISBL.Checked");
  l.stored = Sorted(stored);
  return l;
}

// No RSTDISBL here, so the brown-out field starts one bit lower than in Make165, at bit 16.
TChipLayout Make640(const std::vector<std::string>& chips, const std::string& bodTop, const std::string& verifyText) {
  TChipLayout l;
  l.chip = chips[0];
  l.chips = chips;
  Common(l, true, kBlb0HintsE, kBlb1HintsE);
  l.controls.insert(l.controls.end(), {kOcden, kJtagen, Check("CheckBox_FuseSPI", "&SPI Enable", kSpiHint, true, false),
                                       kWdton, kEesave, kBootrst, kCkdiv8, kCkout});
  Finish(l, Bod8(bodTop), 4096, kCksel640);
  // Runs from bit 18 to bit 0 without a gap. The unused and compare masks split the 24 bits at the
  // same point, so they must change along with this list.
  l.fuses = {MinusField("ComboBox_BOD", 16, 3),   CheckField("CheckBox_FuseOCDEN", 15),
             CheckField("CheckBox_FuseJTAGEN", 14), CheckField("CheckBox_FuseSPI", 13),
             CheckField("CheckBox_FuseWDTON", 12),  CheckField("CheckBox_FuseEESAVE", 11),
             IndexField("ComboBox_BOOTSZ", 9, 2),   CheckField("CheckBox_FuseBOOTRST", 8),
             CheckField("CheckBox_FuseCKDIV8", 7),  CheckField("CheckBox_FuseCKOUT", 6),
             IndexField("ComboBox_SUT", 4, 2),      IndexField("ComboBox_CKSEL", 0, 4, "ComboBox_CKSEL")};
  l.fuseUnusedBits = 0xF80000;
  l.fuseCompareMask = 0x7FFFF;
  l.clockRows = Rows640();
  l.stored = Sorted({"CheckBox_FuseBOOTRST.Checked", "CheckBox_FuseCKDIV8.Checked", "CheckBox_FuseCKOUT.Checked",
                     "CheckBox_FuseEESAVE.Checked", "CheckBox_FuseJTAGEN.Checked", "CheckBox_FuseOCDEN.Checked",
                     "CheckBox_FuseWDTON.Checked", "ComboBox_BLB0.ItemIndex", "ComboBox_BLB1.ItemIndex",
                     "ComboBox_BOD.ItemIndex", "ComboBox_BOOTSZ.ItemIndex", "ComboBox_CKSEL.ItemIndex",
                     "ComboBox_LB.ItemIndex", "ComboBox_SUT.ItemIndex", "Label_LockHint.Caption"});
  // With an empty text no replacement is entered, and the list stays as it was.
  if (!verifyText.empty()) l.statusTexts = {{"Verifying FLASH", verifyText}};
  return l;
}

// The boot flag separates the ATmega88 and 168 from the ATmega48, which has SELFPRGEN in place of
// the boot fuses and no boot lock boxes.
TChipLayout Make48(const std::vector<std::string>& chips, bool boot, bool longTexts) {
  TChipLayout l;
  l.chip = chips[0];
  l.chips = chips;
  Common(l, boot, kBlb0Hints, kBlb1Hints);
  if (!boot) l.controls.push_back(Ck("CheckBox_FuseSELFPRGEN", "SELFPRGEN", "Self Programming Enable"));
  l.controls.insert(l.controls.end(),
                    {Ck("CheckBox_FuseRSTDISBL", "RSTDISBL", "External Reset Disable"),
                     Ck("CheckBox_FuseDWEN", "DWEN", "debugWIRE Enable"),
                     Check("CheckBox_FuseSPIEN", "&SPI Enable", kSpiHint, true, false), kWdton, kEesave});
  if (boot) l.controls.push_back(kBootrst);
  l.controls.insert(l.controls.end(), {kCkdiv8, kCkout});
  // Passing 0 makes Finish skip the boot size box, in step with the fuse list below, which then
  // has no field for it.
  Finish(l, Bod8("BOD Enabled, 4.3V"), boot ? 1024 : 0, kCksel640);
  // Both forms use bit 16, for BOOTRST or for SELFPRGEN. The boot size takes bits 18 and 17.
  if (boot) l.fuses = {IndexField("ComboBox_BOOTSZ", 17, 2), CheckField("CheckBox_FuseBOOTRST", 16)};
  else l.fuses = {CheckField("CheckBox_FuseSELFPRGEN", 16)};
  // In this group the brown-out field lies in the high fuse byte, bits 10 to 8, where the others
  // keep boot size and BOOTRST. Item 3 writes 4 there, or 0x400.
  const std::vector<TFuseField> rest = {
      CheckField("CheckBox_FuseRSTDISBL", 15), CheckField("CheckBox_FuseDWEN", 14),
      CheckField("CheckBox_FuseSPIEN", 13),    CheckField("CheckBox_FuseWDTON", 12),
      CheckField("CheckBox_FuseEESAVE", 11),   MinusField("ComboBox_BOD", 8, 3),
      CheckField("CheckBox_FuseCKDIV8", 7),    CheckField("CheckBox_FuseCKOUT", 6),
      IndexField("ComboBox_SUT", 4, 2),        IndexField("ComboBox_CKSEL", 0, 4, "ComboBox_CKSEL")};
  l.fuses.insert(l.fuses.end(), rest.begin(), rest.end());
  // With a boot section bits 18 to 16 are used in the third byte, otherwise bit 16 alone. The
  // compare mask is the complement in both cases.
  l.fuseUnusedBits = boot ? 0xF80000 : 0xFE0000;
  l.fuseCompareMask = boot ? 0x7FFFF : 0x1FFFF;
  l.clockRows = Rows640();
  Texts stored = {"CheckBox_FuseCKDIV8.Checked", "CheckBox_FuseCKOUT.Checked", "CheckBox_FuseDWEN.Checked",
                  "CheckBox_FuseEESAVE.Checked", "CheckBox_FuseRSTDISBL.Checked", "CheckBox_FuseWDTON.Checked",
                  "ComboBox_BOD.ItemIndex",      "ComboBox_CKSEL.ItemIndex",      "ComboBox_LB.ItemIndex",
                  "ComboBox_SUT.ItemIndex",      "Label_LockHint.Caption"};
  // Follows the same flag as the controls, so the names stored are those of boxes that this window
  // has.
  if (boot)
    stored.insert(stored.end(), {"CheckBox_FuseBOOTRST.Checked", "ComboBox_BLB0.ItemIndex", "ComboBox_BLB1.ItemIndex",
                                 "ComboBox_BOOTSZ.ItemIndex"});
  else
    stored.push_back("CheckBox_FuseSELFPRGEN.Checked");
  l.stored = Sorted(stored);
  if (longTexts) l.statusTexts = {{"Prog. FUSE bits", "Programming FUSE bits"}, {"Prog. LOCK bits", "Programming LOCK bits"}};
  // The ATmega48 leaves programming mode with one resync more.
  if (!boot) l.disconnectExtra = {Command(ProgCommand::cmdResync, {kResyncOnDisconnect})};
  return l;
}

}  // namespace

// Chips that share a layout stand in one list, with the layout's own name first. The ATmega1280
// and 2560 have entries of their own because a text differs: the spelling of the 4.3V item and the
// verify message.
std::vector<TChipLayout> LargeMegaLayouts() {
  return {
      Make165({{"ATmega649", "ATmega6490"}, 4096, true, 4, true}),
      Make165({{"ATmega329", "ATmega3290"}, 2048, true, 4, true}),
      Make165({{"ATmega645", "ATmega6450"}, 4096, false, 4, true}),
      Make165({{"ATmega325", "ATmega3250"}, 2048, false, 4, true}),
      Make165({{"ATmega169"}, 1024, false, 8, true}),
      Make165({{"ATmega165"}, 1024, false, 8, false}),
      Make640({"ATmega640", "ATmega1281", "ATmega2561"}, "BOD Enabled, 4.3V", ""),
      Make640({"ATmega1280"}, "BOD Enabled, 4.3v", ""),
      Make640({"ATmega2560"}, "BOD Enabled, 4.3V", "Verifying FLASH Memory"),
      Make48({"ATmega48"}, false, false),
      Make48({"ATmega88"}, true, true),
      Make48({"ATmega168"}, true, false),
  };
}

}  // namespace chipburn::layout
