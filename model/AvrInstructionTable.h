#pragma once
// The AVR instruction table: one row per instruction number (1..136) with everything the
// stages need to know of it. The instruction records, the encoders, the simulator's decoder
// and cycle counts, the flag rules and the listing all read this one table; the
// instruction-set tables of the tests and of tools/sim-golden stay independent of it, so
// that they can check it.
//
// Columns of KESTREL_AVR_INSTRUCTIONS(X), one X(...) per instruction number:
//   number    the instruction number that records store
//   name      the enumerator's name after "ai" (addressing variants: LD_XINC = LD Rd, X+ ...)
//   mnemonic  upper case; "" for an addressing variant, which is written with the mnemonic
//             of the named instruction before it
//   form      how the operands are read and placed in the word (AvrForm)
//   base      the opcode word with every operand field zero
//   mask      the bits of the word that no operand changes: (word & mask) == base
//   encode    details of the encoder (AvrEncode)
//   words     program-memory words
//   cycles    cycles when no branch or skip is taken (two-byte return addresses)
//   flags     the status-register bits the instruction may change (not counting a write of
//             SREG as an I/O register or memory)
//   effects   the registers it reads and writes, the stack, the status register it reads and
//             where control goes on (avr_effect), in terms of its operand texts
#include <cstdint>
#include <string_view>

// How an instruction's operands are read and placed in its word.
enum class AvrForm : uint8_t {
  None,    // no instruction
  Fixed,   // base word alone
  RR,      // Rd, Rr
  RD,      // Rd, encoded as Rd, Rd
  R,       // Rd
  RK,      // Rd, K (d 16..31)
  RW,      // ADIW / SBIW
  MU16,    // MULS
  MU8,     // MULSU, FMUL, FMULS, FMULSU
  MOVW,
  SER,
  B7,      // conditional branch, label in Op0
  B7S,     // BRBS / BRBC: flag in Op0, label in Op1
  B12,     // RJMP / RCALL
  J22,     // JMP / CALL
  IOB,     // SBIC, SBIS, SBI, CBI
  IO6In,   // IN Rd, A
  IO6Out,  // OUT A, Rr
  RB,      // SBRC, SBRS, BST, BLD
  Sbit,    // BSET / BCLR
  LDS,
  STS,
  LD,      // LD and its pointer variants
  ST,
  LDD,     // LDD Rd, Y+q / Z+q
  STD,
  LPM,
  ELPM,
};

// Details of the encoder.
namespace avr_encode {
constexpr uint8_t ConstFirst = 1;      // RK / RB: the constant is read before the register
constexpr uint8_t Complement = 2;      // CBR: encoded as ANDI with 255 - K
constexpr uint8_t SymbolByte = 4;      // LDI: "@name" / "@@name" address bytes
constexpr uint8_t IoUnreadable11 = 8;  // SBI / CBI: an unreadable I/O operand gives 11
}  // namespace avr_encode

// Status-register bits, as the flags column names them.
namespace avr_flag {
constexpr uint8_t C = 1, Z = 2, N = 4, V = 8, S = 16, H = 32, T = 64, I = 128;
}  // namespace avr_flag

