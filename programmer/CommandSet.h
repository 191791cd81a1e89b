#pragma once
// The programming channel's command codes and how many bytes each takes.
#include <cstddef>
#include <cstdint>

namespace chipburn {

// Bytes of code and parameters of a programming command; 0 for a byte that is no code.
inline std::size_t ProgCommandLength(std::uint8_t code) {
  switch (code) {
    case 0x01: case 0x04: case 0x05: case 0x06: case 0x0B: case 0x0E: case 0x10: return 2;
    case 0x02: return 7;
    case 0x03: return 4;
    case 0x07: return 12;
    case 0x08: return 6;
    case 0x09: return 8;
    case 0x0A: return 5;
    case 0x0C: case 0x0D: case 0x0F: return 1;
    default: return 0;
  }
}

}  // namespace chipburn
