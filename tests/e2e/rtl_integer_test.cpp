// The run-time library's integer routines run in simavr against the host's arithmetic:
// every 8-bit pair, and random and boundary 16- and 32-bit pairs, for multiply, divide and
// modulo, with the call contract checked on every call. The products are checked for the
// classic routines and for those with MUL and MOVW alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "RtlChecks.h"

using namespace e2e;

namespace {

// The documented results of division: truncation toward zero, the remainder with the
// dividend's sign; a zero divisor gives a quotient with every bit set and the dividend as
// remainder; the most negative value divided by -1 gives itself and remainder 0.
template <typename S, typename U>
void SignedDivision(U a, U b, U& q, U& r) {
  const S sa = S(a), sb = S(b);
  if (sb == 0) {
    q = U(~U(0));
    r = a;
  } else if (sb == -1) {
    q = U(U(0) - a);
    r = 0;
  } else {
    q = U(sa / sb);
    r = U(sa % sb);
  }
}

template <typename U>
void UnsignedDivision(U a, U b, U& q, U& r) {
  if (b == 0) {
    q = U(~U(0));
    r = a;
  } else {
    q = U(a / b);
    r = U(a % b);
  }
}

// Operands for the wide routines: boundary values crossed with each other, then random
// pairs of random magnitude (so small divisors and small quotients are common).
std::vector<std::pair<uint32_t, uint32_t>> WideOperands(int width, int randomPairs) {
  const uint32_t mask = width == 2 ? 0xFFFFu : 0xFFFFFFFFu;
  const uint32_t top = width == 2 ? 0x8000u : 0x80000000u;
  std::vector<uint32_t> edges = {0, 1, 2, 3, 7, 10, 255, 256, top - 1, top, top + 1, mask, mask - 1, mask / 3};
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (uint32_t a : edges)
    for (uint32_t b : edges) out.emplace_back(a & mask, b & mask);
  std::mt19937 rnd(width * 7919);
  auto value = [&] {
    const int bits = int(rnd() % (8 * width)) + 1;
    uint32_t v = uint32_t(rnd()) & (bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1));
    if (rnd() & 1) v = uint32_t(0) - v;
    return v & mask;
  };
  for (int i = 0; i < randomPairs; ++i) out.emplace_back(value(), value());
  return out;
}

}  // namespace

TEST(RuntimeLibraryIntegers, EightBitProductsOfEveryPair) {
  for (const char* routine : {"math_mpy8u", "math_mpy8s", "math_mpy8_hw"}) {
    Failures f;
    for (uint32_t a = 0; a < 256; ++a)
      for (uint32_t b = 0; b < 256; ++b) {
        const auto res = Lib().Call(routine, a, b, 1);
        const uint8_t want = uint8_t(a * b);
        if (res.R[20] != want || !res.Violation.empty())
          f.Add(Hex(a) + "*" + Hex(b) + " gave " + Hex(res.R[20]) + " want " + Hex(want) + res.Violation);
      }
    EXPECT_EQ(f.count, 0) << routine << ": " << f.Report();
  }
}

TEST(RuntimeLibraryIntegers, EightBitQuotientsAndRemaindersOfEveryPair) {
  for (bool isSigned : {false, true}) {
    const std::string routine = isSigned ? "math_div8s" : "math_div8u";
    Failures f;
    for (uint32_t a = 0; a < 256; ++a)
      for (uint32_t b = 0; b < 256; ++b) {
        uint8_t q = 0, r = 0;
        if (isSigned) SignedDivision<int8_t, uint8_t>(uint8_t(a), uint8_t(b), q, r);
        else UnsignedDivision<uint8_t>(uint8_t(a), uint8_t(b), q, r);
        const auto res = Lib().Call(routine, a, b, 1);
        if (res.R[16] != q || res.R[12] != r || !res.Violation.empty())
          f.Add(Hex(a) + "/" + Hex(b) + " gave " + Hex(res.R[16]) + " rem " + Hex(res.R[12]) + ", want " + Hex(q) +
                " rem " + Hex(r) + res.Violation);
      }
    EXPECT_EQ(f.count, 0) << routine << ": " << f.Report();
  }
}

