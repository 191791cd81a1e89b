#pragma once
// The library units' inline assembler, taken out of their ".apas" sources and turned into
// a program image that the checks can run without the compiler: every asm line is written
// as the compiler hands it to the code generator (upper case, the mnemonic, a TAB and the
// operands without blanks), encoded with the project's own instruction encoders, and the
// same text is assembled with avr-as and linked with avr-ld as an independent check of the
// encoding and of the instruction set the library may use.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace e2e {

struct UnitAsmLine {
  bool IsLabel = false;
  std::string Text;  // the label's name, or the instruction line
  int SourceLine = 0;
};

struct UnitRoutine {
  std::string AsmName;  // the unit's name, "_" and the routine's name, in lower case
  std::vector<UnitAsmLine> Lines;
  bool OnlyAsm = true;  // the body holds nothing but asm blocks
};

struct UnitAsm {
  std::string UnitName;
  std::vector<UnitRoutine> Routines;
  const UnitRoutine* Find(const std::string& asmName) const;
};

// Reads the routines of a unit and the asm lines of their bodies; false with a message
// when the file cannot be read.
bool ReadUnitAsm(const std::string& path, UnitAsm& unit, std::string& error);

// One asm line of the source as the compiler passes it on: upper case, the mnemonic, a TAB,
// then the operands with every blank removed. A line that ends in ":" is a label. Empty
// after its "//" comment is removed: no line (false).
bool NormaliseAsmLine(const std::string& sourceLine, UnitAsmLine& line);

// The routines of a unit as one program: for each routine a call stub ("RCALL routine"
// followed by a jump to itself, where a run stops), then the routines themselves, each its
// label, its lines and a RET (the return the code generator puts at a routine's end).
struct LibraryImage {
  std::vector<uint16_t> Words;
  std::map<std::string, uint32_t> Labels;  // lower-case name -> word address
  std::map<std::string, uint32_t> Stubs;   // routine -> word address of its call stub
  std::string AssemblerText;               // the same program as avr-as source
};

// Encodes the program with the project's encoders; false with a message for a mnemonic
// that is not known or an operand the encoders refuse.
bool BuildLibraryImage(const UnitAsm& unit, LibraryImage& image, std::string& error);

// Whether avr-as, avr-ld and avr-objcopy can be run.
bool HaveAvrBinutils();
// Assembles and links the text for the given avr-as core ("avr2"), at address 0; false
// with the tools' messages on failure.
bool AssembleWithBinutils(const std::string& text, const std::string& core, std::vector<uint16_t>& words,
                          std::string& error);

}  // namespace e2e
