#pragma once
// The fixed project the build fuzz targets build (an ATmega16 at 8 MHz, its main source the
// input), its program folder (Defs/ and Uses/ copied from the source tree) and one build
// driver for the whole run, set up as `kestrel --build` sets it up. Everything lives in a
// temporary folder under /dev/shm (else $TMPDIR), removed when the run ends; the
// configuration and cache folders point into it, so that a run touches nothing of the
// user's.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "BuildCommand.h"
#include "BuildDriver.h"
#include "TempDir.h"

namespace buildfuzz {

namespace fs = std::filesystem;

// Made at the first call (before the first input), removed at the end of the run.
inline fs::path Work() {
  static const TempDir dir("kestrel-build-fuzz");
  return dir.Path();
}

inline bool WriteFile(const fs::path& path, const void* data, std::size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

inline const char kProject[] =
    "[DeviceName]\nValue=ATMEGA16\n[DeviceClock]\nValue=8\n[MainUnit]\nValue=main.apas\n"
    "[ProjectFiles]\nCount=1\nValue0=main.apas\n[OtherFiles]\nCount=0\n[SearchPath]\nCount=0\n"
    "[EEPROMinfo]\nisused=0\n";

inline const char kWarmUp[] = "program main;\nbegin\nend.\n";

inline std::ostringstream& Out() {
  static std::ostringstream out;
  return out;
}

inline std::ostringstream& Err() {
  static std::ostringstream err;
  return err;
}

inline TBuildDriver& Driver() {
  static TBuildDriver* driver = [] {
    auto* d = new TBuildDriver(CreatePascalFrontEnd());
    SetUpCommandLineDriver(*d, TBuildArguments(), (Work() / "bin").string() + "/", Out(), Err());
    return d;
  }();
  return *driver;
}

inline int Build(bool all, std::string& messages) {
  Out().str("");
  Err().str("");
  const int code = BuildOneProject(Driver(), (Work() / "p" / "main.app").string(), all, Err());
  messages = Out().str() + Err().str();
  return code;
}

// Whether a row of the messages begins with `start`.
inline bool HasRow(const std::string& messages, const std::string& start) {
  std::istringstream lines(messages);
  for (std::string line; std::getline(lines, line);)
    if (line.compare(0, start.size(), start) == 0) return true;
  return false;
}

// Traps unless a build's answer agrees with its messages: a build that succeeds says
// "Success", has no error row and leaves the HEX file `hex`; a build that fails has an error
// row and never says "Success".
inline void CheckBuildAnswer(int code, const std::string& messages, const fs::path& hex) {
  const bool success = HasRow(messages, "S-100 ");
  const bool error = HasRow(messages, "E-");
  std::error_code ec;
  if (code == 0) {
    if (!success || error || !fs::exists(hex, ec)) __builtin_trap();
  } else {
    if (code != 1 || success || !error) __builtin_trap();
  }
}

// Lays out the folders and builds the warm-up program with every unit (the device's units
// compiled once, before the first input); a failure ends the run.
inline void SetUpBuildFuzz(const char* target) {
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
    std::fprintf(stderr, "%s: the warm-up build failed:\n%s", target, messages.c_str());
    std::abort();
  }
}

}  // namespace buildfuzz
