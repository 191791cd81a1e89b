#pragma once
// The end-to-end harness: build a project with `kestrel --build`, load its ".hex" into
// simavr for the project's device at the project's clock, run until the program's final
// jump to itself, and read its globals at the addresses that the ".dbg" debug-variable
// records give.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AvrCore.h"

namespace e2e {

// The `kestrel` program of this build tree, and whether it is there.
std::string KestrelPath();
bool HaveKestrel();

struct BuildOutcome {
  int ExitCode = -1;
  std::string Output;  // standard output and error, as printed
};
// Runs `kestrel --build` (or `--build-all`) on the project file.
BuildOutcome BuildProject(const std::string& appPath, bool buildAll = false);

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
  uint64_t Cycles() const { return cycles_; }
  AvrCore* Core() { return core_.get(); }

  // A global by display name (case-insensitive); null when the ".dbg" has none.
  const DebugVariable* Global(const std::string& name) const;
  // Its bytes after the run, least significant first; empty when unknown.
  std::vector<uint8_t> Bytes(const std::string& name) const;
  // Its value as an integer, sign-extended for short, integer and longint.
  int64_t Int(const std::string& name) const;
  float Real(const std::string& name) const;
  // Byte `offset` of a global, for arrays and records.
  uint8_t ByteAt(const std::string& name, int offset) const;

private:
  std::string error_;
  std::string device_;
  double clockMHz_ = 0;
  std::vector<uint16_t> flash_;
  std::vector<DebugVariable> variables_;
  std::unique_ptr<AvrCore> core_;
  uint64_t cycles_ = 0;
};

}  // namespace e2e
