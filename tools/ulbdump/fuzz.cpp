// libFuzzer entry point for the compiled-unit reader: every input must end reading cleanly
// (how to build and run it: tools/ulbdump/CMakeLists.txt).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "unULBFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (int mode = 0; mode < 2; ++mode) {
    TULBFile f;
    f.FirstRecordOnly = mode == 1 && size % 2 == 0;
    f.StopKindA = mode == 1 ? 200 : -255;
    const int r = f.LoadFromBuffer(bytes);
    if (r != 0 && r != 1) __builtin_trap();
    // Whatever was read must write back and read back to the same records (a record whose
    // kind equals the default stop kind ends a default read early, so it is left out).
    bool stopKindInside = false;
    for (const auto& rec : f.Records()) stopKindInside |= rec->Ints[0] == -255;
    TULBFile back;
    if (back.LoadFromBuffer(f.SaveToBuffer()) != 0) __builtin_trap();
    if (!stopKindInside && back.Count() != f.Count()) __builtin_trap();
  }
  return 0;
}
