// libFuzzer target for the import of compiled-unit files: the input is "fz.ulb" of the build
// targets' fixed project, a unit without a source beside it that the main program uses, and
// each input is a whole build (`kestrel --build`: the unit imported, the program compiled,
// linked and written) with a symbol table of its own, so that every input is imported.
//
// The first byte says what the rest is. Even: the file's bytes as they are, a damaged file as
// the disk may hold it; unless its check matches it, the build must fail with a message that
// names the file. Odd: the records the rest holds, written again with a matching check, so
// that the importer's and the linker's own checks of hostile records are fuzzed behind it.
// Every input ends with an answer that agrees with its messages, as in pipeline_fuzz.
#include <cstddef>
#include <cstdint>
#include <string>

#include "UnitFreshness.h"
#include "build_fuzz_support.h"
#include "unULBFile.h"

using namespace buildfuzz;

namespace {

const char kUser[] = "program main;\nuses fz;\nbegin\nend.\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetUpBuildFuzz("unit_import_fuzz");
  if (!WriteFile(Work() / "p" / "main.apas", kUser, sizeof kUser - 1)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool seal = (data[0] & 1) != 0;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (seal) {
    // The records before any check the input ends with, as the reader takes them.
    TULBCheck check;
    std::size_t body = 0;
    std::string why;
    TestULBCheck(bytes, check, body, why);
    TULBFile records;
    records.LoadFromBuffer(std::string_view(bytes).substr(0, body));
    bytes = records.SaveToBuffer();
  }
  TULBFile read;
  const bool whole = read.LoadFromBuffer(bytes) == 0 && IsWholeUnitFile(read);

  const fs::path hex = Work() / "p" / "main.hex";
  std::error_code ec;
  fs::remove(hex, ec);
  if (!WriteFile(Work() / "p" / "fz.ulb", bytes.data(), bytes.size())) std::abort();
  Driver().FrontEnd().NewSymbolTable();
  std::string messages;
  const int code = Build(false, messages);
  CheckBuildAnswer(code, messages, hex);
  // A unit file that is not whole as written (changed, cut, added to, without a check) is
  // never built into a program, and the message names it.
  if (!whole && (code == 0 || messages.find("fz.ulb") == std::string::npos)) __builtin_trap();
  return 0;
}
