#pragma once
// The AVR instructions as every stage names and writes them: the instruction numbering with
// its mnemonics, the registers an instruction reads and writes, and the text of an
// instruction and of an assembler line. Stateless; reports no message.
#include <cstdint>
#include <string>
#include <string_view>

// The numbers (aiADD ...) and everything else of each come from the table.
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
