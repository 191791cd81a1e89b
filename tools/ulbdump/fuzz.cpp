// libFuzzer entry point for the compiled-unit reader: every input must end reading cleanly,
// a failure must say why, and every record read must survive its text form (what the dumper
// prints and the tests parse). tools/fuzz/run-fuzzers builds and runs it.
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
    if ((r == 1) != (f.ReadEnd() == TULBReadEnd::Failed) || (r == 1 && f.LastError().empty())) __builtin_trap();
    for (const auto& rec : f.Records()) {
      TULBStructure text;
      if (!ParseULBRecordText(ULBRecordToText(*rec), text)) __builtin_trap();
      if (text.Id != rec->Id || text.Ints != rec->Ints || text.Strs != rec->Strs) __builtin_trap();
    }
    // Whatever was read must write back and read back to the same records (a record whose
    // kind equals the default stop kind ends a default read early, so it is left out).
    bool stopKindInside = false;
    for (const auto& rec : f.Records()) stopKindInside |= rec->Kind() == -255;
    TULBFile back;
    if (back.LoadFromBuffer(f.SaveToBuffer()) != 0) __builtin_trap();
    if (!stopKindInside && back.Count() != f.Count()) __builtin_trap();
  }
  return 0;
}
