#pragma once
// The device's memory layout as its device unit declares it in constants: read once per build
// (after the device unit is compiled) and handed to the compiler and the linker, so that both
// see the same values.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "NumberText.h"

struct TDeviceLayout {
  // Each constant's value text as declared; nothing when the device declares none. The
  // compiler reads a missing or unreadable value as a default, the linker refuses it.
  std::optional<std::string> CoreVersion;     // "CORE_VERSION"
  std::optional<std::string> IntVectorsSize;  // "INT_VECTORS_SIZE": first word after the vectors
  std::optional<std::string> FlashEnd;        // "FLASHEND"
  std::optional<std::string> RamEnd;          // "RAMEND"
  std::optional<std::string> SramSize;        // "SRAM_SIZE"
  std::optional<std::string> SramStart;       // "SRAM_START"
  std::optional<std::string> LocalFrame;      // "LOCAL_FRAME": the frame pointer's start
  std::optional<std::string> HasMul;          // "HAS_MUL": 1 on the chips with MUL and MOVW
  bool NoCall = false;                        // "___NO_CALL" is declared: neither CALL nor JMP

  // The value of a constant's text, or `otherwise` when it is missing or no integer.
  static int64_t ValueOr(const std::optional<std::string>& text, int64_t otherwise) {
    if (!text) return otherwise;
    const auto n = platform::TextToInt(*text);
    return n ? *n : otherwise;
  }
  int VectorTableSize() const { return static_cast<int>(ValueOr(IntVectorsSize, 32)); }
  // A chip without data memory declares RAMEND 0.
  bool HasNoRam() const { return RamEnd && ValueOr(RamEnd, -1) == 0; }

  // Reads the layout through `global`, which gives a global constant's value text by name.
  static TDeviceLayout Read(const std::function<std::optional<std::string>(const char* name)>& global) {
    TDeviceLayout d;
    d.CoreVersion = global("CORE_VERSION");
    d.IntVectorsSize = global("INT_VECTORS_SIZE");
    d.FlashEnd = global("FLASHEND");
    d.RamEnd = global("RAMEND");
    d.SramSize = global("SRAM_SIZE");
    d.SramStart = global("SRAM_START");
    d.LocalFrame = global("LOCAL_FRAME");
    d.HasMul = global("HAS_MUL");
    d.NoCall = global("___NO_CALL").has_value();
    return d;
  }
};
