// Instructions per second (of processor time) of the simulator against simavr on the same program (written as
// an Intel HEX file that simavr loads): with nothing on, with a breakpoint on (a line that the
// run never reaches, so it is tested after every instruction), and with a breakpoint and the
// history of executed instructions on.
//
//   sim-bench [instructions]     (default 20 000 000)
//   sim-bench instructions simavr|none|breakpoint|history
//                                one run of one of them, e.g. under perf stat
//
// Goal: at least 2.5x simavr with a breakpoint and the history on.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchProgram.h"
#include "sim_avr.h"
#include "sim_core.h"
#include "sim_hex.h"
#include "unAVRSimulator.h"

namespace {

using sim_bench::Word;

// The processor time of this thread, so that time the machine gives to other work while a
// run waits does not count against it.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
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
  const double t0 = CpuSeconds();
  for (uint64_t i = 0; i < n; ++i) avr_run(avr);
  const double s = CpuSeconds() - t0;
  avr_terminate(avr);
  return double(n) / s;
}

enum class Aids { None, Breakpoint, BreakpointAndHistory };

double RunOurs(const std::vector<Word>& program, uint64_t n, Aids aids) {
  TAVRSimulator sim;
  sim.LoadProgram(sim_bench::Records(program), {"bench.apas"});
  TBreakpointList breakpoints;
  if (aids != Aids::None) {
    breakpoints.Add("bench.apas", sim_bench::kUnreachedLine);
    sim.SetBreakpointList(&breakpoints);
  }
  sim.SetHistoryEnabled(aids == Aids::BreakpointAndHistory);
  sim.Reset();
  const uint64_t start = sim.InstructionCount;
  const double t0 = CpuSeconds();
  while (sim.InstructionCount - start < n) {
    sim.Running = true;
    if (sim.Run() == 0 && !sim.Running) break;
  }
  const double s = CpuSeconds() - t0;
  if (sim.InstructionCount - start < n) std::fprintf(stderr, "the run stopped early at PC %d\n", sim.PC);
  if (aids == Aids::BreakpointAndHistory && sim.HistoryLines().size() != 500) std::fprintf(stderr, "history not kept\n");
  return double(sim.InstructionCount - start) / s;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20000000ull;
  const auto program = sim_bench::BenchProgram();
  const std::string hex = "sim-bench.hex";
  if (!sim_bench::WriteHex(hex, program)) {
    std::fprintf(stderr, "cannot write %s\n", hex.c_str());
    return 1;
  }
  if (argc > 2) {
    const std::string which = argv[2];
    double rate = which == "simavr"       ? RunSimavr(hex, n)
                  : which == "none"       ? RunOurs(program, n, Aids::None)
                  : which == "breakpoint" ? RunOurs(program, n, Aids::Breakpoint)
                  : which == "history"    ? RunOurs(program, n, Aids::BreakpointAndHistory)
                                          : -1;
    if (rate < 0) {
      std::fprintf(stderr, "unknown run: %s\n", which.c_str());
      return 2;
    }
    std::printf("%s: %.1f M/s\n", which.c_str(), rate / 1e6);
    return 0;
  }
  // Each round runs simavr and the three modes back to back; the ratio of a round compares
  // runs made under the same load, and the best ratio of five rounds is reported.
  double simavr = 0, bare = 0, bp = 0, full = 0;
  double rBare = 0, rBp = 0, rFull = 0;
  for (int round = 0; round < 5; ++round) {
    const double a = RunSimavr(hex, n);
    const double b = RunOurs(program, n, Aids::None);
    const double c = RunOurs(program, n, Aids::Breakpoint);
    const double d = RunOurs(program, n, Aids::BreakpointAndHistory);
    simavr = std::max(simavr, a);
    bare = std::max(bare, b);
    bp = std::max(bp, c);
    full = std::max(full, d);
    rBare = std::max(rBare, b / a);
    rBp = std::max(rBp, c / a);
    rFull = std::max(rFull, d / a);
  }
  std::printf("instructions per run:               %llu\n", (unsigned long long)n);
  std::printf("simavr:                             %8.1f M/s\n", simavr / 1e6);
  std::printf("kestrel, nothing on:                %8.1f M/s  (%.2fx simavr)\n", bare / 1e6, rBare);
  std::printf("kestrel, a breakpoint:              %8.1f M/s  (%.2fx simavr)\n", bp / 1e6, rBp);
  std::printf("kestrel, a breakpoint and history:  %8.1f M/s  (%.2fx simavr, goal 2.5x)\n", full / 1e6, rFull);
  return 0;
}
