// Instructions per second (of processor time) of the simulator against simavr on the same program (written as
// an Intel HEX file that simavr loads): with nothing on, with a breakpoint on (a line that the
// run never reaches, so it is tested after every instruction), and with a breakpoint and the
// history of executed instructions on.
//
//   sim-bench [instructions]     (default 20 000 000)
//   sim-bench instructions simavr|none|breakpoint|history
//                                one run of one of them, e.g. under perf stat
//
// Rates are instructions per second of processor time. Goal: at least 2.5x simavr with a
// breakpoint and the history on.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AvrCore.h"
#include "BenchProgram.h"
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
  auto core = testsupport::AvrCore::Make("atmega1280");
  if (!core || !core->LoadHex(hex)) return 0;
  const double t0 = CpuSeconds();
  core->RunPasses(n);
  return double(n) / (CpuSeconds() - t0);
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
  // Rounds of simavr and the three modes back to back. Printed: the best rate of each over
  // the rounds and the ratio of the best rates, and the median of the ratios within a round
  // (runs made under the same load), which a busy machine disturbs least.
  constexpr int kRounds = 7;
  std::vector<double> rates[4], ratios[3];
  for (int round = 0; round < kRounds; ++round) {
    const double a = RunSimavr(hex, n);
    const double mode[3] = {RunOurs(program, n, Aids::None), RunOurs(program, n, Aids::Breakpoint),
                            RunOurs(program, n, Aids::BreakpointAndHistory)};
    rates[0].push_back(a);
    for (int m = 0; m < 3; ++m) {
      rates[m + 1].push_back(mode[m]);
      ratios[m].push_back(mode[m] / a);
    }
  }
  auto best = [](std::vector<double> v) { return *std::max_element(v.begin(), v.end()); };
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const char* names[3] = {"nothing on:               ", "a breakpoint:             ", "a breakpoint and history: "};
  std::printf("instructions per run: %llu, rounds: %d\n", (unsigned long long)n, kRounds);
  std::printf("simavr:                            %8.1f M/s\n", best(rates[0]) / 1e6);
  for (int m = 0; m < 3; ++m)
    std::printf("kestrel, %s%8.1f M/s  %.2fx simavr (median of rounds %.2fx)%s\n", names[m], best(rates[m + 1]) / 1e6,
                best(rates[m + 1]) / best(rates[0]), median(ratios[m]), m == 2 ? ", goal 2.5x" : "");
  return 0;
}
