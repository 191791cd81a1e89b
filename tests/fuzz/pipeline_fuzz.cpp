// libFuzzer target for the whole tool chain: the input is the main source of a fixed project
// (an ATmega16 at 8 MHz), built as `kestrel --build` builds it: compiled, linked, written as
// HEX and listings. One build driver serves the whole run, as the IDE keeps one across its
// builds: the device's units stay loaded, so an input costs its own compile, link and
// outputs, not the device set-up again, and what one build leaves for the next is fuzzed too. Every input ends with an answer that agrees with its messages: a build
// that succeeds says "Success", has no error row and leaves a HEX file; a build that fails
// has an error row and never says "Success".
//
// The program folder (Defs/ and Uses/ copied from the source tree) and the project folder
// are made once in a temporary folder under /dev/shm (else $TMPDIR), removed when the run ends; the
// configuration and cache folders point into it, so that a run touches nothing of the
// user's. The device units are compiled once, before the first input, so each input builds
// its own source against them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "BuildCommand.h"
#include "BuildDriver.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

// Made at the first call (before the first input), removed at the end of the run.
fs::path Work() {
  static const TempDir dir("kestrel-pipeline-fuzz");
  return dir.Path();
}

bool WriteFile(const fs::path& path, const void* data, std::size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

const char kProject[] =
    "[DeviceName]\nValue=ATMEGA16\n[DeviceClock]\nValue=8\n[MainUnit]\nValue=main.apas\n"
    "[ProjectFiles]\nCount=1\nValue0=main.apas\n[OtherFiles]\nCount=0\n[SearchPath]\nCount=0\n"
    "[EEPROMinfo]\nisused=0\n";

const char kWarmUp[] = "program main;\nbegin\nend.\n";

std::ostringstream& Out() {
  static std::ostringstream out;
  return out;
}

std::ostringstream& Err() {
  static std::ostringstream err;
  return err;
}

TBuildDriver& Driver() {
  static TBuildDriver* driver = [] {
    auto* d = new TBuildDriver(CreatePascalFrontEnd());
    SetUpCommandLineDriver(*d, TBuildArguments(), (Work() / "bin").string() + "/", Out(), Err());
    return d;
  }();
  return *driver;
}

int Build(bool all, std::string& messages) {
  Out().str("");
  Err().str("");
  const int code = BuildOneProject(Driver(), (Work() / "p" / "main.app").string(), all, Err());
  messages = Out().str() + Err().str();
  return code;
}

bool HasRow(const std::string& messages, const std::string& start) {
  std::istringstream lines(messages);
  for (std::string line; std::getline(lines, line);)
    if (line.compare(0, start.size(), start) == 0) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PreferMemoryTempDir();
  setenv("XDG_CONFIG_HOME", (Work() / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (Work() / "cache").c_str(), 1);
  std::error_code ec;
  for (const char* d : {"Defs", "Uses"}) {
    fs::create_directories(Work() / "bin" / d, ec);
    for (const auto& e : fs::directory_iterator(fs::path(KESTREL_SOURCE_DIR) / d, ec))
      if (e.path().extension() == ".apas") fs::copy_file(e.path(), Work() / "bin" / d / e.path().filename(), ec);
  }
  fs::create_directories(Work() / "p", ec);
  if (!WriteFile(Work() / "p" / "main.app", kProject, sizeof kProject - 1) ||
      !WriteFile(Work() / "p" / "main.apas", kWarmUp, sizeof kWarmUp - 1))
    std::abort();
  std::string messages;
  if (Build(true, messages) != 0) {
    std::fprintf(stderr, "pipeline fuzz: the warm-up build failed:\n%s", messages.c_str());
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const fs::path hex = Work() / "p" / "main.hex";
  std::error_code ec;
  fs::remove(hex, ec);
  if (!WriteFile(Work() / "p" / "main.apas", data, size)) std::abort();
  std::string messages;
  const int code = Build(false, messages);
  const bool success = HasRow(messages, "S-100 ");
  const bool error = HasRow(messages, "E-");
  if (code == 0) {
    if (!success || error || !fs::exists(hex, ec)) __builtin_trap();
  } else {
    if (code != 1 || success || !error) __builtin_trap();
  }
  return 0;
}
