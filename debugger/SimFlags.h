#pragma once
// Flags of the arithmetic and logic instructions, shared by UpdateFlags and the instruction
// handlers; inline so that a handler with a fixed instruction number gets only its own rule.
// Which bits an instruction may change is the instruction table's flags column.
#include <cstdint>

#include "AvrInstructionTable.h"
#include "unDebugger.h"

// `sreg` is the old flag byte; the result is the new one. A is the destination operand
// (a register, or a register pair for ADIW and SBIW), B the source register or constant.
[[gnu::always_inline]] inline uint8_t ComputeArithmeticFlags(uint8_t sreg, int n, unsigned a, unsigned b) {
  auto bit = [](unsigned v, int i) { return (v >> i) & 1u; };
  unsigned c = sreg & 1u;
  unsigned C = bit(sreg, SREG_C), Z = bit(sreg, SREG_Z), N = bit(sreg, SREG_N),
           V = bit(sreg, SREG_V), S = bit(sreg, SREG_S), H = bit(sreg, SREG_H);
  switch (n) {
    case aiADD: case aiADC: {
      unsigned r = a + b + (n == aiADC ? c : 0), r8 = r & 0xFF;
      C = r > 255; Z = r8 == 0; N = bit(r8, 7);
      V = bit((a & b & ~r8) | (~a & ~b & r8), 7);
      H = bit((a & b) | (a & ~r8) | (b & ~r8), 3);
      S = N ^ V;
      break;
    }
    case aiADIW: {
      unsigned r = a + b;
      C = r > 0xFFFF; Z = (r & 0xFFFF) == 0; N = bit(r, 15);
      V = !bit(a, 15) && bit(r, 15);
      S = N ^ V;
      break;
    }
    case aiSUB: case aiSUBI: case aiCP: case aiCPI:
    case aiSBC: case aiSBCI: case aiCPC: {
      bool withCarry = n == aiSBC || n == aiSBCI || n == aiCPC;
      unsigned cin = withCarry ? c : 0;
      unsigned r8 = (a - b - cin) & 0xFF;
      C = b + cin > a;
      Z = withCarry ? (r8 == 0 ? Z : 0) : (r8 == 0);
      N = bit(r8, 7);
      V = bit((a & ~b & ~r8) | (~a & b & r8), 7);
      H = bit((~a & b) | (~a & r8) | (b & r8), 3);
      S = N ^ V;
      break;
    }
    case aiSBIW: {
      unsigned r = (a - b) & 0xFFFF;
      C = b > a; Z = r == 0; N = bit(r, 15);
      V = bit(a, 15) && !bit(r, 15);
      S = N ^ V;
      break;
    }
    case aiAND: case aiANDI: case aiCBR: case aiOR: case aiORI: case aiSBR: case aiEOR: {
      unsigned r = (n == aiAND || n == aiANDI || n == aiCBR) ? (a & b)
                   : (n == aiEOR)                           ? (a ^ b)
                                                            : (a | b);
      r &= 0xFF;
      Z = r == 0; N = bit(r, 7); V = 0; S = N;
      break;
    }
    case aiCOM: {
      C = 1; Z = (a & 0xFF) == 255; N = !bit(a, 7); V = 0; S = N;
      break;
    }
    case aiNEG: {
      unsigned r8 = (0u - a) & 0xFF;
      C = (a & 0xFF) != 0; Z = r8 == 0; N = bit(r8, 7); V = r8 == 0x80;
      H = bit(a | r8, 3);
      S = N ^ V;
      break;
    }
    case aiINC: case aiDEC: {
      unsigned r8 = (n == aiINC ? a + 1 : a - 1) & 0xFF;
      Z = r8 == 0; N = bit(r8, 7); V = (a & 0xFF) == (n == aiINC ? 127u : 128u); S = N ^ V;
      break;
    }
    case aiTST: {
      Z = (a & 0xFF) == 0; N = bit(a, 7); V = 0; S = N;
      break;
    }
    case aiCLR:
      Z = 1; N = 0; V = 0; S = 0;
      break;
    default:
      break;
  }
  const uint8_t next = uint8_t((sreg & 0xC0) | H << 5 | S << 4 | V << 3 | N << 2 | Z << 1 | C);
  // Only the bits the instruction table gives the instruction change.
  const uint8_t changed = AvrInstructionOf(n).Flags;
  return uint8_t((next & changed) | (sreg & ~changed));
}

