#pragma once
// Runs the routines of the run-time library unit in simavr, one call at a time, and checks
// the call contract on every call: only R0, R1 and R12..R23 may change, the stack pointer
// comes back where it was, the I flag is kept, no data memory outside the stack is
// written, and the routine returns within a step limit.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AvrCore.h"
#include "RtlImage.h"

namespace e2e {

using testsupport::AvrCore;

class RtlRunner {
public:
  // The library unit "math" from the source tree, built once per process.
  static RtlRunner& Math();

  // Empty when the runner can be used, else why not.
  const std::string& Problem() const { return problem_; }
  const UnitAsm& Unit() const { return unit_; }
  const LibraryImage& Image() const { return image_; }

  struct Result {
    uint8_t R[32] = {};
    uint64_t Cycles = 0;
    std::string Violation;  // empty when the call kept the contract
    uint32_t Reg32(int first) const {
      return uint32_t(R[first]) | uint32_t(R[first + 1]) << 8 | uint32_t(R[first + 2]) << 16 |
             uint32_t(R[first + 3]) << 24;
    }
    uint16_t Reg16(int first) const { return uint16_t(R[first] | R[first + 1] << 8); }
  };

  // Calls the routine with every register, the flags and the I flag random, except the
  // operands: `a` from R16 and `b` from R20 on, `width` bytes each.
  Result Call(const std::string& routine, uint32_t a, uint32_t b, int width);

private:
  RtlRunner();
  std::string problem_;
  UnitAsm unit_;
  LibraryImage image_;
  std::unique_ptr<AvrCore> core_;
  std::vector<uint8_t> memory_;  // the pattern data memory is filled with
  std::mt19937 random_{20240611};
  uint32_t calls_ = 0;
};

// Registers a call may change.
inline bool MayChange(int reg) { return reg <= 1 || (reg >= 12 && reg <= 23); }

}  // namespace e2e
