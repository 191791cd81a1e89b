#pragma once
// The chips the programmer serves, with their identity, memory sizes and programming
// parameters, in the order of the main window's chip list. The rows are written in
// ChipList.h (one row per chip over a row per family); this header is what the rest of the
// programmer reads.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Fuse bytes a chip has: none, one byte of its own layout, low and high, or low, high and
// extended.
enum class TFuseBytes : uint8_t { None, One, LowHigh, LowHighExtended };

// What Programming Enable queues after a failed try: cmdResync 00 or cmdSpiTiming 00.
enum class TResync : uint8_t { Resync, SpiTiming };

// Chips that share a lock and fuse layout and the same deviations from the common sequences
// (ChipList.h says which chip belongs to which).
enum class TChipFamily : uint8_t {
  Tiny12_15,        // like the ATtiny12: one fuse byte, byte-wise FLASH
  Tiny,             // like the ATtiny13: page-wise FLASH
  AT90S,            // the AT90S chips: byte-wise FLASH
  ClassicMega,      // like the ATmega8 and ATmega16
  Mega165Family,    // like the ATmega165
  Mega640Family,    // like the ATmega640
  Mega48Family,     // like the ATmega48
  OldMega,          // like the ATmega103 and ATmega161
};

struct TChipInfo {
  const char* Name;         // chip-list entry ("ATmega8"); also names the window and its INI section
  const char* Caption;      // caption of the chip window ("PIC ATmega8")
  const char* DisplayName;  // shown after a matching signature, named in the mismatch warning ("AT mega8")
  std::array<uint8_t, 3> Signature;
  uint32_t FlashSize;   // bytes
  uint16_t PageWords;   // FLASH page in words; 0 = byte-wise programming
  uint32_t EepromSize;  // bytes
  TChipFamily Family;
  uint16_t FlashWriteDelay;   // ms per FLASH block write
  uint16_t EepromWriteDelay;  // ms per EEPROM byte write
  uint32_t SpiCycles;         // cycle count handed to SpiTimingForClock
  uint8_t TargetSelect;       // parameter byte of cmdTargetSelect
  TFuseBytes FuseBytes;
  // Factory fuse value: low byte in bits 0-7, high in 8-15, extended in 16-23 (a single
  // fuse byte in bits 0-7; 0 for chips without fuses).
  uint32_t DefaultFuses;
  uint8_t EnablePasses;  // Programming Enable runs; only the last decides
  TResync ResyncCommand;
  uint16_t EraseWait;        // cmdDelay ms after the erase instruction
  uint16_t FuseWriteDelay;   // SpiTransfer delay of fuse writes (0 without fuses)
  uint16_t LockWriteDelay;   // SpiTransfer delay of lock writes
  uint16_t EraseFuseDelay;   // delay of the fuse rewrite after an erase (0 without fuses)
  bool EraseFusesFromControls;  // the rewrite after an erase takes the controls' value, not DefaultFuses
  // Facts of the chip that the programmer does not use but the device units share.
  uint32_t RamSize;   // bytes of SRAM (0: registers and I/O only)
  bool HasCallJmp;    // JMP and CALL (two-word interrupt vectors)
  bool HasMul;        // MUL and its kin
  bool EnhancedCore;  // MOVW and LPM Rd,Z+ (every chip with MUL has them)

  // Bytes per FLASH page as WriteFlashBlocks takes it (0 = byte-wise).
  uint16_t PageBytes() const { return static_cast<uint16_t>(PageWords * 2); }
};

// All rows, in chip-list order (index 0 is the ATtiny12). The index of a chip is stored in
// the user's settings, so new chips go at the end of the list.
std::span<const TChipInfo> ChipTable();
// The row whose name equals `name` without regard to case; nullptr when none.
const TChipInfo* FindChip(std::string_view name);
// Its index in ChipTable(), or -1.
int ChipIndex(std::string_view name);
