#pragma once
// The AVR instruction encoders: one per instruction number (1 to 136), each turning the
// operand texts of an instruction record into its opcode word, or two words for JMP, CALL,
// LDS and STS. The final assembler (unAVRUlb2Hex) resolves labels, data symbols and frame
// sizes for them through IOperandLookup; everything else is read from the operand texts.
#include <cstdint>
#include <optional>
#include <string>

// Results of an encoder. The final assembler reports a non-zero result r as entry r-1 of its
// message table, except EncodeUnreadableRegister, which ends the run as a general failure.
enum EncodeResult : int {
  EncodeOk = 0,
  EncodeNotRegister = 1,      // operand must be a register, or a pointer of no known form
  EncodeRegisterRange = 2,    // register (or I/O address) outside what the instruction allows
  EncodeConstantRange = 3,    // immediate, bit, flag, word constant or displacement out of range
  EncodeLabelNotFound = 4,
  EncodeAddressRange = 5,     // branch distance, jump target or data address out of range
  EncodeBadNumber = 10,       // a number that could not be read
  EncodeBadIoAddress = 11,    // an I/O operand that is neither a known symbol nor a number
  EncodeUnreadableRegister = 12,  // "r" followed by no number, where the register is not caught
};

// Answers of ParseRegister besides 0 (ok), 1 (no "r") and 2 (out of 0..31).
constexpr int RegisterUnreadable = -1;

// Names the final assembler resolves for the encoders; each answers -1 when not found.
class IOperandLookup {
public:
  virtual ~IOperandLookup() = default;
  // Word address of a code label (case-insensitive).
  virtual int LabelAddress(const std::string& name) const = 0;
  // Address of a data symbol or a constant in program memory.
  virtual int SymbolAddress(const std::string& name) const = 0;
  // "@name": low byte of a symbol's address; "@@name": its high byte.
  virtual int SymbolAddressByte(const std::string& text) const = 0;
  // "#Push_<routine>" / "#Pop_<routine>": the routine's frame adjustment in bytes.
  virtual int FrameAdjustValue(const std::string& text) const = 0;
  // The words of program memory when RJMP and RCALL reach all of it because the program
  // counter wraps around (4K words: a 12-bit distance reaches every word); 0 otherwise.
  virtual int WrappingFlashWords() const { return 0; }
};

// The distance of a relative jump or call as the chip adds it: on a flash of `wrapWords`
// words (see WrappingFlashWords) the program counter wraps, so the shorter way around counts.
inline constexpr int kWrappingFlashWords = 4096;
inline int64_t WrappedDistance(int64_t distance, int wrapWords) {
  if (wrapWords <= 0) return distance;
  const int64_t half = wrapWords / 2;
  int64_t d = (distance + half) % wrapWords;
  if (d < 0) d += wrapWords;
  return d - half;
}

// A lookup that knows nothing; every name answers -1.
class NoOperandLookup : public IOperandLookup {
public:
  int LabelAddress(const std::string&) const override { return -1; }
  int SymbolAddress(const std::string&) const override { return -1; }
  int SymbolAddressByte(const std::string&) const override { return -1; }
  int FrameAdjustValue(const std::string&) const override { return -1; }
};

struct EncoderInput {
  std::string Op0;      // first operand (UlbInstruction::Op1)
  std::string Op1;      // second operand (UlbInstruction::Op2)
  int32_t Address = 0;  // the instruction's own word address (UlbInstruction::Address)
};

struct EncoderOutput {
  std::string Word;   // opcode word, four upper-case hex digits
  std::string Word2;  // second word of a two-word instruction, else empty
  // ADIW and SBIW hand back the constant they encoded, in decimal, for the record.
  std::optional<std::string> ResolvedOp1;
};

// Encodes instruction `number` (1..136). On a non-zero result `out` is left untouched.
// Numbers outside 1..136 answer EncodeNotRegister without touching `out`; callers check the
// range first (the final assembler reports such a record on its own).
int EncodeInstruction(int number, const EncoderInput& in, const IOperandLookup& lookup, EncoderOutput& out);

// Number of program words the instruction occupies (2 for JMP, CALL, LDS, STS; else 1;
// 0 outside 1..136).
int EncodedWordCount(int number);

// Register operand: "r"/"R" and a decimal number, or two numbers joined by "+" that are added
// ("r24+1" is R25). 0 ok, 1 not beginning with "r", 2 outside 0..31, RegisterUnreadable when
// the rest is no number.
int ParseRegister(const std::string& text, int& n);
// Two registers: both must begin with "r" (else 1), then the first and the second are read
// and range-checked in turn.
int ParseRegisterPair(const std::string& textD, const std::string& textR, int& d, int& r);

// The integer syntax of operands: an optional sign, then decimal digits, or hexadecimal digits
// after "$" or "0x", with blanks around. Values must fit 32 bits (signed or unsigned).
std::optional<int64_t> ReadOperandInteger(const std::string& text);

// Four upper-case hexadecimal digits.
std::string WordText(uint32_t word);
