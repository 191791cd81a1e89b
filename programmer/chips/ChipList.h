/*
 * Describes each supported AVR chip as compile-time data in two tables: one of programming
 * parameters shared by a family, one of the chips themselves. A chip row names its family by
 * enumerator and holds its own identity, memory sizes and core features. Its optional members stay
 * empty unless the chip departs from the family, so the effective parameter is the chip's value if
 * present and the family's otherwise. A change in a family row therefore reaches just those of its
 * chips that leave that member empty. Positions in the chip table are persistent, so its order
 * matters as much as its contents.
 */
#pragma once
// The chips that kestrel and chipburn serve, one row each, in the order of chipburn's chip
// list. This file is the one home of their facts:
//   - chipburn's chip table (ChipTable.cpp) is made of these rows;
//   - tools/devgen/devgen.py writes the device units under Defs/ (kestrel's device list)
//     from them;
//   - scripts/gen-chip-patterns.py writes InstructionPatterns.cpp from them.
// Both scripts read it through chip_list.py beside it, which knows only the shape written
// here: the rows of kChipRows as "{.Field = value, ...}," with values that are numbers,
// "strings", true/false, Enum::Names or {lists of numbers}, and "//" comments.
//
// As with parts and their parents in avrdude's chip database, a chip row gives the chip's
// facts (all of them) and only those programming parameters in which it differs from the
// row of its family in kFamilyRows. Sizes are in bytes throughout. avrdude's database and
// avr-libc are the oracles: the generators and the tests check every row against them.
//
// Adding a chip of a family that is already here: add its row at the end of kChipRows (a
// chip's index is stored in chipburn's settings), put it into the layout of the chip
// window it shares (Layout*.cpp), then run tools/devgen/devgen.py and
// scripts/gen-chip-patterns.py (see their headers) and commit what they write.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

#include "ChipTable.h"

// The programming parameters that a family row gives all its chips (TChipInfo says what
// each means).
struct TChipFamilyRow {
  // The key that chip rows refer to. Each family has one row in kFamilyRows; a second row for the
  // same family would make the parameters ambiguous.
  TChipFamily Family;
  // These members have no default initializer and no "unset" state. A family row that left one out
  // would still compile and hold zero, so every row must spell out the full set.
  uint16_t FlashWriteDelay;
  uint16_t EepromWriteDelay;
  // The same 8 in every family row; the chips that need another value carry it themselves.
  uint32_t SpiCycles;
  // Each value in the tables has a single bit set (0x01, 0x02, 0x04 or 0x08). Chips of one family
  // can differ here, as ATtiny26 with 0x02 does against the 0x01 of its family.
  uint8_t TargetSelect;
  // Tells how many bytes of DefaultFuses count, so the two must change together.
  TFuseBytes FuseBytes;
  // Fuse bytes packed with the low one in the lowest bits: 0xFFDF62 is low 0x62, high 0xDF,
  // extended 0xFF. A family with one fuse byte uses just the bottom eight bits, as in 0xDF for
  // AT90S.
  uint32_t DefaultFuses;
  uint8_t EnablePasses;
  // Splits the families in two: Tiny12_15 and AT90S use SpiTiming, the other six use Resync.
  TResync ResyncCommand;
  // Wait between the erase instruction and the fuse rewrite in the standard erase sequence. A
  // layout that lists its own erase steps replaces that sequence, and then the waits in its steps
  // count instead.
  uint16_t EraseWait;
  // Kept apart from EraseFuseDelay because an ordinary fuse write and the rewrite after an erase
  // can need different waits: AT90S has 16 here and 44 there.
  uint16_t FuseWriteDelay;
  uint16_t LockWriteDelay;
  uint16_t EraseFuseDelay;
  // Chooses what the rewrite after an erase puts into the fuses: DefaultFuses when false, the fuse
  // value set in the window's controls when true. It is false for every family, so a chip has to
  // ask for the other behaviour.
  bool EraseFusesFromControls;
};

