#pragma once
// The memory summary of a linked program, from the last memory-summary record of its ".dbg":
// the two messages that follow "Success" (used and free ROM and RAM).
#include <optional>
#include <string>

#include "unULBFile.h"

inline constexpr int kSuccessMessage = 100;
inline constexpr int kUsedMemoryMessage = 101;
inline constexpr int kFreeMemoryMessage = 102;

struct TMemorySummaryTexts {
  std::string UsedRom;  // "Used ROM: 150 words  (4%)"
  std::string UsedRam;  // "Used RAM (global vars): 140 bytes  (16%)"
  std::string FreeRom;  // "Free ROM: 3946 words  (96%)"
  std::string FreeRam;  // "Free RAM: 723 bytes  (84%)"
};

// The texts of a summary record: RAM used is its first field and the top of the RAM for
// variables its second (all RAM figures 0 when that is 0), ROM used its third and the end of
// program memory its fourth. Percentages are rounded to the nearest integer, halves to even.
// Nothing when the end of program memory is 0, or the used ROM, the free ROM or the free RAM
// is -1.
std::optional<TMemorySummaryTexts> MemorySummaryTexts(const TULBStructure& summary);
// The texts of the last summary record of a ".dbg"; nothing when the file cannot be read or
// holds none.
std::optional<TMemorySummaryTexts> ReadMemorySummary(const std::string& dbgPath);
// The same for a linked container held in memory.
std::optional<TMemorySummaryTexts> MemorySummaryOf(const TULBFile& dbg);