TEST(RuntimeLibraryIntegers, WideProducts) {
  struct Case {
    const char* routine;
    int width;
  };
  for (const Case& c : {Case{"math_mpy16u", 2}, Case{"math_mpy16s", 2}, Case{"math_mpy32s", 4},
                        Case{"math_mpy16_hw", 2}, Case{"math_mpy32_hw", 4}}) {
    Failures f;
    for (auto [a, b] : WideOperands(c.width, 20000)) {
      const auto res = Lib().Call(c.routine, a, b, c.width);
      const uint32_t want = c.width == 2 ? uint16_t(a * b) : uint32_t(uint64_t(a) * b);
      const uint32_t got = c.width == 2 ? res.Reg16(20) : res.Reg32(20);
      if (got != want || !res.Violation.empty())
        f.Add(Hex(a) + "*" + Hex(b) + " gave " + Hex(got) + " want " + Hex(want) + res.Violation);
    }
    EXPECT_EQ(f.count, 0) << c.routine << ": " << f.Report();
  }
}

TEST(RuntimeLibraryIntegers, WideQuotientsAndRemainders) {
  struct Case {
    const char* routine;
    int width;
    bool isSigned;
  };
  for (const Case& c : {Case{"math_div16u", 2, false}, Case{"math_div16s", 2, true}, Case{"math_div32u", 4, false},
                        Case{"math_div32s", 4, true}}) {
    Failures f;
    for (auto [a, b] : WideOperands(c.width, 20000)) {
      uint32_t q = 0, r = 0;
      if (c.width == 2) {
        uint16_t q16 = 0, r16 = 0;
        if (c.isSigned) SignedDivision<int16_t, uint16_t>(uint16_t(a), uint16_t(b), q16, r16);
        else UnsignedDivision<uint16_t>(uint16_t(a), uint16_t(b), q16, r16);
        q = q16, r = r16;
      } else if (c.isSigned) {
        SignedDivision<int32_t, uint32_t>(a, b, q, r);
      } else {
        UnsignedDivision<uint32_t>(a, b, q, r);
      }
      const auto res = Lib().Call(c.routine, a, b, c.width);
      const uint32_t gq = c.width == 2 ? res.Reg16(16) : res.Reg32(16);
      const uint32_t gr = c.width == 2 ? res.Reg16(12) : res.Reg32(12);
      if (gq != q || gr != r || !res.Violation.empty())
        f.Add(Hex(a) + "/" + Hex(b) + " gave " + Hex(gq) + " rem " + Hex(gr) + ", want " + Hex(q) + " rem " +
              Hex(r) + res.Violation);
    }
    EXPECT_EQ(f.count, 0) << c.routine << ": " << f.Report();
  }
}

TEST(RuntimeLibraryIntegers, DocumentedSignedCornerCases) {
  // Spelled out, apart from the reference functions above: truncation toward zero, the
  // remainder's sign, division by zero and the one overflow.
  struct Case {
    int32_t a, b, q, r;
  };
  const Case cases[] = {{-7, 2, -3, -1}, {7, -2, -3, 1}, {-7, -2, 3, -1}, {7, 0, -1, 7}, {-7, 0, -1, -7},
                        {INT32_MIN, -1, INT32_MIN, 0}, {INT32_MIN, 1, INT32_MIN, 0}, {INT32_MIN, 0, -1, INT32_MIN}};
  for (const Case& c : cases) {
    const auto res = Lib().Call("math_div32s", uint32_t(c.a), uint32_t(c.b), 4);
    EXPECT_EQ(int32_t(res.Reg32(16)), c.q) << c.a << " div " << c.b;
    EXPECT_EQ(int32_t(res.Reg32(12)), c.r) << c.a << " mod " << c.b;
    EXPECT_EQ(res.Violation, "");
  }
  const auto narrow = Lib().Call("math_div16s", uint16_t(-32768), uint16_t(-1), 2);
  EXPECT_EQ(narrow.Reg16(16), 0x8000);
  EXPECT_EQ(narrow.Reg16(12), 0);
  const auto byte = Lib().Call("math_div8s", uint8_t(-128), uint8_t(-1), 1);
  EXPECT_EQ(byte.R[16], 0x80);
  EXPECT_EQ(byte.R[12], 0);
}
