#pragma once
// What the code generator knows of an operand by itself, without emitting anything: the
// assembler text of each of its bytes, where it lives (register, frame, memory, constant,
// address), how wide its value is and the registers it covers. Every part of the generator
// asks these; none of them has state.
#include <cstdint>
#include <string>
#include <string_view>

#include "unIntermObj.h"

namespace avr_operand {

// Operand tests.
bool IsSigned(const TIntermObj* op);
bool IsIoAddress(const TIntermObj* op);
bool IsRegisterOperand(const TIntermObj* op);
bool IsFrameOperand(const TIntermObj* op);
bool IsIndirect(const TIntermObj* op);

// The largest displacement of LDD and STD, and the largest immediate of ADIW and SBIW.
inline constexpr int64_t kMaxDisplacement = 63;

// The assembler text of byte k (0..3) of an operand.
std::string ByteText(const TIntermObj* op, int k);
// The frame text of an operand plus k: "Y+" and its frame offset plus k.
std::string FrameText(const TIntermObj* op, int k);

enum class Place {
  Register,      // a register operand ("R16", "R16+2", "R26")
  Frame,         // "Y+" offset
  Indirect,      // through X
  Constant,      // value bytes
  AddrRam,       // constant: the data-memory address of a variable ("@x", "@@x", 0, 0)
  AddrProgram,   // constant: the program-memory address of an object (byte address)
  AddrRoutine,   // constant: the word address of a routine
  Io,            // a global at an I/O address (IN, OUT)
  Ram,           // any other global (LDS, STS)
};
Place PlaceOf(const TIntermObj* op);
// Register number of byte k of a register operand, -1 when it names none.
int RegisterNumber(const TIntermObj* op, int k);
// Mask of the registers a register operand covers (bit n for Rn); 0 for other places.
uint32_t RegisterMask(const TIntermObj* op, int bytes = -1);
// Bytes a value occupies, by its type (1, 2 or 4), falling back to its size.
int ValueWidth(const TIntermObj* op);
// Bytes of a value of an operand type code: 1, 2 or 4 (reals 4); 0 for any other code.
int TypeWidth(int typeCode);
// The member of the move that a destination takes: 0 nothing, 1, 2 or 4 bytes, -1 a block
// copy.
int MoveMemberWidth(const TIntermObj* dest);
// The name an address constant refers to.
const TIntermObj* AddressTarget(const TIntermObj* op);
// A 16-bit register of the device (a volatile word at a fixed address, such as TCNT1 or
// OCR1A) latches its high byte in a shared temporary register: it must be written high
// byte first (and read low byte first, the order of every read).
bool HighByteFirst(const TIntermObj* dest, int width);

// "R" and the number.
std::string Reg(int n);
// The register a text names ("R16", "r16", "R16+2" is R18), -1 for any other text.
int RegisterOfText(std::string_view text);
inline std::string Decimal(int64_t v) { return std::to_string(v); }

}  // namespace avr_operand
