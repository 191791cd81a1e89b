#pragma once
// A chip window's layout and recipes as data: its controls, how the lock byte and the
// fuse value map onto them, the texts its handlers put in, the properties it stores, and
// the serial-programming instructions of its lock and fuse reads, writes and compares.
// One generic chip window (ChipForm) runs every chip from such a descriptor.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "CommandSet.h"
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
  // False for a field that a read shows but FusesFromControls leaves to the constant bits
  // (the ATmega103's SPI Enable, which its fuse write cannot carry).
  bool written = true;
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
  std::string ckoptHint{};
  bool pllckEnabled = false;   // ATtiny26: the row lets PLLCK be used
};

// One serial-programming write instruction: `bytes` with one byte of a value put into it.
struct TWriteInstr {
  std::uint8_t bytes[4];
  int dataByte = 3;              // the instruction byte that carries the value
  std::uint8_t dataMask = 0xFF;  // the value bits that go in; the others keep `bytes`
  int valueByte = 0;             // the byte of the value: 0 low, 1 high, 2 extended
};

// One step of a chip erase.
struct TEraseStep {
  enum Kind {
    Spi,           // `bytes` as instructions of four bytes, `delayMs` after each
    Queue,         // `bytes` as one programmer command, queued and run
    Enable,        // Programming Enable; the erase fails when it finds no echo
    RewriteFuses,  // the default fuses (or the controls' fuses) through eraseFuseWrites
  } kind = Spi;
  std::vector<std::uint8_t> bytes;
  std::uint16_t delayMs = 0;
};

// The erase steps that queue a programmer command: the device waits `ms`, or resyncs with
// the chip before a new Programming Enable.
inline TEraseStep DelayStep(std::uint8_t ms) { return {TEraseStep::Queue, Command(ProgCommand::cmdDelay, {ms}), 0}; }
inline TEraseStep ResyncStep() {
  return {TEraseStep::Queue, Command(ProgCommand::cmdResync, {kResyncBetweenTries}), 0};
}

// How Read and Verify reach the lock and fuse bytes.
enum class TLockFuseRead {
  Block,         // one block: lock, then the fuse bytes low first
  Separate,      // "Reading LOCK bits" and "Reading FUSE bits", one instruction each
  CombinedByte,  // one instruction returns LB1 (bit 7), LB2 (bit 6) and the fuse bits
  None,          // the lock bits can only be written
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

  // The chips that use this layout ("chip" is the first of them).
  std::vector<std::string> chips;
  std::uint32_t fuseCompareMask = 0xFFFFFFFF;  // the bits FusesMatch compares
  std::uint32_t fuseReadMask = 0xFFFFFFFF;     // the bits of a read fuse byte that reach the controls
  // Write instructions (empty: built from writeFuse and writeLock, value in the last byte).
  std::vector<TWriteInstr> fuseWrites;
  std::vector<TWriteInstr> lockWrites;
  // The default-fuse rewrite after an erase (empty: fuseWrites).
  std::vector<TWriteInstr> eraseFuseWrites;
  // The erase sequence (empty: the instruction, cmdDelay EraseWait, the fuse rewrite).
  std::vector<TEraseStep> erase;
  TLockFuseRead lockFuseRead = TLockFuseRead::Block;
  std::vector<std::uint8_t> readFuse;  // Separate: the fuse read instruction
  // Verify of the Separate kind: the abort test after the lock step runs even when the
  // lock is not verified, and none follows the fuse step (AT90S4433).
  bool abortAfterLockAlways = false;
  bool abortAfterFuse = true;
  // Status texts that differ from the common ones ("Verifying FLASH" -> "Verifying FLASH Memory").
  std::vector<std::pair<std::string, std::string>> statusTexts;
  // Commands that Disconnect sends after leaving programming mode, 0.2 s after each.
  std::vector<std::vector<std::uint8_t>> disconnectExtra;
  // ATtiny15: the CKSEL items that each BOD index puts in (empty: no such handler).
  std::vector<std::vector<std::string>> bodCkselItems;
  // CombinedByte: the lock value Read and Verify hand on (LB1 in bit 7 and LB2 in bit 6
  // of the byte read go to bits 1 and 2); the fuse value is the same byte under fuseReadMask.
  std::uint8_t CombinedLock(std::uint8_t b) const {
    return std::uint8_t(0xF9 + ((b & 0x80) ? 2 : 0) + ((b & 0x40) ? 4 : 0));
  }
};

// Every layout, each once.
std::vector<const TChipLayout*> AllChipLayouts();

// The layout of a chip (its name exactly as in the chip list), or null for another name.
const TChipLayout* FindChipLayout(const std::string& chip);
// A window without lock and fuse controls: FLASH and EEPROM only, the chip's lock and fuse
// bytes left as they are. Every chip of the table has a layout of its own; this one is
// kept for callers that want an empty window.
const TChipLayout& BareChipLayout();

}  // namespace chipburn