// What an instruction reads and writes besides memory and I/O, as the effects column names it.
// A record carries its operands as two texts: Op1 is the first ("R16" of LDI R16, 5; "X+" of
// ST X+, R2), Op2 the second. The register operands are named by the operand slot that holds
// them, so that a reader needs no knowledge of the instruction beyond its row:
//   Op1R, Op1W  the register of the first operand text is read / written
//   Op2R        the register of the second operand text is read (no instruction writes it)
//   Pair        the register operands name the low register of a pair (MOVW, ADIW, SBIW):
//               the register above it is read / written with it
//   Ptr1, Ptr2  the first / second operand text is a pointer ("X", "-Y", "Z+", "Y+5"): its pair
//               is read, and a pre-decrement or post-increment writes it (ST, STD / LD, LDD,
//               LPM, ELPM written with operands)
//   BareR0      written without operands (LPM, ELPM) the destination is R0
//   XR .. ZW    the pair X (R27:R26), Y (R29:R28) or Z (R31:R30) read / written whatever the
//               operand texts say: Z of the indirect jumps and calls, SPM and LPM, and the
//               pointer that an addressing variant names by its number (LD_XINC: X read, written)
//   R01R, R01W  R1:R0 read (SPM) / written (the multiplications)
//   Stack       the stack pointer is read and written, and the stack memory with it
//   Sreg        status bits are read (carry-in, branch conditions, T of BLD); the bits written
//               are the flags column
//   Jump        control may go on at the label an operand names (the second of BRBS/BRBC,
//               else the first)
//   Call        a routine runs and control comes back after the instruction
//   Ind         control goes on at the address in Z (and EIND for EIJMP/EICALL)
//   Ret         control goes on at the return address taken from the stack (RET, RETI)
// A skip (CPSE, SBRC, SBRS, SBIC, SBIS) is no jump: it passes over the next instruction. A
// register counts as read only when the result depends on it: CLR (EOR Rd, Rd) reads nothing.
// RegisterUseOf (InstructionUtils.h) turns a row and two operand texts into registers; the
// column is checked against simavr by tests/backend/instruction_effects_test.cpp.
namespace avr_effect {
constexpr uint32_t Op1R = 1u << 0, Op1W = 1u << 1, Op2R = 1u << 2, Pair = 1u << 3;
constexpr uint32_t Ptr1 = 1u << 4, Ptr2 = 1u << 5, BareR0 = 1u << 6;
constexpr uint32_t XR = 1u << 7, XW = 1u << 8, YR = 1u << 9, YW = 1u << 10, ZR = 1u << 11, ZW = 1u << 12;
constexpr uint32_t R01R = 1u << 13, R01W = 1u << 14, Stack = 1u << 15, Sreg = 1u << 16;
constexpr uint32_t Jump = 1u << 17, Call = 1u << 18, Ind = 1u << 19, Ret = 1u << 20;
}  // namespace avr_effect