// One chip: its facts, then the parameters in which it differs from its family.
struct TChipRow {
  // Also forms the settings section name ("Form_" plus this text) and is the exact-case key for
  // finding a layout. Renaming a chip would thus cut it off from its stored controls and from its
  // layout. A string literal lives as long as the program, so the bare pointer stays valid.
  const char* Name;  // as the chip list, avrdude's "desc" and avr-libc's __AVR_<name>__ write it
  // Picks the row that fills the empty optionals below. It groups chips by programming parameters,
  // so the core features can differ inside a family: ATmega103 and ATmega161 are both OldMega, but
  // only the second has MUL.
  TChipFamily Family;
  // In the order the chip returns them, and different for every row. The first byte is 0x1E
  // throughout, and the second follows the FLASH size as 1024 << (byte - 0x90): 0x95 gives 1024 <<
  // 5 = 32768. That makes a quick check of a new row against FlashBytes.
  std::array<uint8_t, 3> Signature;
  // Needs 32 bits: 65536 would already wrap to 0 in a uint16_t, and the largest chips here have
  // 262144.
  uint32_t FlashBytes;
  // Zero for all chips of Tiny12_15 and AT90S, so test for it before dividing by the page size.
  // The other chips have powers of two from 32 to 256, which divide FlashBytes evenly; 256 no
  // longer fits in a byte.
  uint32_t FlashPageBytes;  // 0: FLASH written byte by byte
  uint32_t EepromBytes;
  // ATmega103's 4000 is deliberate: its data space ends at 4096 and the first 96 addresses are
  // registers and I/O. The other non-zero sizes are powers of two.
  uint32_t RamBytes;  // SRAM; 0 for registers and I/O only
  // True for exactly the rows with more than 8192 bytes of FLASH. RJMP and RCALL span 4K words,
  // which is 8192 bytes, so smaller chips can do without the long forms.
  bool CallJmp;       // JMP and CALL exist (two-word interrupt vectors)
  bool Mul;           // MUL and its kin
  // Not the same as Mul: ATtiny13, ATtiny25, ATtiny45, ATtiny85 and ATtiny2313 have this without a
  // multiplier, while ATtiny26 has neither.
  bool EnhancedCore;  // MOVW and LPM Rd,Z+ (every chip with MUL has them)

  // From here on, an empty optional means "as the family" and a present one wins, even when it
  // holds zero. Test for presence, not for a non-zero value. The {} initializers let a row leave
  // these out. Rows use designated initializers, which C++ requires in declaration order, so
  // moving a member here breaks the rows that name it.
  std::optional<uint16_t> FlashWriteDelay{};
  std::optional<uint16_t> EepromWriteDelay{};
  // ATtiny2313 has 64, ATmega168 and ATmega169 have 48, and ATmega329, ATmega649, ATmega3290 and
  // ATmega6490 have 16. Closely related chips can differ: ATmega325 keeps the family's 8 while
  // ATmega329 does not.
  std::optional<uint32_t> SpiCycles{};
  std::optional<uint8_t> TargetSelect{};
  // A chip that sets this needs a matching DefaultFuses. ATtiny13 has two fuse bytes where its
  // family has three, so it replaces 0xFFDF62 with the two-byte 0xFF6A.
  std::optional<TFuseBytes> FuseBytes{};
  // A present 0 goes with TFuseBytes::None, as for AT90S1200. Were it left empty, the chip would
  // inherit the family's 0xDF for a fuse byte it does not offer.
  std::optional<uint32_t> DefaultFuses{};
  // Set by ATmega8 alone, to 2.
  std::optional<uint8_t> EnablePasses{};
  // No row sets this at present; every chip follows its family.
  std::optional<TResync> ResyncCommand{};
  std::optional<uint16_t> EraseWait{};
  // The chips without fuse bytes set this and EraseFuseDelay to a present 0, which replaces the
  // AT90S values of 16 and 44.
  std::optional<uint16_t> FuseWriteDelay{};
  // Independent of the fuse delays: AT90S1200 has no fuse bytes but still has lock bits to write,
  // so it keeps the family's 16.
  std::optional<uint16_t> LockWriteDelay{};
  std::optional<uint16_t> EraseFuseDelay{};
  // True for ATmega645, ATmega3250 and ATmega6450. Their siblings ATmega649, ATmega3290 and
  // ATmega6490 keep the family's false.
  std::optional<bool> EraseFusesFromControls{};
};

