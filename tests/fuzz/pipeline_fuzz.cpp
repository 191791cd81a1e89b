// libFuzzer target for the whole tool chain: the input is the main source of a fixed project
// (an ATmega16 at 8 MHz), built as `kestrel --build` builds it: compiled, linked, written as
// HEX and listings. One build driver serves the whole run, as the IDE keeps one across its
// builds: the device's units stay loaded, so an input costs its own compile, link and
// outputs, not the device set-up again, and what one build leaves for the next is fuzzed
// too. Every input ends with an answer that agrees with its messages: a build that succeeds
// says "Success", has no error row and leaves a HEX file; a build that fails has an error
// row and never says "Success".
//
// The folders and the driver: build_fuzz_support.h.
#include <cstddef>
#include <cstdint>
#include <string>

#include "build_fuzz_support.h"

using namespace buildfuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetUpBuildFuzz("pipeline_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const fs::path hex = Work() / "p" / "main.hex";
  std::error_code ec;
  fs::remove(hex, ec);
  if (!WriteFile(Work() / "p" / "main.apas", data, size)) std::abort();
  std::string messages;
  CheckBuildAnswer(Build(false, messages), messages, hex);
  return 0;
}
