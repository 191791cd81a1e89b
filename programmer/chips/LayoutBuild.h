#pragma once
// Building blocks of the chip layouts: controls, fuse fields, lock fields and the
// instruction sets that most chips share. Only the layout sources include this.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "ChipLayout.h"

namespace chipburn::layout {

using Texts = std::vector<std::string>;

inline TControl Combo(const std::string& name, Texts items, int index, const std::string& hint = "") {
  TControl c;
  c.Name = name;
  c.Kind = ControlKind::ComboBox;
  c.Items = std::move(items);
  c.ItemIndex = index;
  c.Hint = hint;
  return c;
}

inline TControl Check(const std::string& name, const std::string& caption, const std::string& hint,
                      bool checked = false, bool enabled = true) {
  TControl c;
  c.Name = name;
  c.Kind = ControlKind::CheckBox;
  c.Caption = caption;
  c.Hint = hint;
  c.Checked = checked;
  c.Enabled = enabled;
  return c;
}

inline TControl Text(const std::string& name, ControlKind kind, const std::string& caption) {
  TControl c;
  c.Name = name;
  c.Kind = kind;
  c.Caption = caption;
  return c;
}

// The group boxes and the lock hint label that every window has.
inline std::vector<TControl> Groups() {
  return {Text("GroupBox_LOCK", ControlKind::GroupBox, "LOCK Bits:"), Text("Label_LockHint", ControlKind::Label, ""),
          Text("GroupBox_FUSE", ControlKind::GroupBox, "FUSE Bits")};
}

// The four labels at the bottom of every window.
inline std::vector<TControl> StatusLabels() {
  return {Text("Label_ProgMemSize", ControlKind::Label, "0 K Words"), Text("Label_EEPROMSize", ControlKind::Label, "0 Bytes"),
          Text("Label_DevType", ControlKind::Label, "Unknown"), Text("Label_DevStatus", ControlKind::Label, "Idle")};
}

inline TFuseField CheckField(const std::string& control, int bit, const std::string& after = "") {
  TFuseField f;
  f.kind = TFuseField::Check;
  f.control = control;
  f.lowBit = bit;
  f.afterHandler = after;
  return f;
}

inline TFuseField IndexField(const std::string& control, int bit, int width, const std::string& after = "") {
  TFuseField f;
  f.kind = TFuseField::Index;
  f.control = control;
  f.lowBit = bit;
  f.width = width;
  f.afterHandler = after;
  return f;
}

inline TFuseField MapField(const std::string& control, int bit, int width, std::vector<std::uint32_t> values,
                           std::vector<TFuseField::Rule> rules, const std::string& after = "") {
  TFuseField f;
  f.kind = TFuseField::Map;
  f.control = control;
  f.lowBit = bit;
  f.width = width;
  f.values = std::move(values);
  f.readRules = std::move(rules);
  f.afterHandler = after;
  return f;
}

// A field whose item i is the value top - i (3 or 7 minus the index); every read value
// selects its item.
inline TFuseField MinusField(const std::string& control, int bit, int width) {
  const std::uint32_t top = (1u << width) - 1;
  std::vector<std::uint32_t> values;
  std::vector<TFuseField::Rule> rules;
  for (std::uint32_t i = 0; i <= top; ++i) {
    values.push_back(top - i);
    rules.push_back({top, top - i, int(i)});
  }
  return MapField(control, bit, width, values, rules);
}

// The two-bit brown-out box of three items: 11, 10, 00 written; 01 reads as the first item.
inline TFuseField Bod3Field(int bit, const std::string& after = "") {
  return MapField("ComboBox_BOD", bit, 2, {3, 2, 0}, {{1, 1, 0}, {2, 2, 1}, {0, 0, 2}}, after);
}

// Lock boxes: LB with Modes 1 to 3 (11, 10, 00; 01 keeps the box), the boot lock boxes
// with Modes 1 to 4 (11, 10, 00, 01).
inline TLockField LbField(Texts hints, int lowBit = 0) {
  return {"ComboBox_LB", lowBit, {3, 2, 0}, {2, -1, 1, 0}, std::move(hints)};
}
inline TLockField BlbField(const std::string& control, int lowBit, Texts hints) {
  return {control, lowBit, {3, 2, 0, 1}, {2, 3, 1, 0}, std::move(hints)};
}

inline TControl LbBox() { return Combo("ComboBox_LB", {"Mode 1", "Mode 2", "Mode 3"}, 0, "Protection modes"); }
inline std::vector<TControl> BlbBoxes() {
  return {Combo("ComboBox_BLB0", {"BLB0 Mode 1", "BLB0 Mode 2", "BLB0 Mode 3", "BLB0 Mode 4"}, 0,
                "Boot locks in Application section"),
          Combo("ComboBox_BLB1", {"BLB1 Mode 1", "BLB1 Mode 2", "BLB1 Mode 3", "BLB1 Mode 4"}, 0,
                "Boot locks in Boot Loader section")};
}

inline Texts BootItems(int largestWords) {
  Texts t;
  for (int w = largestWords; t.size() < 4; w /= 2) t.push_back("Boot block " + std::to_string(w) + " Words");
  return t;
}

// The lock byte, two or three fuse bytes, in the common instruction forms.
inline void CommonInstructions(TChipLayout& l, int fuseBytes) {
  l.readLockFuse = {0x58, 0x00, 0x00, 0x50, 0x00, 0x00};
  l.verifyLock = {0x58, 0x00, 0x00};
  l.verifyFuses = {0x50, 0x00, 0x00};
  l.writeFuse = {{0xAC, 0xA0, 0x00}};
  if (fuseBytes >= 2) {
    l.readLockFuse.insert(l.readLockFuse.end(), {0x58, 0x08, 0x00});
    l.verifyFuses.insert(l.verifyFuses.end(), {0x58, 0x08, 0x00});
    l.writeFuse.push_back({0xAC, 0xA8, 0x00});
  }
  if (fuseBytes >= 3) {
    l.readLockFuse.insert(l.readLockFuse.end(), {0x50, 0x08, 0x00});
    l.verifyFuses.insert(l.verifyFuses.end(), {0x50, 0x08, 0x00});
    l.writeFuse.push_back({0xAC, 0xA4, 0x00});
  }
  l.writeLock = {0xAC, 0xE0, 0x00};
}

// The old lock form of the AT90S chips, the ATmega103 and ATtiny12/15: LB1 in bit 1, LB2 in
// bit 2, written as the second byte of AC xx 00 00. Mode 2 programs LB1 alone (FD).
inline void OldLockForm(TChipLayout& l, Texts hints) {
  l.lock = {LbField(std::move(hints), 1)};
  l.lockUnusedBits = 0xF9;
  l.lockCompareOr = 0xFFF9;
  l.lockWrites = {TWriteInstr{{0xAC, 0x00, 0x00, 0x00}, 1, 0xFF, 0}};
  l.writeLock = {};
}

inline Texts Sorted(Texts t) {
  std::sort(t.begin(), t.end());
  return t;
}

// The boot lock hints that name LPM (the ATmega8's).
extern const Texts kBlb0Hints, kBlb1Hints;

// Layouts of each family.
std::vector<TChipLayout> ClassicMegaLayouts();
std::vector<TChipLayout> LargeMegaLayouts();  // the 165/169/325/.. family, 640 to 2561, 48/88/168
std::vector<TChipLayout> OldMegaLayouts();
std::vector<TChipLayout> AT90SLayouts();
std::vector<TChipLayout> TinyLayouts();

}  // namespace chipburn::layout