// Refer to a row by its Family member rather than by its position. Before changing a value, look
// for the chips that override it: a new DefaultFuses in Mega48Family would reach ATmega88 and
// ATmega168, but not ATmega48, which has its own. Being inline constexpr, the table is one object
// shared by all sources that include it, and can be checked at compile time.
inline constexpr TChipFamilyRow kFamilyRows[] = {
    {.Family = TChipFamily::Tiny12_15, .FlashWriteDelay = 4, .EepromWriteDelay = 7, .SpiCycles = 8,
     .TargetSelect = 0x01, .FuseBytes = TFuseBytes::One, .DefaultFuses = 0x52, .EnablePasses = 1,
     .ResyncCommand = TResync::SpiTiming, .EraseWait = 50, .FuseWriteDelay = 16, .LockWriteDelay = 16,
     .EraseFuseDelay = 16, .EraseFusesFromControls = false},
    {.Family = TChipFamily::Tiny, .FlashWriteDelay = 5, .EepromWriteDelay = 4, .SpiCycles = 8, .TargetSelect = 0x01,
     .FuseBytes = TFuseBytes::LowHighExtended, .DefaultFuses = 0xFFDF62, .EnablePasses = 1,
     .ResyncCommand = TResync::Resync, .EraseWait = 20, .FuseWriteDelay = 9, .LockWriteDelay = 9, .EraseFuseDelay = 9,
     .EraseFusesFromControls = false},
    {.Family = TChipFamily::AT90S, .FlashWriteDelay = 4, .EepromWriteDelay = 4, .SpiCycles = 8, .TargetSelect = 0x08,
     .FuseBytes = TFuseBytes::One, .DefaultFuses = 0xDF, .EnablePasses = 1, .ResyncCommand = TResync::SpiTiming,
     .EraseWait = 50, .FuseWriteDelay = 16, .LockWriteDelay = 16, .EraseFuseDelay = 44,
     .EraseFusesFromControls = false},
    {.Family = TChipFamily::ClassicMega, .FlashWriteDelay = 5, .EepromWriteDelay = 9, .SpiCycles = 8,
     .TargetSelect = 0x08, .FuseBytes = TFuseBytes::LowHigh, .DefaultFuses = 0xD9E1, .EnablePasses = 1,
     .ResyncCommand = TResync::Resync, .EraseWait = 20, .FuseWriteDelay = 9, .LockWriteDelay = 9, .EraseFuseDelay = 9,
     .EraseFusesFromControls = false},
    {.Family = TChipFamily::Mega165Family, .FlashWriteDelay = 5, .EepromWriteDelay = 9, .SpiCycles = 8,
     .TargetSelect = 0x08, .FuseBytes = TFuseBytes::LowHighExtended, .DefaultFuses = 0xFF9962, .EnablePasses = 1,
     .ResyncCommand = TResync::Resync, .EraseWait = 20, .FuseWriteDelay = 9, .LockWriteDelay = 9, .EraseFuseDelay = 9,
     .EraseFusesFromControls = false},
    {.Family = TChipFamily::Mega640Family, .FlashWriteDelay = 5, .EepromWriteDelay = 9, .SpiCycles = 8,
     .TargetSelect = 0x08, .FuseBytes = TFuseBytes::LowHighExtended, .DefaultFuses = 0xFF9962, .EnablePasses = 1,
     .ResyncCommand = TResync::Resync, .EraseWait = 20, .FuseWriteDelay = 9, .LockWriteDelay = 9, .EraseFuseDelay = 9,
     .EraseFusesFromControls = false},
    {.Family = TChipFamily::Mega48Family, .FlashWriteDelay = 5, .EepromWriteDelay = 4, .SpiCycles = 8,
     .TargetSelect = 0x04, .FuseBytes = TFuseBytes::LowHighExtended, .DefaultFuses = 0xF9DF62, .EnablePasses = 1,
     .ResyncCommand = TResync::Resync, .EraseWait = 20, .FuseWriteDelay = 9, .LockWriteDelay = 9, .EraseFuseDelay = 9,
     .EraseFusesFromControls = false},
    {.Family = TChipFamily::OldMega, .FlashWriteDelay = 15, .EepromWriteDelay = 4, .SpiCycles = 8,
     .TargetSelect = 0x08, .FuseBytes = TFuseBytes::One, .DefaultFuses = 0xBF, .EnablePasses = 1,
     .ResyncCommand = TResync::Resync, .EraseWait = 20, .FuseWriteDelay = 4, .LockWriteDelay = 4, .EraseFuseDelay = 9,
     .EraseFusesFromControls = false},
};

