// Writes the golden vectors of the instruction tests: every opcode form with random
// register, SREG and memory states, the state after one step taken from simavr.
//   sim-golden <output file> [cases per form] [seed]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "OracleCase.h"
#include "SimavrOracle.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: sim-golden <output file> [cases per form] [seed]\n";
    return 2;
  }
  const int perForm = argc > 2 ? std::atoi(argv[2]) : 16;
  const uint32_t seed = argc > 3 ? uint32_t(std::strtoul(argv[3], nullptr, 10)) : 1;
  auto cases = simcheck::MakeCases(perForm, seed);
  std::ofstream out(argv[1], std::ios::binary);
  if (!out) {
    std::cerr << "cannot write " << argv[1] << "\n";
    return 1;
  }
  out << "# Simulator golden vectors from simavr: form, instruction number, core, program,\n"
         "# state before | state after one step. Regenerate with tools/sim-golden/regenerate.\n";
  for (auto& c : cases) {
    std::string error;
    if (!simcheck::RunInSimavr(c, error)) {
      std::cerr << c.Form << ": " << error << "\n";
      return 1;
    }
    out << simcheck::CaseToLine(c) << "\n";
  }
  std::cout << cases.size() << " cases written to " << argv[1] << "\n";
  return 0;
}
