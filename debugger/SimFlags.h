#pragma once
// Flags of the arithmetic and logic instructions, shared by UpdateFlags and the instruction
// handlers; inline so that a handler with a fixed instruction number gets only its own rule.
#include <cstdint>

#include "unDebugger.h"

// `sreg` is the old flag byte; the result is the new one. A is the destination operand
// (a register, or a register pair for ADIW and SBIW), B the source register or constant.
inline uint8_t ComputeArithmeticFlags(uint8_t sreg, int n, unsigned a, unsigned b) {
  auto bit = [](unsigned v, int i) { return (v >> i) & 1u; };
  unsigned c = sreg & 1u;
  unsigned C = bit(sreg, SREG_C), Z = bit(sreg, SREG_Z), N = bit(sreg, SREG_N),
           V = bit(sreg, SREG_V), S = bit(sreg, SREG_S), H = bit(sreg, SREG_H);
  switch (n) {
    case 1: case 2: {  // ADD, ADC
      unsigned r = a + b + (n == 2 ? c : 0), r8 = r & 0xFF;
      C = r > 255; Z = r8 == 0; N = bit(r8, 7);
      V = bit((a & b & ~r8) | (~a & ~b & r8), 7);
      H = bit((a & b) | (a & ~r8) | (b & ~r8), 3);
      S = N ^ V;
      break;
    }
    case 3: {  // ADIW
      unsigned r = a + b;
      C = r > 0xFFFF; Z = (r & 0xFFFF) == 0; N = bit(r, 15);
      V = !bit(a, 15) && bit(r, 15);
      S = N ^ V;
      break;
    }
    case 4: case 5: case 40: case 42:  // SUB, SUBI, CP, CPI
    case 6: case 7: case 41: {         // SBC, SBCI, CPC
      bool withCarry = n == 6 || n == 7 || n == 41;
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
    case 8: {  // SBIW
      unsigned r = (a - b) & 0xFFFF;
      C = b > a; Z = r == 0; N = bit(r, 15);
      V = bit(a, 15) && !bit(r, 15);
      S = N ^ V;
      break;
    }
    case 9: case 10: case 17: case 11: case 12: case 16: case 13: {
      unsigned r = (n == 9 || n == 10 || n == 17) ? (a & b)
                   : (n == 13)                    ? (a ^ b)
                                                  : (a | b);
      r &= 0xFF;
      Z = r == 0; N = bit(r, 7); V = 0; S = N;
      break;
    }
    case 14: {  // COM
      C = 1; Z = (a & 0xFF) == 255; N = !bit(a, 7); V = 0; S = N;
      break;
    }
    case 15: {  // NEG
      unsigned r8 = (0u - a) & 0xFF;
      C = (a & 0xFF) != 0; Z = r8 == 0; N = bit(r8, 7); V = r8 == 0x80;
      H = bit(a | r8, 3);
      S = N ^ V;
      break;
    }
    case 18: case 19: {  // INC, DEC
      unsigned r8 = (n == 18 ? a + 1 : a - 1) & 0xFF;
      Z = r8 == 0; N = bit(r8, 7); V = (a & 0xFF) == (n == 18 ? 127u : 128u); S = N ^ V;
      break;
    }
    case 20: {  // TST
      Z = (a & 0xFF) == 0; N = bit(a, 7); V = 0; S = N;
      break;
    }
    case 21:  // CLR
      Z = 1; N = 0; V = 0; S = 0;
      break;
    default:
      break;
  }
  return uint8_t((sreg & 0xC0) | H << 5 | S << 4 | V << 3 | N << 2 | Z << 1 | C);
}

