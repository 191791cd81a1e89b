// History texts of executed instructions.
#include "unAVRSimulator.h"

std::string TAVRSimulator::FormatInstruction(const TProgramRecord* rec) const {
  if (!rec) return std::string();
  if (rec->Number == 3 || rec->Number == 8)
    return FormatPairInstruction(rec->Number, LastPairRegister, LastImmediate);
  return "  " + std::to_string(rec->Number) + "\t" + rec->Op1 + ", " + rec->Op2;
}

std::string TAVRSimulator::FormatPairInstruction(int number, int pairRegister, int immediate) {
  return std::string("  ") + (number == 3 ? "ADIW" : "SBIW") + "\tR" + std::to_string(pairRegister) +
         ", " + std::to_string(immediate);
}
