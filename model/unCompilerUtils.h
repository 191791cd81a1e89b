#pragma once
// Free helpers shared by the compiler, the code generator, the linker, the final assembler,
// the listing writer, the simulator and the IDE: the AVR instruction numbering with its
// mnemonics, instruction text, the freshness tests of compiled-unit files, the 4-byte float
// layouts, small tests on operand descriptors and operator words. Everything here is
// stateless and reports no message. (The helpers over the compiler's symbols are in
// SymbolUtils.h.)
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------------------
// AVR instructions: the numbers (aiADD ...) and everything else of each come from the table.
#include "AvrInstructionTable.h"

// True for 1..136.
bool IsAvrInstruction(int n);
// The mnemonic of n in upper case, or "" for an addressing variant or a number outside 1..136.
std::string_view MnemonicOf(int n);
// The text becomes n's mnemonic; for a number without a mnemonic, or outside 1..136, the
// text is left as it was.
void OpcodeToMnemonic(int n, std::string& text);
// The instruction number of a mnemonic, compared without regard to case; 0 for any other text.
int MnemonicToOpcode(std::string_view text);
// The named instruction an addressing variant belongs to (72 -> LD 71, 81 -> LDD 77,
// 98 -> ELPM 97); a named instruction answers itself; 0 outside 1..136.
int InstructionFamily(int n);
// Program-memory words the instruction takes: 2 for JMP, CALL, LDS and STS, 1 for every
// other number 1..136, 0 outside that range.
int InstructionWords(int n);

// The pointer an operand text names ("X", "x+", "-Y", "Z", "Z+12"; blanks around allowed): the
// low register of its pair (26, 28, 30), or -1 for any other text. `steps` tells whether the
// text pre-decrements or post-increments it ("-X", "X+"), which writes the pair.
int PointerOperand(std::string_view operand, bool& steps);

// The registers an instruction record reads and writes, by the effects column of the table
// and its two operand texts. Registers are bits (bit k: Rk).
struct AvrRegisterUse {
  uint32_t Reads = 0;
  uint32_t Writes = 0;
  // The registers of its register operands (both of a pair), read or written.
  uint32_t Operands = 0;
  // A written register operand whose text names no register the parser knows.
  bool UnknownWrite = false;
};
// Reads a register operand text: its number 0..31, or -1. Each stage passes the spelling it
// accepts.
using RegisterTextReader = int (*)(std::string_view text);
AvrRegisterUse RegisterUseOf(int n, std::string_view op1, std::string_view op2, RegisterTextReader reader);

// "R" and the register number an operand names: r16 and R16 give "R16", r24+1 gives "R25",
// an empty operand gives "R". A "+" offset that is not a number is kept as written
// ("r24+x" gives "R24+X") rather than guessed.
std::string NormaliseRegister(std::string_view operand);
// The assembler text of an instruction: mnemonic, TAB, operands separated by ", ", with the
// operands that are registers normalised. An instruction without operands ends with the TAB.
std::string FormatAsmInstruction(int n, std::string_view first, std::string_view second);

// An assembler line split into its mnemonic and up to three operands.
struct AsmLineParts {
  std::string mnemonic;
  std::string op1;
  std::string op2;
  std::string op3;
};
// Splits a line: the mnemonic runs to the first blank or TAB, operands are separated by ","
// and trimmed of surrounding blanks and control characters. An empty line leaves `parts`
// untouched and answers false. Callers trim the line first: a leading blank gives an empty
// mnemonic.
bool SplitAsmLine(std::string_view line, AsmLineParts& parts);
// The mnemonic and the first two, or the first three, operands of SplitAsmLine; an empty
// line leaves the outputs as they were.
void SplitAsmLine2(std::string_view line, std::string& mnemonic, std::string& op1,
                   std::string& op2);
void SplitAsmLine3(std::string_view line, std::string& mnemonic, std::string& op1,
                   std::string& op2, std::string& op3);

// ---------------------------------------------------------------------------------------
// Real values. The compiler, the optimizer's folding, the code generator and the run-time
// routines all hold a real as an IEEE 754 single, four bytes least significant first (the
// layout avr-gcc uses for float). The older "target float" layout (byte 0 mantissa 7..0,
// byte 1 mantissa 15..8, byte 2 sign in bit 7 and mantissa 22..16, byte 3 the biased
// exponent) survives only as a conversion at the edges that still speak it.
using FloatBytes = std::array<uint8_t, 4>;

// The IEEE single nearest to v (round to nearest even), including subnormals; magnitudes
// that round beyond the largest single give infinity, NaN gives a quiet NaN. A negative
// zero is stored as zero.
FloatBytes SingleBytes(double v);
// The value of four IEEE single bytes, exactly.
double SingleValue(const FloatBytes& bytes);
// Layout conversions between IEEE single bytes and the target float layout (lossless).
FloatBytes IeeeToTargetFloat(const FloatBytes& ieee);
FloatBytes TargetFloatToIeee(const FloatBytes& target);
// v in the target float layout, and back (same rounding as SingleBytes).
FloatBytes TargetFloatBytes(double v);
double TargetFloatValue(const FloatBytes& target);

