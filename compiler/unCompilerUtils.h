#pragma once
// Free helpers shared by the compiler, the code generator, the linker, the final assembler,
// the listing writer, the simulator and the IDE: the AVR instruction numbering with its
// mnemonics, instruction text, the freshness tests of compiled-unit files, the 4-byte float
// layouts, small tests on operand descriptors and operator words, and the code-assistant
// display texts. Everything here is stateless and reports no message.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------------------
// AVR instruction numbers. Every instruction record names its instruction by one of these
// numbers; the code generator, the encoders, the listing writer and the simulator's dispatch
// all key on them. The unnamed numbers between LD and ELPM (72-76, 78-81, 84-88, 90-93,
// 95-96, 98-99) are addressing variants of the named instruction before them; they have no
// mnemonic of their own.
enum AvrInstruction : int {
  aiNone = 0,
  aiADD = 1, aiADC = 2, aiADIW = 3, aiSUB = 4, aiSUBI = 5, aiSBC = 6, aiSBCI = 7, aiSBIW = 8,
  aiAND = 9, aiANDI = 10, aiOR = 11, aiORI = 12, aiEOR = 13, aiCOM = 14, aiNEG = 15,
  aiSBR = 16, aiCBR = 17, aiINC = 18, aiDEC = 19, aiTST = 20, aiCLR = 21, aiSER = 22,
  aiMUL = 23, aiMULS = 24, aiMULSU = 25, aiFMUL = 26, aiFMULS = 27, aiFMULSU = 28,
  aiRJMP = 29, aiIJMP = 30, aiEIJMP = 31, aiJMP = 32, aiRCALL = 33, aiICALL = 34,
  aiEICALL = 35, aiCALL = 36, aiRET = 37, aiRETI = 38, aiCPSE = 39, aiCP = 40, aiCPC = 41,
  aiCPI = 42, aiSBRC = 43, aiSBRS = 44, aiSBIC = 45, aiSBIS = 46, aiBRBS = 47, aiBRBC = 48,
  aiBREQ = 49, aiBRNE = 50, aiBRCS = 51, aiBRCC = 52, aiBRSH = 53, aiBRLO = 54, aiBRMI = 55,
  aiBRPL = 56, aiBRGE = 57, aiBRLT = 58, aiBRHS = 59, aiBRHC = 60, aiBRTS = 61, aiBRTC = 62,
  aiBRVS = 63, aiBRVC = 64, aiBRIE = 65, aiBRID = 66, aiMOV = 67, aiMOVW = 68, aiLDI = 69,
  aiLDS = 70, aiLD = 71, aiLDD = 77, aiSTS = 82, aiST = 83, aiSTD = 89, aiLPM = 94,
  aiELPM = 97, aiSPM = 100, aiIN = 101, aiOUT = 102, aiPUSH = 103, aiPOP = 104, aiLSL = 105,
  aiLSR = 106, aiROL = 107, aiROR = 108, aiASR = 109, aiSWAP = 110, aiBSET = 111,
  aiBCLR = 112, aiSBI = 113, aiCBI = 114, aiBST = 115, aiBLD = 116, aiSEC = 117,
  aiCLC = 118, aiSEN = 119, aiCLN = 120, aiSEZ = 121, aiCLZ = 122, aiSEI = 123, aiCLI = 124,
  aiSES = 125, aiCLS = 126, aiSEV = 127, aiCLV = 128, aiSET = 129, aiCLT = 130, aiSEH = 131,
  aiCLH = 132, aiBREAK = 133, aiNOP = 134, aiSLEEP = 135, aiWDR = 136,
};

constexpr int kFirstAvrInstruction = 1;
constexpr int kLastAvrInstruction = 136;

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
