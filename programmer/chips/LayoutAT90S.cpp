// The AT90S windows: FLASH programmed byte by byte, three lock modes in the old form, and
// no fuse byte, a one-bit fuse byte read with the lock bits, or the AT90S4433's fuse byte.
#include "LayoutBuild.h"

namespace chipburn::layout {

namespace {

const Texts kLbHints = {" No memory lock features enabled.", " Further programming of the FLASH and EEPROM is disabled.",
                        " Further programming and verifying of the FLASH and EEPROM is disabled."};

TControl Spi() { return Check("CheckBox_FuseSPI", "&SPI Enable", "Enable Serial Program and Data downloading", true, false); }

// Lock group, the erase with its resync and new Programming Enable, the byte-mode common
// parts. `rewrite`: the erase writes the default fuse byte back as AC xx 00 00.
TChipLayout Base(const std::vector<std::string>& chips, bool rewrite) {
  TChipLayout l;
  l.chip = chips[0];
  l.chips = chips;
  l.controls = Groups();
  l.controls.push_back(LbBox());
  OldLockForm(l, kLbHints);
  l.verifyLock = {0x58, 0x00, 0x00};
  l.erase = {{TEraseStep::Spi, {0xAC, 0x80, 0x00, 0x00}, 0},
             DelayStep(50),
             ResyncStep(),
             {TEraseStep::Enable, {}, 0}};
  if (rewrite) {
    l.erase.push_back({TEraseStep::RewriteFuses, {}, 44});
    l.eraseFuseWrites = {TWriteInstr{{0xAC, 0x00, 0x00, 0x00}, 1, 0xFF, 0}};
  }
  return l;
}

TChipLayout LockOnly() {
  TChipLayout l = Base({"AT90S8515", "AT90S2313", "AT90S1200"}, false);
  l.lockFuseRead = TLockFuseRead::None;
  l.verifyLock.clear();
  for (const TControl& c : StatusLabels()) l.controls.push_back(c);
  l.stored = {"ComboBox_LB.ItemIndex", "Label_LockHint.Caption"};
  return l;
}

// AT90S8535 and AT90S2323 (FSTRT), AT90S2343 (RCEN): lock and fuse bits in one byte.
TChipLayout OneBit(const std::vector<std::string>& chips, const TControl& box, bool shortText) {
  TChipLayout l = Base(chips, true);
  l.controls.insert(l.controls.end(), {Spi(), box});
  for (const TControl& c : StatusLabels()) l.controls.push_back(c);
  l.fuses = {CheckField("CheckBox_FuseSPI", 5), CheckField(box.Name, 0)};
  l.fuseUnusedBits = 0xFFFFDE;
  l.fuseCompareMask = 0x21;
  l.fuseReadMask = 0x21;
  l.lockFuseRead = TLockFuseRead::CombinedByte;
  l.fuseWrites = {TWriteInstr{{0xAC, 0xBE, 0x00, 0x00}, 1, 0x01, 0}};
  if (shortText) l.statusTexts = {{"Reading LOCK & FUSE bits", "Reading LOCK & FUSE"}};
  l.stored = Sorted({box.Name + ".Checked", "ComboBox_LB.ItemIndex", "Label_LockHint.Caption"});
  return l;
}

TChipLayout AT90S4433() {
  TChipLayout l = Base({"AT90S4433"}, true);
  l.controls.insert(
      l.controls.end(),
      {Spi(), Combo("ComboBox_BOD", {"BOD Disabled", "BOD Enabled, 2.7V", "BOD Enabled, 4.0V"}, 0),
       Combo("ComboBox_CKSEL",
             {"External Clock, slowly rising power - Startup 6 CK + 4ms", "External Clock, BOD enabled - Startup 6 CK",
              "Crystal Oscillator - Startup 16k CK + 64ms", "Crystal Oscillator, fast rising power - Startup 16k CK + 4ms",
              "Crystal Oscillator, BOD enabled - Startup 16k CK", "Ceramic Resonator - Startup 1k CK + 64ms",
              "Ceramic Resonator, fast rising power - Startup 1k CK + 4ms", "Ceramic Resonator, BOD enabled - Startup 1k CK"},
             0)});
  for (const TControl& c : StatusLabels()) l.controls.push_back(c);
  l.fuses = {CheckField("CheckBox_FuseSPI", 5), Bod3Field(3), IndexField("ComboBox_CKSEL", 0, 3)};
  l.fuseUnusedBits = 0xFFFF80;
  l.fuseCompareMask = 0x3F;
  l.fuseReadMask = 0x3F;
  l.lockFuseRead = TLockFuseRead::Separate;
  l.readFuse = {0x50, 0x00, 0x00};
  l.abortAfterLockAlways = true;
  l.abortAfterFuse = false;
  // The SPI Enable bit is never written.
  l.fuseWrites = {TWriteInstr{{0xAC, 0xA0, 0x00, 0x00}, 1, 0x1F, 0}};
  l.stored = {"ComboBox_LB.ItemIndex", "ComboBox_BOD.ItemIndex", "ComboBox_CKSEL.ItemIndex", "Label_LockHint.Caption"};
  l.stored = Sorted(l.stored);
  return l;
}

}  // namespace

std::vector<TChipLayout> AT90SLayouts() {
  const TControl fstrt = Check("CheckBox_FuseFSTRT", "FSTRT", "Set short Start-up Time");
  const TControl rcen = Check("CheckBox_FuseRCEN", "RCEN", "Enable internal RC Oscillator");
  return {LockOnly(), OneBit({"AT90S8535"}, fstrt, false), OneBit({"AT90S2323"}, fstrt, true),
          OneBit({"AT90S2343"}, rcen, true), AT90S4433()};
}

}  // namespace chipburn::layout
