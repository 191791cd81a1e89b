// Instructions per second of the simulator against simavr on the same program (written as
// an Intel HEX file that simavr loads), with breakpoints and history on and off.
//
//   sim-bench [instructions]     (default 20 000 000)
//
// Goal: at least simavr's rate with breakpoints and history on, twice it with them off.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sim_avr.h"
#include "sim_core.h"
#include "sim_hex.h"
#include "unAVRSimulator.h"

namespace {

struct Word {
  int Number;  // instruction number, 0 for the second word of a two-word instruction
  uint16_t Value;
  int Line;
};

// A mixed workload: loads, stores, arithmetic, shifts, a counted loop, a call with pushes and
// a multiplication; an outer loop of 65535 rounds of about 800 instructions.
std::vector<Word> BenchProgram() {
  std::vector<Word> w(40, Word{134, 0x0000, 99});
  auto ldi = [](int d, int k) { return uint16_t(0xE000 | (k & 0xF0) << 4 | (d - 16) << 4 | (k & 15)); };
  auto at = [&](int a, int n, uint16_t v, int line) { w[a] = Word{n, v, line}; };
  at(0, 29, 0xC000 | 1, 1);                       // RJMP 2
  at(2, 69, ldi(16, 0xFF), 2);                    // SP = 0x21FF
  at(3, 102, 0xB800 | 0x30 << 5 | 16 << 4 | 0xD, 2);
  at(4, 69, ldi(16, 0x21), 2);
  at(5, 102, 0xB800 | 0x30 << 5 | 16 << 4 | 0xE, 2);
  at(6, 69, ldi(24, 0xFF), 3);                    // outer count
  at(7, 69, ldi(25, 0xFF), 3);
  at(8, 69, ldi(28, 0x00), 3);                    // Y = 0x0400
  at(9, 69, ldi(29, 0x04), 3);
  at(10, 69, ldi(26, 0x00), 4);                   // outer: X = 0x0200
  at(11, 69, ldi(27, 0x02), 4);
  at(12, 69, ldi(17, 100), 4);
  at(13, 72, 0x900D | 0 << 4, 5);                 // inner: LD R0, X+
  at(14, 1, 0x0C00 | 1 << 4 | 0, 5);              // ADD R1, R0
  at(15, 13, 0x2400 | 2 << 4 | 1, 5);             // EOR R2, R1
  at(16, 86, 0x8208 | 2 << 4, 6);                 // ST Y, R2
  at(17, 105, 0x0C00 | 3 << 4 | 3, 6);            // LSL R3
  at(18, 2, 0x1C00 | 3 << 4 | 0, 6);              // ADC R3, R0
  at(19, 5, 0x5000 | (17 - 16) << 4 | 1, 7);      // SUBI R17, 1
  at(20, 50, uint16_t(0xF401 | ((13 - 21) & 0x7F) << 3), 7);  // BRNE inner
  at(21, 33, uint16_t(0xD000 | ((30 - 22) & 0xFFF)), 8);     // RCALL sub
  at(22, 8, 0x9701 | (24 - 24) / 2 << 4, 9);      // SBIW R24, 1
  at(23, 50, uint16_t(0xF401 | ((10 - 24) & 0x7F) << 3), 9);  // BRNE outer
  at(24, 29, 0xCFFF, 10);                         // end loop
  at(30, 103, 0x920F | 16 << 4, 20);              // sub: PUSH R16
  at(31, 23, 0x9C00 | 2 << 4 | 3, 20);            // MUL R2, R3
  at(32, 68, 0x0100 | 2 << 4 | 0, 21);            // MOVW R4, R0
  at(33, 104, 0x900F | 16 << 4, 21);              // POP R16
  at(34, 37, 0x9508, 22);                         // RET
  return w;
}

bool WriteHex(const std::string& path, const std::vector<Word>& program) {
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

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double RunSimavr(const std::string& hex, uint64_t n) {
  avr_t* avr = avr_make_mcu_by_name("atmega1280");
  if (!avr) return 0;
  avr_init(avr);
  avr->log = 0;
  ihex_chunk_p chunks = nullptr;
  int count = read_ihex_chunks(hex.c_str(), &chunks);
  for (int i = 0; i < count; ++i) avr_loadcode(avr, chunks[i].data, chunks[i].size, chunks[i].baseaddr);
  free_ihex_chunks(chunks);
  avr->pc = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (uint64_t i = 0; i < n; ++i) avr_run(avr);
  double s = Seconds(t0);
  avr_terminate(avr);
  return double(n) / s;
}

double RunOurs(const std::vector<Word>& program, uint64_t n, bool extras) {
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
  TAVRSimulator sim;
  sim.LoadProgram(std::move(recs), {"bench.apas"});
  TBreakpointList breakpoints;
  if (extras) {
    for (int line = 50; line < 60; ++line) breakpoints.Add("bench.apas", line);
    sim.SetBreakpointList(&breakpoints);
    sim.SetHistoryEnabled(true);
  }
  sim.Reset();
  const uint64_t start = sim.InstructionCount;
  auto t0 = std::chrono::steady_clock::now();
  while (sim.InstructionCount - start < n) {
    sim.Running = true;
    if (sim.Run() == 0 && !sim.Running) break;
  }
  double s = Seconds(t0);
  if (extras && sim.HistoryLines().size() != 500) std::fprintf(stderr, "history not kept\n");
  return double(sim.InstructionCount - start) / s;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20000000ull;
  const auto program = BenchProgram();
  const std::string hex = "sim-bench.hex";
  if (!WriteHex(hex, program)) {
    std::fprintf(stderr, "cannot write %s\n", hex.c_str());
    return 1;
  }
  // Best of three rounds, interleaved, so that a busy machine disturbs all three alike.
  double simavr = 0, bare = 0, full = 0;
  for (int round = 0; round < 3; ++round) {
    simavr = std::max(simavr, RunSimavr(hex, n));
    bare = std::max(bare, RunOurs(program, n, false));
    full = std::max(full, RunOurs(program, n, true));
  }
  std::printf("instructions per run:                   %llu\n", (unsigned long long)n);
  std::printf("simavr:                                 %8.1f M/s\n", simavr / 1e6);
  std::printf("kestrel, breakpoints and history off:   %8.1f M/s  (%.2fx simavr, goal 2x)\n", bare / 1e6, bare / simavr);
  std::printf("kestrel, breakpoints and history on:    %8.1f M/s  (%.2fx simavr, goal 1x)\n", full / 1e6, full / simavr);
  return 0;
}
