#pragma once
// Serial-programming instruction patterns of the chips of ChipList.h, generated from
// avrdude's chip database by scripts/gen-chip-patterns.py. The emulated programming device
// decodes every four-byte instruction it runs on its simulated chip through these patterns.
#include <cstddef>
#include <cstdint>
#include <string>

namespace chipburn {

// One instruction of a chip: a 32-bit word (first byte sent in the top byte) matches when
// (word & fixedMask) == fixedValue. Address bits ('a') give address bit (position - 8);
// input bits ('i') and output bits ('o') give data bit (position % 8).
struct InstructionPattern {
  const char* memory;  // "pgm_enable", "chip_erase" or a memory: "flash", "lock", "lfuse", ...
  const char* op;      // "read", "write", "read_lo", ... ("" for the two chip-wide ones)
  std::uint32_t fixedMask;
  std::uint32_t fixedValue;
  std::uint32_t addressBits;
  std::uint32_t inputBits;
  std::uint32_t outputBits;
};

struct ChipPatterns {
  const char* name;
  std::uint8_t signature[3];
  std::uint32_t flashSize;
  std::uint32_t flashPageBytes;  // 0: byte-wise programming
  std::uint32_t eepromSize;
  const InstructionPattern* rows;
  std::size_t rowCount;
};

// The chip of that name (exact, as in the chip list), or null.
const ChipPatterns* FindChipPatterns(const std::string& name);
std::size_t ChipPatternCount();
const ChipPatterns& ChipPatternsAt(std::size_t i);

}  // namespace chipburn
