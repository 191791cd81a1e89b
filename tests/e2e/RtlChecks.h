#pragma once
// Small helpers shared by the library checks: the runner (checked to be ready), hexadecimal
// text for messages, and a collector that keeps the first few failures of a long loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "RtlRunner.h"

namespace e2e {

inline RtlRunner& Lib() {
  RtlRunner& lib = RtlRunner::Math();
  EXPECT_EQ(lib.Problem(), "");
  return lib;
}

inline std::string Hex(uint32_t v) {
  std::ostringstream s;
  s << std::hex << std::uppercase << v;
  return s.str();
}

struct Failures {
  int count = 0;
  std::ostringstream text;
  void Add(const std::string& what) {
    if (count++ < 8) text << what << "\n";
  }
  std::string Report() const { return std::to_string(count) + " failures, first:\n" + text.str(); }
};

}  // namespace e2e