// clang-format off
#define KESTREL_AVR_INSTRUCTIONS(X) \
  X(  1, ADD,       "ADD",    RR,     0x0C00, 0xFC00, 0,                         1, 1, H|S|V|N|Z|C,      Op1R|Op1W|Op2R) \
  X(  2, ADC,       "ADC",    RR,     0x1C00, 0xFC00, 0,                         1, 1, H|S|V|N|Z|C,      Op1R|Op1W|Op2R|Sreg) \
  X(  3, ADIW,      "ADIW",   RW,     0x9600, 0xFF00, 0,                         1, 2, S|V|N|Z|C,        Op1R|Op1W|Pair) \
  X(  4, SUB,       "SUB",    RR,     0x1800, 0xFC00, 0,                         1, 1, H|S|V|N|Z|C,      Op1R|Op1W|Op2R) \
  X(  5, SUBI,      "SUBI",   RK,     0x5000, 0xF000, ConstFirst,                1, 1, H|S|V|N|Z|C,      Op1R|Op1W) \
  X(  6, SBC,       "SBC",    RR,     0x0800, 0xFC00, 0,                         1, 1, H|S|V|N|Z|C,      Op1R|Op1W|Op2R|Sreg) \
  X(  7, SBCI,      "SBCI",   RK,     0x4000, 0xF000, 0,                         1, 1, H|S|V|N|Z|C,      Op1R|Op1W|Sreg) \
  X(  8, SBIW,      "SBIW",   RW,     0x9700, 0xFF00, 0,                         1, 2, S|V|N|Z|C,        Op1R|Op1W|Pair) \
  X(  9, AND,       "AND",    RR,     0x2000, 0xFC00, 0,                         1, 1, S|V|N|Z,          Op1R|Op1W|Op2R) \
  X( 10, ANDI,      "ANDI",   RK,     0x7000, 0xF000, 0,                         1, 1, S|V|N|Z,          Op1R|Op1W) \
  X( 11, OR,        "OR",     RR,     0x2800, 0xFC00, 0,                         1, 1, S|V|N|Z,          Op1R|Op1W|Op2R) \
  X( 12, ORI,       "ORI",    RK,     0x6000, 0xF000, 0,                         1, 1, S|V|N|Z,          Op1R|Op1W) \
  X( 13, EOR,       "EOR",    RR,     0x2400, 0xFC00, 0,                         1, 1, S|V|N|Z,          Op1R|Op1W|Op2R) \
  X( 14, COM,       "COM",    R,      0x9400, 0xFE0F, 0,                         1, 1, S|V|N|Z|C,        Op1R|Op1W) \
  X( 15, NEG,       "NEG",    R,      0x9401, 0xFE0F, 0,                         1, 1, H|S|V|N|Z|C,      Op1R|Op1W) \
  X( 16, SBR,       "SBR",    RK,     0x6000, 0xF000, 0,                         1, 1, S|V|N|Z,          Op1R|Op1W) \
  X( 17, CBR,       "CBR",    RK,     0x7000, 0xF000, ConstFirst|Complement,     1, 1, S|V|N|Z,          Op1R|Op1W) \
  X( 18, INC,       "INC",    R,      0x9403, 0xFE0F, 0,                         1, 1, S|V|N|Z,          Op1R|Op1W) \
  X( 19, DEC,       "DEC",    R,      0x940A, 0xFE0F, 0,                         1, 1, S|V|N|Z,          Op1R|Op1W) \
  X( 20, TST,       "TST",    RD,     0x2000, 0xFC00, 0,                         1, 1, S|V|N|Z,          Op1R) \
  X( 21, CLR,       "CLR",    RD,     0x2400, 0xFC00, 0,                         1, 1, S|V|N|Z,          Op1W) \
  X( 22, SER,       "SER",    SER,    0xEF0F, 0xFF0F, 0,                         1, 1, 0,                Op1W) \
  X( 23, MUL,       "MUL",    RR,     0x9C00, 0xFC00, 0,                         1, 2, Z|C,              Op1R|Op2R|R01W) \
  X( 24, MULS,      "MULS",   MU16,   0x0200, 0xFF00, 0,                         1, 2, Z|C,              Op1R|Op2R|R01W) \
  X( 25, MULSU,     "MULSU",  MU8,    0x0300, 0xFF88, 0,                         1, 2, Z|C,              Op1R|Op2R|R01W) \
  X( 26, FMUL,      "FMUL",   MU8,    0x0308, 0xFF88, 0,                         1, 2, Z|C,              Op1R|Op2R|R01W) \
  X( 27, FMULS,     "FMULS",  MU8,    0x0380, 0xFF88, 0,                         1, 2, Z|C,              Op1R|Op2R|R01W) \
  X( 28, FMULSU,    "FMULSU", MU8,    0x0388, 0xFF88, 0,                         1, 2, Z|C,              Op1R|Op2R|R01W) \
  X( 29, RJMP,      "RJMP",   B12,    0xC000, 0xF000, 0,                         1, 2, 0,                Jump) \
  X( 30, IJMP,      "IJMP",   Fixed,  0x9409, 0xFFFF, 0,                         1, 2, 0,                Ind|ZR) \
  X( 31, EIJMP,     "EIJMP",  Fixed,  0x9419, 0xFFFF, 0,                         1, 2, 0,                Ind|ZR) \
  X( 32, JMP,       "JMP",    J22,    0x940C, 0xFE0E, 0,                         2, 3, 0,                Jump) \
  X( 33, RCALL,     "RCALL",  B12,    0xD000, 0xF000, 0,                         1, 3, 0,                Call|Stack) \
  X( 34, ICALL,     "ICALL",  Fixed,  0x9509, 0xFFFF, 0,                         1, 3, 0,                Call|Ind|ZR|Stack) \
  X( 35, EICALL,    "EICALL", Fixed,  0x9519, 0xFFFF, 0,                         1, 4, 0,                Call|Ind|ZR|Stack) \
  X( 36, CALL,      "CALL",   J22,    0x940E, 0xFE0E, 0,                         2, 4, 0,                Call|Stack) \
  X( 37, RET,       "RET",    Fixed,  0x9508, 0xFFFF, 0,                         1, 4, 0,                Stack|Ret) \
  X( 38, RETI,      "RETI",   Fixed,  0x9518, 0xFFFF, 0,                         1, 4, I,                Stack|Ret) \
  X( 39, CPSE,      "CPSE",   RR,     0x1000, 0xFC00, 0,                         1, 1, 0,                Op1R|Op2R) \
  X( 40, CP,        "CP",     RR,     0x1400, 0xFC00, 0,                         1, 1, H|S|V|N|Z|C,      Op1R|Op2R) \
  X( 41, CPC,       "CPC",    RR,     0x0400, 0xFC00, 0,                         1, 1, H|S|V|N|Z|C,      Op1R|Op2R|Sreg) \
  X( 42, CPI,       "CPI",    RK,     0x3000, 0xF000, ConstFirst,                1, 1, H|S|V|N|Z|C,      Op1R) \
  X( 43, SBRC,      "SBRC",   RB,     0xFC00, 0xFE08, ConstFirst,                1, 1, 0,                Op1R) \
  X( 44, SBRS,      "SBRS",   RB,     0xFE00, 0xFE08, ConstFirst,                1, 1, 0,                Op1R) \
  X( 45, SBIC,      "SBIC",   IOB,    0x9900, 0xFF00, 0,                         1, 1, 0,                0) \
  X( 46, SBIS,      "SBIS",   IOB,    0x9B00, 0xFF00, 0,                         1, 1, 0,                0) \
  X( 47, BRBS,      "BRBS",   B7S,    0xF000, 0xFC00, 0,                         1, 1, 0,                Sreg|Jump) \
  X( 48, BRBC,      "BRBC",   B7S,    0xF400, 0xFC00, 0,                         1, 1, 0,                Sreg|Jump) \
  X( 49, BREQ,      "BREQ",   B7,     0xF001, 0xFC07, 0,                         1, 1, 0,                Sreg|Jump) \
  X( 50, BRNE,      "BRNE",   B7,     0xF401, 0xFC07, 0,                         1, 1, 0,                Sreg|Jump) \
  X( 51, BRCS,      "BRCS",   B7,     0xF000, 0xFC07, 0,                         1, 1, 0,                Sreg|Jump) \
  X( 52, BRCC,      "BRCC",   B7,     0xF400, 0xFC07, 0,                         1, 1, 0,                Sreg|Jump) \
  X( 53, BRSH,      "BRSH",   B7,     0xF400, 0xFC07, 0,                         1, 1, 0,                Sreg|Jump) \
  X( 54, BRLO,      "BRLO",   B7,     0xF000, 0xFC07, 0,                         1, 1, 0,                Sreg|Jump) \
  X( 55, BRMI,      "BRMI",   B7,     0xF002, 0xFC07, 0,                         1, 1, 0,                Sreg|Jump) \
  X( 56, BRPL,      "BRPL",   B7,     0xF402, 0xFC07, 0,                         1, 1, 0,                Sreg|Jump) \
  X( 57, BRGE,      "BRGE",   B7,     0xF404, 0xFC07, 0,                         1, 1, 0,                Sreg|Jump) \
  X( 58, BRLT,      "BRLT",   B7,     0xF004, 0xFC07, 0,                         1, 1, 0,                Sreg|Jump) \
  X( 59, BRHS,      "BRHS",   B7,     0xF005, 0xFC07, 0,                         1, 1, 0,                Sreg|Jump) \
  X( 60, BRHC,      "BRHC",   B7,     0xF405, 0xFC07, 0,                         1, 1, 0,                Sreg|Jump) \
  X( 61, BRTS,      "BRTS",   B7,     0xF006, 0xFC07, 0,                         1, 1, 0,                Sreg|Jump) \
  X( 62, BRTC,      "BRTC",   B7,     0xF406, 0xFC07, 0,                         1, 1, 0,                Sreg|Jump) \
  X( 63, BRVS,      "BRVS",   B7,     0xF003, 0xFC07, 0,                         1, 1, 0,                Sreg|Jump) \
  X( 64, BRVC,      "BRVC",   B7,     0xF403, 0xFC07, 0,                         1, 1, 0,                Sreg|Jump) \
  X( 65, BRIE,      "BRIE",   B7,     0xF007, 0xFC07, 0,                         1, 1, 0,                Sreg|Jump) \
  X( 66, BRID,      "BRID",   B7,     0xF407, 0xFC07, 0,                         1, 1, 0,                Sreg|Jump) \
  X( 67, MOV,       "MOV",    RR,     0x2C00, 0xFC00, 0,                         1, 1, 0,                Op1W|Op2R) \
  X( 68, MOVW,      "MOVW",   MOVW,   0x0100, 0xFF00, 0,                         1, 1, 0,                Op1W|Op2R|Pair) \
  X( 69, LDI,       "LDI",    RK,     0xE000, 0xF000, SymbolByte,                1, 1, 0,                Op1W) \
  X( 70, LDS,       "LDS",    LDS,    0x9000, 0xFE0F, 0,                         2, 2, 0,                Op1W) \
  X( 71, LD,        "LD",     LD,     0x900C, 0xFE0F, 0,                         1, 2, 0,                Op1W|Ptr2) \
  X( 72, LD_XINC,   "",       LD,     0x900D, 0xFE0F, 0,                         1, 2, 0,                Op1W|XR|XW) \
  X( 73, LD_XDEC,   "",       LD,     0x900E, 0xFE0F, 0,                         1, 2, 0,                Op1W|XR|XW) \
  X( 74, LD_Y,      "",       LD,     0x8008, 0xFE0F, 0,                         1, 2, 0,                Op1W|YR) \
  X( 75, LD_YINC,   "",       LD,     0x9009, 0xFE0F, 0,                         1, 2, 0,                Op1W|YR|YW) \
  X( 76, LD_YDEC,   "",       LD,     0x900A, 0xFE0F, 0,                         1, 2, 0,                Op1W|YR|YW) \
  X( 77, LDD,       "LDD",    LDD,    0x8008, 0xD208, 0,                         1, 2, 0,                Op1W|Ptr2) \
  X( 78, LD_Z,      "",       LD,     0x8000, 0xFE0F, 0,                         1, 2, 0,                Op1W|ZR) \
  X( 79, LD_ZINC,   "",       LD,     0x9001, 0xFE0F, 0,                         1, 2, 0,                Op1W|ZR|ZW) \
  X( 80, LD_ZDEC,   "",       LD,     0x9002, 0xFE0F, 0,                         1, 2, 0,                Op1W|ZR|ZW) \
  X( 81, LDD_Z,     "",       LDD,    0x8000, 0xD208, 0,                         1, 2, 0,                Op1W|ZR) \
  X( 82, STS,       "STS",    STS,    0x9200, 0xFE0F, 0,                         2, 2, 0,                Op2R) \
  X( 83, ST,        "ST",     ST,     0x920C, 0xFE0F, 0,                         1, 2, 0,                Ptr1|Op2R) \
  X( 84, ST_XINC,   "",       ST,     0x920D, 0xFE0F, 0,                         1, 2, 0,                Op2R|XR|XW) \
  X( 85, ST_XDEC,   "",       ST,     0x920E, 0xFE0F, 0,                         1, 2, 0,                Op2R|XR|XW) \
  X( 86, ST_Y,      "",       ST,     0x8208, 0xFE0F, 0,                         1, 2, 0,                Op2R|YR) \
  X( 87, ST_YINC,   "",       ST,     0x9209, 0xFE0F, 0,                         1, 2, 0,                Op2R|YR|YW) \
  X( 88, ST_YDEC,   "",       ST,     0x920A, 0xFE0F, 0,                         1, 2, 0,                Op2R|YR|YW) \
  X( 89, STD,       "STD",    STD,    0x8208, 0xD208, 0,                         1, 2, 0,                Ptr1|Op2R) \
  X( 90, ST_Z,      "",       ST,     0x8200, 0xFE0F, 0,                         1, 2, 0,                Op2R|ZR) \
  X( 91, ST_ZINC,   "",       ST,     0x9201, 0xFE0F, 0,                         1, 2, 0,                Op2R|ZR|ZW) \
  X( 92, ST_ZDEC,   "",       ST,     0x9202, 0xFE0F, 0,                         1, 2, 0,                Op2R|ZR|ZW) \
  X( 93, STD_Z,     "",       STD,    0x8200, 0xD208, 0,                         1, 2, 0,                Op2R|ZR) \
  X( 94, LPM,       "LPM",    LPM,    0x95C8, 0xFFFF, 0,                         1, 3, 0,                Op1W|Ptr2|BareR0|ZR) \
  X( 95, LPM_Z,     "",       LPM,    0x9004, 0xFE0F, 0,                         1, 3, 0,                Op1W|ZR) \
  X( 96, LPM_ZINC,  "",       LPM,    0x9005, 0xFE0F, 0,                         1, 3, 0,                Op1W|ZR|ZW) \
  X( 97, ELPM,      "ELPM",   ELPM,   0x95D8, 0xFFFF, 0,                         1, 3, 0,                Op1W|Ptr2|BareR0|ZR) \
  X( 98, ELPM_Z,    "",       ELPM,   0x9006, 0xFE0F, 0,                         1, 3, 0,                Op1W|ZR) \
  X( 99, ELPM_ZINC, "",       ELPM,   0x9007, 0xFE0F, 0,                         1, 3, 0,                Op1W|ZR|ZW) \
  X(100, SPM,       "SPM",    Fixed,  0x95E8, 0xFFFF, 0,                         1, 1, 0,                R01R|ZR) \
  X(101, IN,        "IN",     IO6In,  0xB000, 0xF800, 0,                         1, 1, 0,                Op1W) \
  X(102, OUT,       "OUT",    IO6Out, 0xB800, 0xF800, 0,                         1, 1, 0,                Op2R) \
  X(103, PUSH,      "PUSH",   R,      0x920F, 0xFE0F, 0,                         1, 2, 0,                Op1R|Stack) \
  X(104, POP,       "POP",    R,      0x900F, 0xFE0F, 0,                         1, 2, 0,                Op1W|Stack) \
  X(105, LSL,       "LSL",    RD,     0x0C00, 0xFC00, 0,                         1, 1, H|S|V|N|Z|C,      Op1R|Op1W) \
  X(106, LSR,       "LSR",    R,      0x9406, 0xFE0F, 0,                         1, 1, S|V|N|Z|C,        Op1R|Op1W) \
  X(107, ROL,       "ROL",    RD,     0x1C00, 0xFC00, 0,                         1, 1, H|S|V|N|Z|C,      Op1R|Op1W|Sreg) \
  X(108, ROR,       "ROR",    R,      0x9407, 0xFE0F, 0,                         1, 1, S|V|N|Z|C,        Op1R|Op1W|Sreg) \
  X(109, ASR,       "ASR",    R,      0x9405, 0xFE0F, 0,                         1, 1, S|V|N|Z|C,        Op1R|Op1W) \
  X(110, SWAP,      "SWAP",   R,      0x9402, 0xFE0F, 0,                         1, 1, 0,                Op1R|Op1W) \
  X(111, BSET,      "BSET",   Sbit,   0x9408, 0xFF8F, 0,                         1, 1, I|T|H|S|V|N|Z|C,  0) \
  X(112, BCLR,      "BCLR",   Sbit,   0x9488, 0xFF8F, 0,                         1, 1, I|T|H|S|V|N|Z|C,  0) \
  X(113, SBI,       "SBI",    IOB,    0x9A00, 0xFF00, IoUnreadable11,            1, 2, 0,                0) \
  X(114, CBI,       "CBI",    IOB,    0x9800, 0xFF00, IoUnreadable11,            1, 2, 0,                0) \
  X(115, BST,       "BST",    RB,     0xFA00, 0xFE08, 0,                         1, 1, T,                Op1R) \
  X(116, BLD,       "BLD",    RB,     0xF800, 0xFE08, 0,                         1, 1, 0,                Op1R|Op1W|Sreg) \
  X(117, SEC,       "SEC",    Fixed,  0x9408, 0xFFFF, 0,                         1, 1, C,                0) \
  X(118, CLC,       "CLC",    Fixed,  0x9488, 0xFFFF, 0,                         1, 1, C,                0) \
  X(119, SEN,       "SEN",    Fixed,  0x9428, 0xFFFF, 0,                         1, 1, N,                0) \
  X(120, CLN,       "CLN",    Fixed,  0x94A8, 0xFFFF, 0,                         1, 1, N,                0) \
  X(121, SEZ,       "SEZ",    Fixed,  0x9418, 0xFFFF, 0,                         1, 1, Z,                0) \
  X(122, CLZ,       "CLZ",    Fixed,  0x9498, 0xFFFF, 0,                         1, 1, Z,                0) \
  X(123, SEI,       "SEI",    Fixed,  0x9478, 0xFFFF, 0,                         1, 1, I,                0) \
  X(124, CLI,       "CLI",    Fixed,  0x94F8, 0xFFFF, 0,                         1, 1, I,                0) \
  X(125, SES,       "SES",    Fixed,  0x9448, 0xFFFF, 0,                         1, 1, S,                0) \
  X(126, CLS,       "CLS",    Fixed,  0x94C8, 0xFFFF, 0,                         1, 1, S,                0) \
  X(127, SEV,       "SEV",    Fixed,  0x9438, 0xFFFF, 0,                         1, 1, V,                0) \
  X(128, CLV,       "CLV",    Fixed,  0x94B8, 0xFFFF, 0,                         1, 1, V,                0) \
  X(129, SET,       "SET",    Fixed,  0x9468, 0xFFFF, 0,                         1, 1, T,                0) \
  X(130, CLT,       "CLT",    Fixed,  0x94E8, 0xFFFF, 0,                         1, 1, T,                0) \
  X(131, SEH,       "SEH",    Fixed,  0x9458, 0xFFFF, 0,                         1, 1, H,                0) \
  X(132, CLH,       "CLH",    Fixed,  0x94D8, 0xFFFF, 0,                         1, 1, H,                0) \
  X(133, BREAK,     "BREAK",  Fixed,  0x9598, 0xFFFF, 0,                         1, 1, 0,                0) \
  X(134, NOP,       "NOP",    Fixed,  0x0000, 0xFFFF, 0,                         1, 1, 0,                0) \
  X(135, SLEEP,     "SLEEP",  Fixed,  0x9588, 0xFFFF, 0,                         1, 1, 0,                0) \
  X(136, WDR,       "WDR",    Fixed,  0x95A8, 0xFFFF, 0,                         1, 1, 0,                0)
