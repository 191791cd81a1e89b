#pragma once
// The end-to-end harness: build a project with `kestrel --build`, load its ".hex" into
// simavr for the project's device at the project's clock, run until the program's final
// jump to itself, and read its globals at the addresses that the ".dbg" debug-variable
// records give.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AvrCore.h"
#include "TempDir.h"

namespace e2e {

using testsupport::AvrCore;

// The `kestrel` program of this build tree, and whether it is there.
std::string KestrelPath();
bool HaveKestrel();

// Whether this tree's `kestrel --build` turns the smallest program into a HEX file; when
// not, `why` holds the build's output. Asked once per process.
bool PipelineBuildsPrograms(std::string& why);

// In a test: skips it when this build has no `kestrel` program, and fails it when `kestrel`
// cannot build the smallest program (every later check would fail for that one reason).
#define E2E_REQUIRE_PIPELINE()                                            \
  do {                                                                    \
    if (!::e2e::HaveKestrel()) GTEST_SKIP() << "no kestrel program";      \
    std::string pipelineProblem;                                          \
    ASSERT_TRUE(::e2e::PipelineBuildsPrograms(pipelineProblem)) << pipelineProblem; \
  } while (0)

// A private program folder for the builds of one test process: a copy of `kestrel` with
// copies of the source tree's Defs/ and Uses/ beside it, so that the compiled units that a
// build writes next to their sources never touch the tree or another test's build.
class Toolchain {
public:
  static Toolchain& Get();
  // Empty when the folder is ready, else why not.
  const std::string& Problem() const { return problem_; }
  std::string Kestrel() const;

private:
  Toolchain();
  std::unique_ptr<TempDir> dir_;
  std::string problem_;
};

struct BuildOutcome {
  int ExitCode = -1;
  std::string Output;  // standard output and error, as printed
};
// Runs `kestrel --build` (or `--build-all`) on the project file, with the build options
// (such as "--no-optimize") before it.
BuildOutcome BuildProject(const std::string& kestrel, const std::string& appPath, bool buildAll = false,
                          const std::vector<std::string>& options = {});

// A way to build the test programs: the optimizer on (the default) or off. Every program
// and sample project must give the same results with either.
struct OptimizerSetting {
  std::string Name;                  // for test names: "on", "off"
  std::vector<std::string> Options;  // the build options that make it
};
const std::vector<OptimizerSetting>& OptimizerOnAndOff();
// The optimizer on, its passes off, and its operand preparation off.
const std::vector<OptimizerSetting>& EveryOptimizerSetting();
// Names a parameterised test after its setting.
std::string SettingName(const testing::TestParamInfo<OptimizerSetting>& info);
// Prints the setting's name in test listings.
void PrintTo(const OptimizerSetting& setting, std::ostream* os);

// Reads an Intel HEX image (data, end, extended segment and linear address records; every
// checksum checked) into words from address 0, missing words FFFF; false with the line
// number and reason on the first bad line.
bool ReadIntelHex(const std::string& path, std::vector<uint16_t>& words, std::string& error);

// One variable of the ".dbg".
struct DebugVariable {
  std::string Name;     // display name
  std::string Routine;  // owning routine's display name; empty for a global
  int TypeCode = -1000; // 0 byte, 1 word, 2 dword, 3 short, 4 integer, 5 longint, 7 real, ...
  int Size = 0;
  int Address = -1;     // data address; -1 for a variable in a frame
};

class E2eProgram {
public:
  // Reads the project file (device, clock) and its ".hex" and ".dbg" beside it.
  bool Load(const std::string& appPath);
  const std::string& Error() const { return error_; }
  const std::string& Device() const { return device_; }
  double ClockMHz() const { return clockMHz_; }
  const std::vector<uint16_t>& Flash() const { return flash_; }

  // Runs from reset until the next instruction is the final jump to itself; false when the
  // cycle limit is reached first or simavr has no such core.
  bool Run(uint64_t maxCycles);
  // The same, and every change of the byte at `address`: the cycle count after the
  // instruction that wrote it (counted from reset) and the new value.
  bool RunWatching(uint32_t address, uint64_t maxCycles, std::vector<std::pair<uint64_t, uint8_t>>& changes);
  uint64_t Cycles() const { return cycles_; }
  AvrCore* Core() { return core_.get(); }

  // A global by display name (case-insensitive); null when the ".dbg" has none.
  const DebugVariable* Global(const std::string& name) const;
  // Every variable of the ".dbg".
  const std::vector<DebugVariable>& Variables() const { return variables_; }
  // Its bytes after the run, least significant first; empty when unknown.
  std::vector<uint8_t> Bytes(const std::string& name) const;
  // Its value as an integer, sign-extended for short, integer and longint.
  int64_t Int(const std::string& name) const;
  float Real(const std::string& name) const;
  // Byte `offset` of a global, for arrays and records.
  uint8_t ByteAt(const std::string& name, int offset) const;

private:
  bool Run(uint64_t maxCycles, const std::function<void()>& afterStep);
  std::string error_;
  std::string device_;
  double clockMHz_ = 0;
  std::vector<uint16_t> flash_;
  std::vector<DebugVariable> variables_;
  std::unique_ptr<AvrCore> core_;
  uint64_t cycles_ = 0;
};

// Runs the ".dbg" of a program that `p` has run in simavr on kestrel's own simulator, from
// reset until it stops, and compares the globals at data address `firstAddress` and above
// (SRAM, not the device's registers) with simavr's: "" when they agree, else the
// simulator's error or each global that differs.
std::string DifferencesFromKestrelSimulator(const E2eProgram& p, const std::string& dbgPath, int firstAddress);

// A project copied from `folder/name` into a scratch folder, built there with the
// toolchain's `kestrel --build-all` and the build options, and loaded; Problem() says what
// failed, with the build's output. Building all recompiles the library units too: the
// toolchain's compiled units are shared by every build of the process and do not record the
// optimizer setting they were made with.
class BuiltProject {
public:
  BuiltProject(const std::string& folder, const std::string& name, const std::vector<std::string>& options = {});
  BuiltProject(const std::string& folder, const std::string& name, const OptimizerSetting& setting)
      : BuiltProject(folder, name, setting.Options) {}
  const std::string& Problem() const { return problem_; }
  E2eProgram& Program() { return program_; }
  const BuildOutcome& Build() const { return build_; }
  const std::string& Folder() const { return dir_.Path(); }

private:
  TempDir dir_;
  BuildOutcome build_;
  E2eProgram program_;
  std::string problem_;
};

}  // namespace e2e
