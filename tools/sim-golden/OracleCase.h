#pragma once
// One-instruction cases for checking the simulator against simavr: a small program, the
// instruction under test at a word address, the CPU state before it, and the state after
// one step (filled in by the oracle, or read back from the golden file).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace simcheck {

// Data bytes that both simulators treat as plain memory and that every case compares.
constexpr uint16_t kSramStart = 0x200, kSramEnd = 0x21FF;  // ATmega1280/2560 SRAM
constexpr uint16_t kGpior[3] = {0x3E, 0x4A, 0x4B};

struct CpuState {
  uint8_t R[32] = {};
  uint8_t SREG = 0;
  uint16_t SP = 0;
  uint8_t RAMPZ = 0, EIND = 0;
  uint32_t PC = 0;      // word address
  uint64_t Cycles = 0;  // cycles of the step (after-state only)
  std::vector<std::pair<uint16_t, uint8_t>> Mem;  // SRAM and GPIOR bytes that are not 0

  bool operator==(const CpuState&) const = default;
};

struct OracleCase {
  std::string Form;       // readable name of the opcode form
  int Number = 0;         // instruction number of the record under test
  std::string Core = "atmega1280";
  uint32_t PC = 0;        // word address of the instruction
  uint32_t ProgramWords = 0;
  std::vector<std::pair<uint32_t, uint16_t>> Flash;  // program words that are not 0
  uint32_t UntilPC = 0xFFFFFFFF;  // when set: run simavr until PC reaches it (delay loops)
  int CycleAdjust = 0;    // intended difference to simavr's count (see the form table)
  CpuState Before, After;

  uint16_t FlashWord(uint32_t address) const;
  bool TwoWord() const;   // the instruction under test has a second word
};

std::string CaseToLine(const OracleCase& c);
// Reads a line written by CaseToLine; false for a malformed line.
bool CaseFromLine(const std::string& line, OracleCase& c);
std::string StateToText(const CpuState& s);

// Every opcode form with `perForm` random states each, deterministic for a given seed.
std::vector<OracleCase> MakeCases(int perForm, uint32_t seed);

}  // namespace simcheck
