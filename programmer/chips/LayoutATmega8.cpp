// The ATmega8 window: its controls, lock and fuse layout, texts and instructions.
#include "ChipLayout.h"

namespace chipburn {

namespace {

// Builds the data that describes the ATmega8 window and hands it out by chip name. Combo, Check
// and Text fill single controls; MakeATmega8 joins them with lock fields, fuse fields, clock texts
// and programming instructions, and MakeBare makes just the frame. The parts are tied together by
// control name: a lock or fuse field, or an entry of the stored list, refers to its control by the
// same string, so a renamed control must be renamed in all of them. FindChipLayout and
// BareChipLayout build their layout on the first call and return that same object afterwards.
TControl Combo(const char* name, std::vector<std::string> items, int index, const char* hint = "") {
  TControl c;
  c.Name = name;
  c.Kind = ControlKind::ComboBox;
  c.Items = std::move(items);
  c.ItemIndex = index;
  c.Hint = hint;
  return c;
}

// A box starts unchecked and enabled unless told otherwise. The reset pin and SPI boxes pass
// enabled as false, so they show their state without offering it for change.
TControl Check(const char* name, const char* caption, const char* hint, bool checked = false, bool enabled = true) {
  TControl c;
  c.Name = name;
  c.Kind = ControlKind::CheckBox;
  c.Caption = caption;
  c.Hint = hint;
  c.Checked = checked;
  c.Enabled = enabled;
  return c;
}

TControl Text(const char* name, ControlKind kind, const char* caption) {
  TControl c;
  c.Name = name;
  c.Kind = kind;
  c.Caption = caption;
  return c;
}

// The value tables follow the order of the items in the boxes. An item moved within a box needs
// its written value, its read entry and its hint moved with it.
TChipLayout MakeATmega8() {
  TChipLayout l;
  l.chip = "ATmega8";
  l.controls = {
      Text("GroupBox_LOCK", ControlKind::GroupBox, "LOCK Bits:"),
      Combo("ComboBox_LB", {"Mode 1", "Mode 2", "Mode 3"}, 0, "Protection modes"),
      Combo("ComboBox_BLB0", {"BLB0 Mode 1", "BLB0 Mode 2", "BLB0 Mode 3", "BLB0 Mode 4"}, 0,
            "Boot locks in Application section"),
      Combo("ComboBox_BLB1", {"BLB1 Mode 1", "BLB1 Mode 2", "BLB1 Mode 3", "BLB1 Mode 4"}, 0,
            "Boot locks in Boot Loader section"),
      Text("Label_LockHint", ControlKind::Label, ""),
      Text("GroupBox_FUSE", ControlKind::GroupBox, "FUSE Bits"),
      Check("CheckBox_FuseRSTDIS", "RSTDISBL", "Select if PC6 is I/O pin or RESET pin", false, false),
      Check("CheckBox_FuseWDTON", "WDTON", "Watchdog Timer always on"),
      Check("CheckBox_FuseSPI", "&SPI Enable", "Enable Serial Program and Data downloading", true, false),
      Check("CheckBox_FuseCKOPT", "CKOPT", ""),
      Check("CheckBox_FuseEESAVE", "EESAVE", "EEPROM memory is preserved through the Chip Erase"),
      Check("CheckBox_FuseBOOTRST", "BOOTRST", "Select Reset Vector"),
      Combo("ComboBox_BOD", {"BOD Disabled", "BOD Enabled, 2.7V", "BOD Enabled, 4.0V"}, 0),
      Combo("ComboBox_SUT", {"-", "-", "-", "-"}, 0),
      Combo("ComboBox_BOOTSZ",
            {"Boot block 1024 Words", "Boot block 512 Words", "Boot block 256 Words", "Boot block 128 Words"}, 0),
      Combo("ComboBox_CKSEL",
            {"External Clock", "Cal. Internal RC Oscillator - 1MHz", "Cal. Internal RC Oscillator - 2MHz",
             "Cal. Internal RC Oscillator - 4MHz", "Cal. Internal RC Oscillator - 8MHz",
             "External RC Oscillator <0.9MHz", "External RC Oscillator 0.9-3MHz", "External RC Oscillator 3-8MHz",
             "External RC Oscillator 8-12MHz", "External Low-frequency Crystal", "Ext. XTAL 0.4-0.9MHz, Fast startup",
             "Ext. XTAL 0.4-0.9MHz, Slow startup", "Ext. XTAL 0.9-3MHz, Fast startup",
             "Ext. XTAL 0.9-3MHz, Slow startup", "Ext. XTAL 3-8MHz, Fast startup", "Ext. XTAL 3-8MHz, Slow startup"},
            -1),
      Text("Label_ProgMemSize", ControlKind::Label, "0 K Words"),
      Text("Label_EEPROMSize", ControlKind::Label, "0 Bytes"),
      Text("Label_DevType", ControlKind::Label, "Unknown"),
      Text("Label_DevStatus", ControlKind::Label, "Idle"),
  };
  // Indexed by the two bits read from the chip, and the inverse of the written values {3, 2, 0,
  // 1}. Mode 3 is item 2 and writes 00, and entry 0 here leads back to item 2; Mode 4 is item 3
  // and writes 01, and entry 1 leads back to item 3.
  const std::vector<int> blbRead{2, 3, 1, 0};  // field 00, 01, 10, 11
  // A row holds the box, its lowest bit, the value written for an item, the item for a value read,
  // and the hints by item. The three fields take bits 0-1, 2-3 and 4-5. The LB box has no item for
  // 01, hence the -1 in its read list.
  l.lock = {
      {"ComboBox_LB", 0, {3, 2, 0}, {2, -1, 1, 0},
       {" No memory lock features enabled.",
        " Further programming of the Flash and EEPROM is disabled in Parallel and Serial Programming mode. The Fuse "
        "Bits are locked in both Serial and Parallel Programming mode.",
        " Further programming and verification of the Flash and EEPROM is disabled in parallel and Serial "
        "Programming mode. The Fuse Bits are locked in both Serial and Parallel Programming modes."}},
      {"ComboBox_BLB0", 2, {3, 2, 0, 1}, blbRead,
       {" No restrictions for SPM or LPM accessing the Application section.",
        " SPM is not allowed to write to the Application section.",
        " SPM is not allowed to write to the Application section, and LPM executing from the Boot Loader section is "
        "not allowed to read from the Application section. If Interrupt Vectors are placed in the Boot Loader "
        "section, interrupts are disabled while executing from the Application section.",
        " LPM executing from the Boot Loader section is not allowed to read from the Application section. If "
        "Interrupt Vectors are placed in the Boot Loader section, interrupts are disabled while executing from the "
        "Application section."}},
      {"ComboBox_BLB1", 4, {3, 2, 0, 1}, blbRead,
       {" No restrictions for SPM or LPM accessing the Boot Loader section.",
        " SPM is not allowed to write to the Boot Loader section.",
        " SPM is not allowed to write to the Boot Loader section, and LPM executing from the Application section is "
        "not allowed to read from the Boot Loader section. If Interrupt Vectors are placed in the Application "
        "section, interrupts are disabled while executing from the Boot Loader section.",
        " LPM executing from the Application section is not allowed to read from the Boot Loader section. If "
        "Interrupt Vectors are placed in the Application section, interrupts are disabled while executing from the "
        "Boot Loader section."}},
  };
  auto check = [](const char* c, int bit, const char* after = "") {
    TFuseField f;
    f.kind = TFuseField::Check;
    f.control = c;
    f.lowBit = bit;
    f.afterHandler = after;
    return f;
  };
  // For a box whose item number is itself the field value, so the items must stand in rising order
  // of the value. Boot block 512 Words is item 1 of BOOTSZ, which puts 01 in bits 10 and 9, or
  // 0x200.
  auto index = [](const char* c, int bit, int width, const char* after = "") {
    TFuseField f;
    f.kind = TFuseField::Index;
    f.control = c;
    f.lowBit = bit;
    f.width = width;
    f.afterHandler = after;
    return f;
  };
  // The brown-out box has three items for four bit patterns, so it needs a table in place of the
  // plain index. Item 1, 2.7V, writes 2 into bits 7 and 6, which is 0x80.
  TFuseField bod;
  bod.kind = TFuseField::Map;
  bod.control = "ComboBox_BOD";
  bod.lowBit = 6;
  bod.width = 2;
  bod.values = {3, 2, 0};
  // A rule is mask, expected value, item. The order matters: 11 and 01 both have the low bit set
  // and give item 0, 10 passes on to the second rule and gives item 1, and the last rule has an
  // empty mask that fits whatever is left, here 00. Placed first, it would catch all values.
  bod.readRules = {{1, 1, 0}, {2, 2, 1}, {0, 0, 2}};
  // The fields run from bit 15 down to bit 0 and cover the 16 bits with no gap or overlap. CKOPT
  // and CKSEL also name a handler, because the texts of other items depend on them: the crystal
  // names on CKOPT, the start-up times on CKSEL.
  l.fuses = {check("CheckBox_FuseRSTDIS", 15),  check("CheckBox_FuseWDTON", 14),
             check("CheckBox_FuseSPI", 13),     check("CheckBox_FuseCKOPT", 12, "CheckBox_FuseCKOPT"),
             check("CheckBox_FuseEESAVE", 11),  index("ComboBox_BOOTSZ", 9, 2),
             check("CheckBox_FuseBOOTRST", 8),  bod,
             index("ComboBox_SUT", 4, 2),       index("ComboBox_CKSEL", 0, 4, "ComboBox_CKSEL")};
  const char* amplitude = "Oscillator Amplitude\r\ncheck for High amplitude";
  // A row starts with the first and last CKSEL value it covers and a parity, -1 where even and odd
  // values share the texts. The four texts belong to SUT 0 to 3. CKSEL 12 with SUT 2 falls in the
  // even crystal row and reads "Startup: 1K CK"; CKSEL 13 with SUT 2 falls in the odd one and
  // reads "Startup: 16K CK + 4.1ms".
  l.clockRows = {
      {0, 0, -1, {"Startup: 6 CK", "Startup: 4.1ms + 6 CK", "Startup: 65ms + 6 CK", "- reserved -"}, false,
       "Enable internal 36 pF capacitor between XTAL1 and GND"},
      {1, 4, -1, {"Startup: 6 CK", "Startup: 6 CK + 4.1ms", "Startup: 6 CK + 65ms", "- reserved -"}, true, ""},
      {5, 8, -1, {"Startup: 18 CK", "Startup: 18 CK + 4.1ms", "Startup: 18 CK + 65ms", "Startup:  6 CK + 4.1ms"},
       false, "Enable internal 36pF capacitors between XTAL1 and GND"},
      {9, 9, -1, {"Startup:  1K CK + 4.1ms", "Startup:  1K CK + 65ms", "Startup: 32K CK + 65ms", "- reserved -"},
       false, "Enable internal capacitors on XTAL1 and XTAL2"},
      {10, 15, 0, {"Startup: 258 CK + 4.1ms", "Startup: 258 CK + 65mS", "Startup: 1K CK", "Startup: 1K CK + 4.1ms"},
       false, amplitude},
      {10, 15, 1, {"Startup: 1K CK + 65ms", "Startup: 16K CK", "Startup: 16K CK + 4.1ms", "Startup: 16K CK + 65ms"},
       false, amplitude},
  };
  // Six texts for the six crystal items, CKSEL 10 to 15, in that order. The list must stay as long
  // as the unchecked one, since both name the same items.
  l.crystalChecked = {"Ext. XTAL >1.0MHz, Fast startup", "Ext. XTAL >1.0MHz, Slow startup",
                      "Ext. XTAL >1.0MHz, Fast startup", "Ext. XTAL >1.0MHz, Slow startup",
                      "Ext. XTAL >1.0MHz, Fast startup", "Ext. XTAL >1.0MHz, Slow startup"};
  l.crystalUnchecked = {"Ext. XTAL 0.4-0.9MHz, Fast startup", "Ext. XTAL 0.4-0.9MHz, Slow startup",
                        "Ext. XTAL 0.9-3.0MHz, Fast startup", "Ext. XTAL 0.9-3.0MHz, Slow startup",
                        "Ext. XTAL 3.0-8.0MHz, Fast startup", "Ext. XTAL 3.0-8.0MHz, Slow startup"};
  // Entries are a control name and a property. The SPI box is left out, as it is created checked
  // and disabled.
  l.stored = {"CheckBox_FuseBOOTRST.Checked", "CheckBox_FuseCKOPT.Checked", "CheckBox_FuseEESAVE.Checked",
              "CheckBox_FuseRSTDIS.Checked",  "CheckBox_FuseWDTON.Checked", "ComboBox_BLB0.ItemIndex",
              "ComboBox_BLB1.ItemIndex",      "ComboBox_BOD.ItemIndex",     "ComboBox_BOOTSZ.ItemIndex",
              "ComboBox_CKSEL.ItemIndex",     "ComboBox_LB.ItemIndex",      "ComboBox_SUT.ItemIndex",
              "Label_LockHint.Caption"};
  // Three instructions of three bytes in a row: lock byte, low fuse byte, high fuse byte. The
  // verify list for the fuses keeps the same low, high order.
  l.readLockFuse = {0x58, 0x00, 0x00, 0x50, 0x00, 0x00, 0x58, 0x08, 0x00};
  l.verifyLock = {0x58, 0x00, 0x00};
  l.verifyFuses = {0x50, 0x00, 0x00, 0x58, 0x08, 0x00};
  // One instruction for the low fuse byte, then one for the high byte, the order in which the
  // bytes are also read.
  l.writeFuse = {{0xAC, 0xA0, 0x00}, {0xAC, 0xA8, 0x00}};
  l.writeLock = {0xAC, 0xE0, 0x00};
  return l;
}

// Sets no chip name and adds no lock or fuse fields, so the group boxes stay empty and the labels
// keep their starting texts.
TChipLayout MakeBare() {
  TChipLayout l;
  l.controls = {
      Text("GroupBox_LOCK", ControlKind::GroupBox, "LOCK Bits:"),  Text("Label_LockHint", ControlKind::Label, ""),
      Text("GroupBox_FUSE", ControlKind::GroupBox, "FUSE Bits"),   Text("Label_ProgMemSize", ControlKind::Label, "0 K Words"),
      Text("Label_EEPROMSize", ControlKind::Label, "0 Bytes"),     Text("Label_DevType", ControlKind::Label, "Unknown"),
      Text("Label_DevStatus", ControlKind::Label, "Idle"),
  };
  return l;
}

}  // namespace

// The local static is built once, on the first call, and lives until the program ends, so callers
// may keep the reference.
const TChipLayout& BareChipLayout() {
  static const TChipLayout bare = MakeBare();
  return bare;
}

// The name must match exactly, including case. Any other name gives a null pointer, which the
// caller has to test; a pointer that is returned belongs to the static here and must not be
// deleted.
const TChipLayout* FindChipLayout(const std::string& chip) {
  static const TChipLayout atmega8 = MakeATmega8();
  if (chip == atmega8.chip) return &atmega8;
  return nullptr;
}

}  // namespace chipburn
