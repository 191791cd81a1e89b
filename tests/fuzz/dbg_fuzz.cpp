// libFuzzer target for the debug-file loader: a ".dbg" of any content either loads or is
// refused with a message, and a loaded program runs a few thousand instructions from reset
// without leaving the simulator's memory (hostile opcodes, jumps outside the program and
// wild pointers included).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "TempDir.h"
#include "unAVRSimulator.h"

namespace {

constexpr int kSteps = 2000;

// The input's file, in a temporary folder made before the first input and removed at the
// end of the run.
const std::string& DbgPath() {
  static const TempDir dir("kestrel-dbg-fuzz");
  static const std::string path = dir / "input.dbg";
  return path;
}

bool WriteFile(const std::string& path, const uint8_t* data, std::size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PreferMemoryTempDir();
  DbgPath();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (!WriteFile(DbgPath(), data, size)) std::abort();
  TAVRSimulator sim;
  std::string error;
  sim.OnError = [&](const std::string& t) { error = t; };
  if (sim.LoadDebugInfo(DbgPath()) != 0) {
    if (sim.LoadError().empty() || sim.RecordCount() != 0) __builtin_trap();
    return 0;
  }
  if (sim.RecordCount() == 0) return 0;
  sim.Reset();
  sim.Running = true;
  for (int i = 0; i < kSteps && sim.Running && error.empty(); ++i)
    if (sim.Step() != 0) break;
  return 0;
}
