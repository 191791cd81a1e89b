// History texts of executed instructions.
#include "unAVRSimulator.h"
#include "InstructionUtils.h"

std::string TAVRSimulator::FormatInstruction(const TProgramRecord* rec) const {
  if (!rec) return std::string();
  if (rec->Number == aiADIW || rec->Number == aiSBIW)
    return FormatPairInstruction(rec->Number, LastPairRegister, LastImmediate);
  return "  " + FormatAsmInstruction(rec->Number, rec->Op1, rec->Op2);
}

// ADIW and SBIW show the register pair and constant of this execution, not the operand texts.
std::string TAVRSimulator::FormatPairInstruction(int number, int pairRegister, int immediate) {
  std::string mnemonic;
  OpcodeToMnemonic(number, mnemonic);
  return "  " + mnemonic + "\tR" + std::to_string(pairRegister) + ", " + std::to_string(immediate);
}
