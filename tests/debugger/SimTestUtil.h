/*
 * Builds small AVR programs from opcode words and replays single-instruction oracle cases on the
 * simulator. The encoders make the words, Instr wraps a word in a program record, and
 * ProgramBuilder gives such records consecutive addresses. RunOurs loads a case's flash words,
 * sets the state from before the instruction, runs one Step and reads the state back in the form
 * the oracle uses.
 */
#pragma once
// Helpers of the simulator tests: programs built from opcode words, and the oracle-case
// runner on our simulator.
#include <string>
#include <vector>

#include "OracleCase.h"
#include "unAVRSimulator.h"

namespace simtest {

// A negative w2 means a one-word instruction; any value from 0 up, 0 included, marks the record as
// two words long.
inline TProgramRecord Instr(int address, int number, uint16_t w1, int line = 0, int file = 0,
                            int w2 = -1) {
  TProgramRecord r;
  r.Kind = 210;
  r.Number = number;
  r.Address = address;
  r.Line = line;
  r.FileIndex = file;
  r.Word1 = w1;
  r.OpcodeValid = true;
  if (w2 >= 0) {
    r.TwoWord = true;
    r.Word2 = uint16_t(w2);
  }
  return r;
}

// Opcode words of the instructions the tests use.
inline uint16_t LDI(int d, int k) { return uint16_t(0xE000 | (k & 0xF0) << 4 | (d - 16) << 4 | (k & 15)); }
// k counts words from the next instruction and is cut to 12 bits, so a negative k jumps back:
// RJMP(-1) is 0xCFFF, a jump to itself, the same word as END_LOOP.
inline uint16_t RJMP(int k) { return uint16_t(0xC000 | (k & 0xFFF)); }
inline uint16_t RCALL(int k) { return uint16_t(0xD000 | (k & 0xFFF)); }
// The 7-bit offset sits in bits 3 to 9: BRNE(-2) gives 0x7E << 3 = 0x3F0, so the word is 0xF7F1.
inline uint16_t BRNE(int k) { return uint16_t(0xF401 | (k & 0x7F) << 3); }
inline uint16_t DEC(int d) { return uint16_t(0x940A | d << 4); }
inline uint16_t INC(int d) { return uint16_t(0x9403 | d << 4); }
// d must be 16 to 31, as four bits hold d - 16. The constant is split into two nibbles: SUBI(17,
// 0x2A) is 0x521A.
inline uint16_t SUBI(int d, int k) { return uint16_t(0x5000 | (k & 0xF0) << 4 | (d - 16) << 4 | (k & 15)); }
constexpr uint16_t NOP = 0x0000, RET = 0x9508, END_LOOP = 0xCFFF;

// A program built record by record, each at the next free word address.
class ProgramBuilder {
public:
  int Here() const { return next_; }
  ProgramBuilder& At(int address) { next_ = address; return *this; }
  ProgramBuilder& Add(int number, uint16_t w1, int line, int file = 0, int w2 = -1) {
    records_.push_back(Instr(next_, number, w1, line, file, w2));
    next_ += w2 >= 0 ? 2 : 1;
    return *this;
  }
  // Moves the records out but leaves the next address as it was.
  std::vector<TProgramRecord> Take() { return std::move(records_); }

private:
  std::vector<TProgramRecord> records_;
  int next_ = 0;
};

// Runs an oracle case on our simulator: one Step from the case's state.
inline simcheck::CpuState RunOurs(const simcheck::OracleCase& c) {
  TAVRSimulator sim;
  std::vector<TProgramRecord> recs;
  for (uint32_t a = 0; a < c.ProgramWords; ++a) {
    if (a == c.PC) {
      recs.push_back(Instr(int(a), c.Number, c.FlashWord(a), 1, 0,
                           c.TwoWord() ? int(c.FlashWord(a + 1)) : -1));
      // The second word belongs to the record just added and must not get one of its own.
      if (c.TwoWord()) ++a;
    } else {
      recs.push_back(Instr(int(a), 134, c.FlashWord(a), 2, 0));
    }
  }
  sim.LoadProgram(std::move(recs), {"case.apas"});
  const simcheck::CpuState& b = c.Before;
  for (int i = 0; i < 32; ++i) sim.Data[i] = b.R[i];
  for (const auto& [a, v] : b.Mem) sim.Data[a] = v;
  sim.Data[ADDR_SREG] = b.SREG;
  sim.Data[ADDR_SPL] = uint8_t(b.SP);
  sim.Data[ADDR_SPH] = uint8_t(b.SP >> 8);
  sim.Data[ADDR_RAMPZ] = b.RAMPZ;
  sim.Data[ADDR_EIND] = b.EIND;
  sim.SetPC(int(c.PC));
  sim.Running = true;
  const int64_t start = sim.CycleCount;
  sim.Step();
  simcheck::CpuState s;
  for (int i = 0; i < 32; ++i) s.R[i] = sim.Data[i];
  s.SREG = sim.Data[ADDR_SREG];
  s.SP = uint16_t(sim.Data[ADDR_SPL] | sim.Data[ADDR_SPH] << 8);
  s.RAMPZ = sim.Data[ADDR_RAMPZ];
  s.EIND = sim.Data[ADDR_EIND];
  s.PC = uint32_t(sim.PC);
  s.Cycles = uint64_t(sim.CycleCount - start);
  // Only non-zero bytes are listed, so an address absent from Mem means zero.
  for (uint16_t g : simcheck::kGpior)
    if (sim.Data[g]) s.Mem.emplace_back(g, sim.Data[g]);
  for (uint32_t a = simcheck::kSramStart; a <= simcheck::kSramEnd; ++a)
    if (sim.Data[a]) s.Mem.emplace_back(uint16_t(a), sim.Data[a]);
  return s;
}

}  // namespace simtest
