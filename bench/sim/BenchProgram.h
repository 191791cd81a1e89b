#pragma once
// The program that both simulator benchmarks run: a mixed workload of loads, stores,
// arithmetic, shifts, a counted loop, a call with pushes and a multiplication; an outer loop
// of 65535 rounds of about 800 instructions, started again without end. Line 10 (an end loop
// behind the jump back) is never reached, so a breakpoint there is tested after every
// instruction of a run without ever stopping it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "AvrInstructionTable.h"
#include "unDebugger.h"

namespace sim_bench {

constexpr int kUnreachedLine = 10;

struct Word {
  int Number;  // instruction number, 0 for the second word of a two-word instruction
  uint16_t Value;
  int Line;
};

inline std::vector<Word> BenchProgram() {
  std::vector<Word> w(40, Word{aiNOP, 0x0000, 99});
  auto ldi = [](int d, int k) { return uint16_t(0xE000 | (k & 0xF0) << 4 | (d - 16) << 4 | (k & 15)); };
  auto at = [&](int a, int n, uint16_t v, int line) { w[a] = Word{n, v, line}; };
  at(0, aiRJMP, 0xC000 | 1, 1);                         // RJMP 2
  at(2, aiLDI, ldi(16, 0xFF), 2);                       // SP = 0x21FF
  at(3, aiOUT, 0xB800 | 0x30 << 5 | 16 << 4 | 0xD, 2);
  at(4, aiLDI, ldi(16, 0x21), 2);
  at(5, aiOUT, 0xB800 | 0x30 << 5 | 16 << 4 | 0xE, 2);
  at(6, aiLDI, ldi(24, 0xFF), 3);                       // outer count
  at(7, aiLDI, ldi(25, 0xFF), 3);
  at(8, aiLDI, ldi(28, 0x00), 3);                       // Y = 0x0400
  at(9, aiLDI, ldi(29, 0x04), 3);
  at(10, aiLDI, ldi(26, 0x00), 4);                      // outer: X = 0x0200
  at(11, aiLDI, ldi(27, 0x02), 4);
  at(12, aiLDI, ldi(17, 100), 4);
  at(13, aiLD_XINC, 0x900D | 0 << 4, 5);                // inner: LD R0, X+
  at(14, aiADD, 0x0C00 | 1 << 4 | 0, 5);                // ADD R1, R0
  at(15, aiEOR, 0x2400 | 2 << 4 | 1, 5);                // EOR R2, R1
  at(16, aiST_Y, 0x8208 | 2 << 4, 6);                   // ST Y, R2
  at(17, aiLSL, 0x0C00 | 3 << 4 | 3, 6);                // LSL R3
  at(18, aiADC, 0x1C00 | 3 << 4 | 0, 6);                // ADC R3, R0
  at(19, aiSUBI, 0x5000 | (17 - 16) << 4 | 1, 7);       // SUBI R17, 1
  at(20, aiBRNE, uint16_t(0xF401 | ((13 - 21) & 0x7F) << 3), 7); // BRNE inner
  at(21, aiRCALL, uint16_t(0xD000 | ((30 - 22) & 0xFFF)), 8); // RCALL sub
  at(22, aiSBIW, 0x9701 | (24 - 24) / 2 << 4, 9);       // SBIW R24, 1
  at(23, aiBRNE, uint16_t(0xF401 | ((10 - 24) & 0x7F) << 3), 9); // BRNE outer
  at(24, aiRJMP, uint16_t(0xC000 | ((6 - 25) & 0xFFF)), 9); // RJMP 6: again
  at(25, aiRJMP, 0xCFFF, 10);                           // end loop, never reached
  at(30, aiPUSH, 0x920F | 16 << 4, 20);                 // sub: PUSH R16
  at(31, aiMUL, 0x9C00 | 2 << 4 | 3, 20);               // MUL R2, R3
  at(32, aiMOVW, 0x0100 | 2 << 4 | 0, 21);              // MOVW R4, R0
  at(33, aiPOP, 0x900F | 16 << 4, 21);                  // POP R16
  at(34, aiRET, 0x9508, 22);                            // RET
  return w;
}

inline bool WriteHex(const std::string& path, const std::vector<Word>& program) {
  std::ofstream out(path);
  if (!out) return false;
  std::vector<uint8_t> bytes;
  for (const Word& w : program) {
    bytes.push_back(uint8_t(w.Value));
    bytes.push_back(uint8_t(w.Value >> 8));
  }
  char line[80];
  for (size_t a = 0; a < bytes.size(); a += 16) {
    size_t n = std::min<size_t>(16, bytes.size() - a);
    unsigned sum = unsigned(n) + unsigned(a >> 8) + unsigned(a & 0xFF);
    int len = std::snprintf(line, sizeof line, ":%02X%04X00", unsigned(n), unsigned(a));
    for (size_t k = 0; k < n; ++k) {
      len += std::snprintf(line + len, sizeof line - size_t(len), "%02X", bytes[a + k]);
      sum += bytes[a + k];
    }
    std::snprintf(line + len, sizeof line - size_t(len), "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    out << line << "\n";
  }
  out << ":00000001FF\n";
  return bool(out);
}

// The program as the debugger's instruction records of one source file.
inline std::vector<TProgramRecord> Records(const std::vector<Word>& program) {
  std::vector<TProgramRecord> recs;
  for (size_t a = 0; a < program.size(); ++a) {
    TProgramRecord r;
    r.Kind = 210;
    r.Number = program[a].Number;
    r.Address = int(a);
    r.Line = program[a].Line;
    r.FileIndex = 0;
    r.Word1 = program[a].Value;
    r.OpcodeValid = true;
    recs.push_back(r);
  }
  return recs;
}

}  // namespace sim_bench
