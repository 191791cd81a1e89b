#pragma once
// A chip window's layout and recipes as data: its controls, how the lock byte and the
// fuse value map onto them, the texts its handlers put in, the properties it stores, and
// the serial-programming instructions of its lock and fuse reads, writes and compares.
// One generic chip window (ChipForm) runs every chip from such a descriptor.
#include <cstdint>
#include <string>
#include <vector>

#include "ControlModel.h"

namespace chipburn {

// One field of the fuse value.
struct TFuseField {
  enum Kind { Check, Index, Map } kind = Check;
  std::string control;
  int lowBit = 0;
  int width = 1;
  // Map fields: the field value of each item index, and the index a read value selects:
  // the first rule whose (value & mask) == match wins.
  std::vector<std::uint32_t> values;
  struct Rule {
    std::uint32_t mask, match;
    int index;
  };
  std::vector<Rule> readRules;
  // A handler that FusesToControls runs right after this field ("" for none).
  std::string afterHandler;
};

// One lock combo box: the field value of each mode, and the mode a read value selects
// (-1: the box keeps its mode).
struct TLockField {
  std::string control;
  int lowBit = 0;
  std::vector<std::uint8_t> values;   // per item index
  std::vector<int> readIndex;         // per field value 0..3
  std::vector<std::string> hints;     // per item index
};

// The start-up texts and CKOPT meaning per clock-source row.
struct TClockRow {
  int firstIndex, lastIndex;  // CKSEL indexes of the row
  int parity = -1;            // -1 all, 0 even only, 1 odd only
  std::vector<std::string> sutItems;
  bool ckoptDisabled = false;  // disabled and unchecked
  std::string ckoptHint;
};

struct TChipLayout {
  std::string chip;
  std::vector<TControl> controls;       // initial state of the window's own controls
  std::vector<TLockField> lock;         // in LockFromControls order
  std::uint8_t lockUnusedBits = 0xC0;   // bits always 1 when built
  std::uint16_t lockCompareOr = 0xFFC0; // ORed into the read lock byte before comparing
  std::vector<TFuseField> fuses;        // in FusesToControls order
  std::uint32_t fuseUnusedBits = 0;     // bits ORed in by FusesFromControls
  std::string lbHintControl = "Label_LockHint";
  // Clock source and crystal texts (empty: the chip has no such controls).
  std::vector<TClockRow> clockRows;
  std::vector<std::string> crystalChecked, crystalUnchecked;  // CKSEL items 10..15
  std::vector<std::string> stored;  // "Control.Property"

  // Instructions (three bytes each; the data byte follows for writes).
  std::vector<std::uint8_t> readLockFuse;    // lock first, then the fuse bytes low first
  std::vector<std::uint8_t> verifyLock;
  std::vector<std::uint8_t> verifyFuses;     // low first
  std::vector<std::vector<std::uint8_t>> writeFuse;  // prefix per fuse byte, low first
  std::vector<std::uint8_t> writeLock;
  std::vector<std::uint8_t> eraseInstruction{0xAC, 0x80, 0x00, 0x00};
};

// The layout of a chip, or null when it has none yet.
const TChipLayout* FindChipLayout(const std::string& chip);
// A window without lock and fuse controls: FLASH and EEPROM only, the chip's lock and fuse
// bytes left as they are. It stands in for the page-programmed chips whose layout is not
// written yet.
const TChipLayout& BareChipLayout();

}  // namespace chipburn