// clang-format on

// AVR instruction numbers. Every instruction record names its instruction by one of these.
enum AvrInstruction : int {
  aiNone = 0,
#define KESTREL_AVR_ENUMERATOR(n, name, ...) ai##name = n,
  KESTREL_AVR_INSTRUCTIONS(KESTREL_AVR_ENUMERATOR)
#undef KESTREL_AVR_ENUMERATOR
};

constexpr int kFirstAvrInstruction = 1;
constexpr int kLastAvrInstruction = 136;

struct AvrInstructionInfo {
  int Number = 0;
  std::string_view Name;      // "ADD", "LD_XINC"
  std::string_view Mnemonic;  // "" for an addressing variant
  AvrForm Form = AvrForm::None;
  uint16_t Base = 0;
  uint16_t Mask = 0;
  uint8_t Encode = 0;  // avr_encode bits
  uint8_t Words = 0;
  uint8_t Cycles = 0;
  uint8_t Flags = 0;   // avr_flag bits
  uint32_t Effects = 0;  // avr_effect bits
};

namespace avr_table_detail {
using namespace avr_encode;
using namespace avr_flag;
using namespace avr_effect;
inline constexpr AvrInstructionInfo kNoInstruction{};
inline constexpr AvrInstructionInfo kRows[kLastAvrInstruction] = {
#define KESTREL_AVR_ROW(n, name, mnemonic, form, base, mask, encode, words, cycles, flags, effects) \
  {n, #name, mnemonic, AvrForm::form, base, mask, encode, words, cycles, flags, effects},
    KESTREL_AVR_INSTRUCTIONS(KESTREL_AVR_ROW)
#undef KESTREL_AVR_ROW
};
constexpr bool RowsInOrder() {
  for (int i = 0; i < kLastAvrInstruction; ++i)
    if (kRows[i].Number != i + 1) return false;
  return true;
}
static_assert(RowsInOrder(), "one row per instruction number, in order");
}  // namespace avr_table_detail

// The row of an instruction number; an empty row (form None, no words) outside 1..136.
constexpr const AvrInstructionInfo& AvrInstructionOf(int n) {
  return n >= kFirstAvrInstruction && n <= kLastAvrInstruction ? avr_table_detail::kRows[n - 1]
                                                                : avr_table_detail::kNoInstruction;
}
