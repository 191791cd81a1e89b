// kestrel-sim: runs a project's ".dbg" in the simulator without windows and prints the
// cycle count, the registers, SREG and the RAM ranges asked for.
//
//   kestrel-sim [--max N] [--ram ADDR:LEN]... [--break FILE:LINE]... file.dbg
//
// It resets the simulator (the reset vector's jump), then runs until the program's end loop
// (CFFF), a breakpoint, a simulator error, or N executed instructions. Exit status: 0 when
// the run stopped at the end loop, a breakpoint or the limit; 1 for a file that cannot be
// loaded (missing, damaged, no program) or a run that a simulator error stopped (the state
// is printed all the same); 2 for wrong arguments.
#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "NumberText.h"
#include "Paths.h"
#include "unULBFile.h"
#include "unAVRSimulator.h"

namespace {

bool ParseNumber(const std::string& text, uint64_t& value) {
  auto v = platform::TextToInt(text);
  if (!v || *v < 0) return false;
  value = uint64_t(*v);
  return true;
}

int Usage() {
  std::cerr << "usage: kestrel-sim [--max N] [--ram ADDR:LEN]... [--break FILE:LINE]... file.dbg\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t maxInstructions = 0;  // 0: no limit
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  TBreakpointList breakpoints;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--max" && i + 1 < argc) {
      if (!ParseNumber(argv[++i], maxInstructions)) return Usage();
    } else if (a == "--ram" && i + 1 < argc) {
      std::string r = argv[++i];
      auto colon = r.find(':');
      uint64_t addr, len;
      if (colon == std::string::npos || !ParseNumber(r.substr(0, colon), addr) ||
          !ParseNumber(r.substr(colon + 1), len) || addr > 0xFFFF || len > 0x10000)
        return Usage();
      ranges.emplace_back(addr, len);
    } else if (a == "--break" && i + 1 < argc) {
      std::string b = argv[++i];
      auto colon = b.rfind(':');
      uint64_t line;
      if (colon == std::string::npos || !ParseNumber(b.substr(colon + 1), line)) return Usage();
      breakpoints.Add(b.substr(0, colon), int(line));
    } else if (!a.empty() && a[0] != '-' && path.empty()) {
      path = a;
    } else {
      return Usage();
    }
  }
  if (path.empty()) return Usage();

  // The simulator takes what it can of a damaged file; a command-line run refuses it, so that
  // a missing or cut file never passes for a program that merely did nothing.
  {
    TULBFile check;
    if (!platform::FileExists(path)) {
      std::cerr << "kestrel-sim: " << path << ": file not found\n";
      return 1;
    }
    if (check.LoadFromFile(path) != 0 || check.ReadEnd() != TULBReadEnd::Terminated) {
      std::cerr << "kestrel-sim: " << path << ": damaged debug file: " << check.LastError() << "\n";
      return 1;
    }
  }
  TAVRSimulator sim;
  std::string error;
  sim.OnError = [&](const std::string& t) { error = t; };
  sim.OnInformation = [](const std::string& t) { std::cerr << "info: " << t << "\n"; };
  if (sim.LoadDebugInfo(path) != 0) {
    std::cerr << "kestrel-sim: " << path << ": " << sim.LoadError() << "\n";
    return 1;
  }
  if (sim.RecordCount() == 0) {
    std::cerr << "kestrel-sim: " << path << ": no program\n";
    return 1;
  }
  if (breakpoints.Count()) sim.SetBreakpointList(&breakpoints);
  sim.Reset();
  sim.Running = true;
  const uint64_t start = sim.InstructionCount;
  std::string stop = "end loop";
  for (;;) {
    const uint64_t done = sim.InstructionCount - start;
    if (maxInstructions && done >= maxInstructions) {
      stop = "limit";
      break;
    }
    int more;
    if (!maxInstructions || maxInstructions - done >= uint64_t(TAVRSimulator::RunSlice)) {
      more = sim.Run();
    } else {
      sim.Step();
      more = sim.Running ? 1 : 0;
    }
    if (more == 0) {
      if (!error.empty()) stop = error;
      else if (sim.Running) stop = "breakpoint";
      break;
    }
  }
  std::printf("stopped: %s\n", stop.c_str());
  std::printf("instructions: %llu\n", (unsigned long long)(sim.InstructionCount - start));
  std::printf("cycles: %lld\n", (long long)sim.CycleCount);
  std::printf("pc: 0x%04X\n", sim.PC);
  std::printf("line: %s:%d\n", sim.CurrentFile().c_str(), sim.CurrentLine());
  for (int r = 0; r < 32; ++r)
    std::printf("R%d = 0x%02X%s", r, sim.Data[r], r % 8 == 7 ? "\n" : "  ");
  TStatusRegister f = sim.StatusRegister();
  std::printf("SREG: 0x%02X I=%d T=%d H=%d S=%d V=%d N=%d Z=%d C=%d\n", sim.Data[ADDR_SREG], f.I, f.T, f.H,
              f.S, f.V, f.N, f.Z, f.C);
  std::printf("SP: 0x%04X\n", sim.Data[ADDR_SPL] | sim.Data[ADDR_SPH] << 8);
  for (const auto& [addr, len] : ranges) {
    for (uint64_t a = addr; a < addr + len; a += 16) {
      std::printf("RAM 0x%04X:", unsigned(a & 0xFFFF));
      for (uint64_t k = a; k < a + 16 && k < addr + len; ++k) std::printf(" %02X", sim.ReadData(int(k)));
      std::printf("\n");
    }
  }
  std::fflush(stdout);
  if (!error.empty()) {
    std::cerr << "kestrel-sim: " << path << ": simulator error: " << error << "\n";
    return 1;
  }
  return 0;
}
