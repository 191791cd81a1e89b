// Optimizer benchmark: generated routines of thousands of QIR lines in the shapes the
// parser emits (arithmetic through temporaries, ifs, counting loops, calls, indirect
// reads and writes, delay loops, bit reads, foldable constants), optimised whole.
//
//   optimizer_bench [lines ...]     default: 1000 4000 16000, then a unit of 300 routines
//
// Prints the time of the best of three runs for each size. A single routine of some
// thousand lines should take well under a second.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AvrBackEnd.h"
#include "QirGenerator.h"
#include "unOptimizer.h"
#include "unQIR.h"

namespace {

using qir_generator::Generator;

double Run(int routines, int lines, int& before, int& after) {
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    TQIRmachine m;
    Generator g(m);
    for (int k = 0; k < routines; ++k) g.Routine(qir_generator::Joined("r", qir_generator::Num(k)), lines);
    before = m.Count();
    const auto t0 = std::chrono::steady_clock::now();
    RunOptimizer(m);
    const auto t1 = std::chrono::steady_clock::now();
    after = m.Count();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int k = 1; k < argc; ++k) {
    int v = 0;
    const char* end = argv[k] + std::char_traits<char>::length(argv[k]);
    if (std::from_chars(argv[k], end, v).ec == std::errc() && v > 0) sizes.push_back(v);
  }
  const bool defaults = sizes.empty();
  if (defaults) sizes = {1000, 4000, 16000};
  bool slow = false;
  for (int lines : sizes) {
    int before = 0, after = 0;
    const double ms = Run(1, lines, before, after);
    std::printf("one routine   %6d QIR lines -> %6d   %9.1f ms\n", before, after, ms);
    if (lines <= 5000 && ms >= 1000.0) slow = true;
  }
  if (defaults) {
    int before = 0, after = 0;
    const double ms = Run(300, 60, before, after);
    std::printf("300 routines  %6d QIR lines -> %6d   %9.1f ms\n", before, after, ms);
  }
  if (slow) std::printf("SLOW: a routine of a few thousand lines took a second or more\n");
  return slow ? 1 : 0;
}