// ATmega8 shows how a row resolves: ClassicMega supplies the write delays 5 and 9, SpiCycles 8 and
// fuses 0xD9E1, while the row itself replaces TargetSelect 0x08 with 0x04 and EnablePasses 1 with
// 2. Since settings store a chip's position, inserting, removing or sorting rows would make a
// saved index select another chip. ATmega8 is at index 15, and a row put in before it would leave
// a stored 15 pointing at AT90S8535. A fact left out of a row compiles as zero or false, so give
// all of them.
inline constexpr TChipRow kChipRows[] = {
    {.Name = "ATtiny12", .Family = TChipFamily::Tiny12_15, .Signature = {0x1E, 0x90, 0x05},
     .FlashBytes = 1024, .FlashPageBytes = 0, .EepromBytes = 64, .RamBytes = 0, .CallJmp = false, .Mul = false,
     .EnhancedCore = false},
    {.Name = "ATtiny13", .Family = TChipFamily::Tiny, .Signature = {0x1E, 0x90, 0x07},
     .FlashBytes = 1024, .FlashPageBytes = 32, .EepromBytes = 64, .RamBytes = 64, .CallJmp = false, .Mul = false,
     .EnhancedCore = true, .FuseBytes = TFuseBytes::LowHigh, .DefaultFuses = 0xFF6A},
    {.Name = "ATtiny15", .Family = TChipFamily::Tiny12_15, .Signature = {0x1E, 0x90, 0x06},
     .FlashBytes = 1024, .FlashPageBytes = 0, .EepromBytes = 64, .RamBytes = 0, .CallJmp = false, .Mul = false,
     .EnhancedCore = false, .FlashWriteDelay = 5, .EepromWriteDelay = 9, .DefaultFuses = 0x5C},
    {.Name = "ATtiny25", .Family = TChipFamily::Tiny, .Signature = {0x1E, 0x91, 0x08},
     .FlashBytes = 2048, .FlashPageBytes = 32, .EepromBytes = 128, .RamBytes = 128, .CallJmp = false, .Mul = false,
     .EnhancedCore = true},
    {.Name = "ATtiny26", .Family = TChipFamily::Tiny, .Signature = {0x1E, 0x91, 0x09},
     .FlashBytes = 2048, .FlashPageBytes = 32, .EepromBytes = 128, .RamBytes = 128, .CallJmp = false, .Mul = false,
     .EnhancedCore = false, .EepromWriteDelay = 9, .TargetSelect = 0x02, .FuseBytes = TFuseBytes::LowHigh,
     .DefaultFuses = 0xF7E1},
    {.Name = "ATtiny45", .Family = TChipFamily::Tiny, .Signature = {0x1E, 0x92, 0x06},
     .FlashBytes = 4096, .FlashPageBytes = 64, .EepromBytes = 256, .RamBytes = 256, .CallJmp = false, .Mul = false,
     .EnhancedCore = true},
    {.Name = "ATtiny85", .Family = TChipFamily::Tiny, .Signature = {0x1E, 0x93, 0x0B},
     .FlashBytes = 8192, .FlashPageBytes = 64, .EepromBytes = 512, .RamBytes = 512, .CallJmp = false, .Mul = false,
     .EnhancedCore = true},
    {.Name = "ATtiny2313", .Family = TChipFamily::Tiny, .Signature = {0x1E, 0x91, 0x0A},
     .FlashBytes = 2048, .FlashPageBytes = 32, .EepromBytes = 128, .RamBytes = 128, .CallJmp = false, .Mul = false,
     .EnhancedCore = true, .SpiCycles = 64, .TargetSelect = 0x08, .DefaultFuses = 0xFFDF64},
    {.Name = "AT90S1200", .Family = TChipFamily::AT90S, .Signature = {0x1E, 0x90, 0x01},
     .FlashBytes = 1024, .FlashPageBytes = 0, .EepromBytes = 64, .RamBytes = 0, .CallJmp = false, .Mul = false,
     .EnhancedCore = false, .FuseBytes = TFuseBytes::None, .DefaultFuses = 0, .FuseWriteDelay = 0,
     .EraseFuseDelay = 0},
    {.Name = "AT90S2313", .Family = TChipFamily::AT90S, .Signature = {0x1E, 0x91, 0x01},
     .FlashBytes = 2048, .FlashPageBytes = 0, .EepromBytes = 128, .RamBytes = 128, .CallJmp = false, .Mul = false,
     .EnhancedCore = false, .FuseBytes = TFuseBytes::None, .DefaultFuses = 0, .FuseWriteDelay = 0,
     .EraseFuseDelay = 0},
    {.Name = "AT90S2323", .Family = TChipFamily::AT90S, .Signature = {0x1E, 0x91, 0x02},
     .FlashBytes = 2048, .FlashPageBytes = 0, .EepromBytes = 128, .RamBytes = 128, .CallJmp = false, .Mul = false,
     .EnhancedCore = false, .TargetSelect = 0x01},
    {.Name = "AT90S2343", .Family = TChipFamily::AT90S, .Signature = {0x1E, 0x91, 0x03},
     .FlashBytes = 2048, .FlashPageBytes = 0, .EepromBytes = 128, .RamBytes = 128, .CallJmp = false, .Mul = false,
     .EnhancedCore = false, .TargetSelect = 0x01},
    {.Name = "AT90S4433", .Family = TChipFamily::AT90S, .Signature = {0x1E, 0x92, 0x03},
     .FlashBytes = 4096, .FlashPageBytes = 0, .EepromBytes = 256, .RamBytes = 128, .CallJmp = false, .Mul = false,
     .EnhancedCore = false, .TargetSelect = 0x04, .DefaultFuses = 0x9A},
    {.Name = "AT90S8515", .Family = TChipFamily::AT90S, .Signature = {0x1E, 0x93, 0x01},
     .FlashBytes = 8192, .FlashPageBytes = 0, .EepromBytes = 512, .RamBytes = 512, .CallJmp = false, .Mul = false,
     .EnhancedCore = false, .FuseBytes = TFuseBytes::None, .DefaultFuses = 0, .FuseWriteDelay = 0,
     .EraseFuseDelay = 0},
    {.Name = "AT90S8535", .Family = TChipFamily::AT90S, .Signature = {0x1E, 0x93, 0x03},
     .FlashBytes = 8192, .FlashPageBytes = 0, .EepromBytes = 512, .RamBytes = 512, .CallJmp = false, .Mul = false,
     .EnhancedCore = false},
    {.Name = "ATmega8", .Family = TChipFamily::ClassicMega, .Signature = {0x1E, 0x93, 0x07},
     .FlashBytes = 8192, .FlashPageBytes = 64, .EepromBytes = 512, .RamBytes = 1024, .CallJmp = false, .Mul = true,
     .EnhancedCore = true, .TargetSelect = 0x04, .EnablePasses = 2},
    {.Name = "ATmega16", .Family = TChipFamily::ClassicMega, .Signature = {0x1E, 0x94, 0x03},
     .FlashBytes = 16384, .FlashPageBytes = 128, .EepromBytes = 512, .RamBytes = 1024, .CallJmp = true, .Mul = true,
     .EnhancedCore = true, .DefaultFuses = 0x99E1},
    {.Name = "ATmega32", .Family = TChipFamily::ClassicMega, .Signature = {0x1E, 0x95, 0x02},
     .FlashBytes = 32768, .FlashPageBytes = 128, .EepromBytes = 1024, .RamBytes = 2048, .CallJmp = true, .Mul = true,
     .EnhancedCore = true, .DefaultFuses = 0x99E1},
    {.Name = "ATmega48", .Family = TChipFamily::Mega48Family, .Signature = {0x1E, 0x92, 0x05},
     .FlashBytes = 4096, .FlashPageBytes = 64, .EepromBytes = 256, .RamBytes = 512, .CallJmp = false, .Mul = true,
     .EnhancedCore = true, .DefaultFuses = 0xFFDF62},
    {.Name = "ATmega64", .Family = TChipFamily::ClassicMega, .Signature = {0x1E, 0x96, 0x02},
     .FlashBytes = 65536, .FlashPageBytes = 256, .EepromBytes = 2048, .RamBytes = 4096, .CallJmp = true, .Mul = true,
     .EnhancedCore = true, .FuseBytes = TFuseBytes::LowHighExtended, .DefaultFuses = 0xFD99E1},
    {.Name = "ATmega88", .Family = TChipFamily::Mega48Family, .Signature = {0x1E, 0x93, 0x0A},
     .FlashBytes = 8192, .FlashPageBytes = 64, .EepromBytes = 512, .RamBytes = 1024, .CallJmp = false, .Mul = true,
     .EnhancedCore = true},
    {.Name = "ATmega103", .Family = TChipFamily::OldMega, .Signature = {0x1E, 0x97, 0x01},
     .FlashBytes = 131072, .FlashPageBytes = 256, .EepromBytes = 4096, .RamBytes = 4000, .CallJmp = true,
     .Mul = false, .EnhancedCore = false, .FlashWriteDelay = 25, .EepromWriteDelay = 5, .EraseWait = 50,
     .FuseWriteDelay = 50, .LockWriteDelay = 50, .EraseFuseDelay = 50},
    {.Name = "ATmega128", .Family = TChipFamily::ClassicMega, .Signature = {0x1E, 0x97, 0x02},
     .FlashBytes = 131072, .FlashPageBytes = 256, .EepromBytes = 4096, .RamBytes = 4096, .CallJmp = true, .Mul = true,
     .EnhancedCore = true, .FuseBytes = TFuseBytes::LowHighExtended, .DefaultFuses = 0xFD99E1},
    {.Name = "ATmega161", .Family = TChipFamily::OldMega, .Signature = {0x1E, 0x94, 0x01},
     .FlashBytes = 16384, .FlashPageBytes = 128, .EepromBytes = 512, .RamBytes = 1024, .CallJmp = true, .Mul = true,
     .EnhancedCore = true, .FlashWriteDelay = 14, .DefaultFuses = 0xDA, .EraseWait = 30, .FuseWriteDelay = 30,
     .LockWriteDelay = 30},
    {.Name = "ATmega162", .Family = TChipFamily::OldMega, .Signature = {0x1E, 0x94, 0x04},
     .FlashBytes = 16384, .FlashPageBytes = 128, .EepromBytes = 512, .RamBytes = 1024, .CallJmp = true, .Mul = true,
     .EnhancedCore = true, .FlashWriteDelay = 5, .EepromWriteDelay = 9, .FuseBytes = TFuseBytes::LowHighExtended,
     .DefaultFuses = 0xFF9962, .FuseWriteDelay = 9, .LockWriteDelay = 9},
    {.Name = "ATmega163", .Family = TChipFamily::OldMega, .Signature = {0x1E, 0x94, 0x02},
     .FlashBytes = 16384, .FlashPageBytes = 128, .EepromBytes = 512, .RamBytes = 1024, .CallJmp = true, .Mul = true,
     .EnhancedCore = true, .FuseBytes = TFuseBytes::LowHigh, .DefaultFuses = 0xFFC2, .EraseFuseDelay = 4},
    // 1E 94 10 is the ATmega165's own signature (1E 94 07 belongs to the ATmega165P, which
    // the mismatch warning still lets through).
    {.Name = "ATmega165", .Family = TChipFamily::Mega165Family, .Signature = {0x1E, 0x94, 0x10},
     .FlashBytes = 16384, .FlashPageBytes = 128, .EepromBytes = 512, .RamBytes = 1024, .CallJmp = true, .Mul = true,
     .EnhancedCore = true},
    {.Name = "ATmega168", .Family = TChipFamily::Mega48Family, .Signature = {0x1E, 0x94, 0x06},
     .FlashBytes = 16384, .FlashPageBytes = 128, .EepromBytes = 512, .RamBytes = 1024, .CallJmp = true, .Mul = true,
     .EnhancedCore = true, .SpiCycles = 48},
    {.Name = "ATmega169", .Family = TChipFamily::Mega165Family, .Signature = {0x1E, 0x94, 0x05},
     .FlashBytes = 16384, .FlashPageBytes = 128, .EepromBytes = 512, .RamBytes = 1024, .CallJmp = true, .Mul = true,
     .EnhancedCore = true, .SpiCycles = 48},
    {.Name = "ATmega323", .Family = TChipFamily::OldMega, .Signature = {0x1E, 0x95, 0x01},
     .FlashBytes = 32768, .FlashPageBytes = 128, .EepromBytes = 1024, .RamBytes = 2048, .CallJmp = true, .Mul = true,
     .EnhancedCore = true, .FuseBytes = TFuseBytes::LowHigh, .DefaultFuses = 0x9FF2, .EraseFuseDelay = 4},
    {.Name = "ATmega325", .Family = TChipFamily::Mega165Family, .Signature = {0x1E, 0x95, 0x05},
     .FlashBytes = 32768, .FlashPageBytes = 128, .EepromBytes = 1024, .RamBytes = 2048, .CallJmp = true, .Mul = true,
     .EnhancedCore = true},
    {.Name = "ATmega329", .Family = TChipFamily::Mega165Family, .Signature = {0x1E, 0x95, 0x03},
     .FlashBytes = 32768, .FlashPageBytes = 128, .EepromBytes = 1024, .RamBytes = 2048, .CallJmp = true, .Mul = true,
     .EnhancedCore = true, .SpiCycles = 16},
    {.Name = "ATmega640", .Family = TChipFamily::Mega640Family, .Signature = {0x1E, 0x96, 0x08},
     .FlashBytes = 65536, .FlashPageBytes = 256, .EepromBytes = 4096, .RamBytes = 8192, .CallJmp = true, .Mul = true,
     .EnhancedCore = true},
    {.Name = "ATmega645", .Family = TChipFamily::Mega165Family, .Signature = {0x1E, 0x96, 0x05},
     .FlashBytes = 65536, .FlashPageBytes = 256, .EepromBytes = 2048, .RamBytes = 4096, .CallJmp = true, .Mul = true,
     .EnhancedCore = true, .EraseFusesFromControls = true},
    {.Name = "ATmega649", .Family = TChipFamily::Mega165Family, .Signature = {0x1E, 0x96, 0x03},
     .FlashBytes = 65536, .FlashPageBytes = 256, .EepromBytes = 2048, .RamBytes = 4096, .CallJmp = true, .Mul = true,
     .EnhancedCore = true, .SpiCycles = 16},
    {.Name = "ATmega1280", .Family = TChipFamily::Mega640Family, .Signature = {0x1E, 0x97, 0x03},
     .FlashBytes = 131072, .FlashPageBytes = 256, .EepromBytes = 4096, .RamBytes = 8192, .CallJmp = true, .Mul = true,
     .EnhancedCore = true},
    {.Name = "ATmega1281", .Family = TChipFamily::Mega640Family, .Signature = {0x1E, 0x97, 0x04},
     .FlashBytes = 131072, .FlashPageBytes = 256, .EepromBytes = 4096, .RamBytes = 8192, .CallJmp = true, .Mul = true,
     .EnhancedCore = true},
    {.Name = "ATmega2560", .Family = TChipFamily::Mega640Family, .Signature = {0x1E, 0x98, 0x01},
     .FlashBytes = 262144, .FlashPageBytes = 256, .EepromBytes = 4096, .RamBytes = 8192, .CallJmp = true, .Mul = true,
     .EnhancedCore = true},
    {.Name = "ATmega2561", .Family = TChipFamily::Mega640Family, .Signature = {0x1E, 0x98, 0x02},
     .FlashBytes = 262144, .FlashPageBytes = 256, .EepromBytes = 4096, .RamBytes = 8192, .CallJmp = true, .Mul = true,
     .EnhancedCore = true},
    {.Name = "ATmega3250", .Family = TChipFamily::Mega165Family, .Signature = {0x1E, 0x95, 0x06},
     .FlashBytes = 32768, .FlashPageBytes = 128, .EepromBytes = 1024, .RamBytes = 2048, .CallJmp = true, .Mul = true,
     .EnhancedCore = true, .EraseFusesFromControls = true},
    {.Name = "ATmega3290", .Family = TChipFamily::Mega165Family, .Signature = {0x1E, 0x95, 0x04},
     .FlashBytes = 32768, .FlashPageBytes = 128, .EepromBytes = 1024, .RamBytes = 2048, .CallJmp = true, .Mul = true,
     .EnhancedCore = true, .SpiCycles = 16},
    {.Name = "ATmega6450", .Family = TChipFamily::Mega165Family, .Signature = {0x1E, 0x96, 0x06},
     .FlashBytes = 65536, .FlashPageBytes = 256, .EepromBytes = 2048, .RamBytes = 4096, .CallJmp = true, .Mul = true,
     .EnhancedCore = true, .EraseFusesFromControls = true},
    {.Name = "ATmega6490", .Family = TChipFamily::Mega165Family, .Signature = {0x1E, 0x96, 0x04},
     .FlashBytes = 65536, .FlashPageBytes = 256, .EepromBytes = 2048, .RamBytes = 4096, .CallJmp = true, .Mul = true,
     .EnhancedCore = true, .SpiCycles = 16},
    {.Name = "ATmega8515", .Family = TChipFamily::ClassicMega, .Signature = {0x1E, 0x93, 0x06},
     .FlashBytes = 8192, .FlashPageBytes = 64, .EepromBytes = 512, .RamBytes = 512, .CallJmp = false, .Mul = true,
     .EnhancedCore = true},
    {.Name = "ATmega8535", .Family = TChipFamily::ClassicMega, .Signature = {0x1E, 0x93, 0x08},
     .FlashBytes = 8192, .FlashPageBytes = 64, .EepromBytes = 512, .RamBytes = 512, .CallJmp = false, .Mul = true,
     .EnhancedCore = true},
};

// Taken from the array itself, so it follows when a row is added. Valid chip indexes run from 0 to
// kChipCount - 1; an index read from settings has to be below this before it is used on kChipRows.
inline constexpr std::size_t kChipCount = std::size(kChipRows);