// Reads a real's value text ("." as decimal separator, optional sign and exponent,
// surrounding blanks allowed) at double precision and gives its IEEE single bytes; nullopt
// when the text is no number or lies beyond the range of a double.
std::optional<FloatBytes> SingleBytesOfValueText(std::string_view text);

// ---------------------------------------------------------------------------------------
// Operand descriptors (unIntermObj.h).
class TIntermObj;
class TULBFile;

// A new real constant descriptor: StorageClass 1, ScopeClass 0, the real type template,
// TypeCode 7, Size 4, and the value as IEEE single bytes in ValueBytes (its ConstValue
// holds the same 32 bits).
std::unique_ptr<TIntermObj> NewFloatConstant(double v);
// The real value of a constant descriptor: TypeCode 7 reads the four ValueBytes as an IEEE
// single; any other type code reads the three-byte form (ValueBytes 0..2 as the single's
// bytes 1..3, byte 0 zero).
double FloatConstantValue(const TIntermObj& d);

// StorageClass 1 or 2. False for nullptr (so for the tests below).
bool IsConstant(const TIntermObj* d);
// Whether an integer operand makes the operation it joins signed: a variable of a signed
// type, or a negative constant. A constant that is not negative fits the unsigned type of
// any operation it joins, whatever type its literal or folding gave it (100000 types as a
// longint, yet a dword divided by it divides unsigned).
bool MakesOperationSigned(const TIntermObj* d);
// The frame mark (Descriptor byte 5) is 3.
bool IsFrameVariable(const TIntermObj* d);
// Whether an operand reaches a by-reference object: for a pointer (or untyped) d, the
// access mark of e when d has no child, else the first of d's child chain that is a
// pointer (false) or carries the reference mark (true).
bool PointsToReference(const TIntermObj* d, const TIntermObj* e);
// Whether an operand is (or leads through its children to) a routine.
bool IsRoutineOperand(const TIntermObj* d);
// k when v is 2 to the power k (k 0..31), 0 also for v = 0; -1 for anything else,
// negative values and 2^32 or more included.
int PowerOfTwoExponent(int64_t v);

// ---------------------------------------------------------------------------------------
// Compiled-unit files beside their sources. The compiled file of "dir/unit.apas" is
// "dir/unit.ulb": only the file name's extension is replaced, whatever its case.

// The file name without folder and extension ("a/b/Unit1.apas" -> "Unit1").
std::string UnitNameFromPath(const std::string& path);
// The compiled file that belongs to a unit source.
std::string CompiledUnitPath(const std::string& sourcePath);
// The clock text ("8", "7.3728", "zzz") of a compiled-unit file's last record when that is
// a clock record; "0" for a missing, unreadable or incomplete file or any other last record.
std::string ReadUnitClock(const std::string& ulbPath);
// True for a compiled-unit file as only a successful compile writes it: read to its
// terminator, a source-date record first and a clock record last. Anything else (cut
// short, or written by a compile that failed) must never be imported or linked.
bool IsWholeUnitFile(const TULBFile& file);
// Removes a unit's compiled file, if any (a compile that failed leaves none behind).
void RemoveUnitFile(const std::string& ulbPath);
// True when the compiled file of a unit source must be rebuilt: it is missing, is not a
// whole unit file (IsWholeUnitFile), or its source-date record's stamp differs from the
// source file's. A whole file whose source is missing counts as fresh.
bool IsUnitStale(const std::string& sourcePath);
// True when the compiled file of a unit source records (up to its first routine) a use of
// the unit `name`, compared without regard to case. A missing or unreadable file: false.
bool UnitUsesUnit(const std::string& sourcePath, const std::string& name);

// The export fingerprint of a compiled unit: a hash (16 hexadecimal digits) of everything a
// unit that uses it takes over when it imports it (routine headings, variables, constants and
// their values, types, and the fingerprints of the units it uses in turn), and of nothing
// else (source positions, frame sizes, code). The compiler stores it in Strs[0] of the
// source-date record; each uses record stores in Strs[1] the fingerprint of the used unit
// it was compiled against, so that a user of a changed unit is known to be stale.
std::string UnitExportFingerprint(const TULBFile& unit);
// The fingerprint stored in a compiled-unit file; "" for a missing or unreadable file or one
// written before fingerprints were stored.
std::string ReadUnitFingerprint(const std::string& ulbPath);

// ---------------------------------------------------------------------------------------
// Words of the expression parser, compared exactly (the parser passes lower case).
bool IsRelationalOperator(std::string_view w);      // < <= = <> >= >
bool IsAdditiveOperator(std::string_view w);        // + - or xor
bool IsMultiplicativeOperator(std::string_view w);  // * / div mod and shl shr in
bool IsUnaryOperator(std::string_view w);           // + - not @
// 1 for "record", 0 for "bitfield" (any case), 2 for any other word.
int StructKeywordKind(std::string_view w);
// Blanks removed, each "1" adds 2 to the power of its place counted from the right end
// (the last character has place 0); other characters add nothing, and so do places of 64
// or more.
int64_t BitStringValue(std::string_view text);
