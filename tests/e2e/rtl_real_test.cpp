// The run-time library's real routines run in simavr against the host's IEEE single
// precision (round to nearest, ties to even): add, subtract, multiply, divide, the six
// comparisons and the two conversions, on special values crossed with each other and on
// random operands, with the call contract checked on every call.
//
// What the library may do differently from the host (docs/runtime-abi.md): subnormal
// operands count as zero of their sign, results below the normal range may become zero of
// their sign, and any NaN stands for NaN.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "RtlChecks.h"

using namespace e2e;

namespace {

float F(uint32_t bits) { return std::bit_cast<float>(bits); }
uint32_t B(float f) { return std::bit_cast<uint32_t>(f); }

// A subnormal operand reads as zero of its sign.
float Daz(float x) { return std::fpclassify(x) == FP_SUBNORMAL ? std::copysign(0.0f, x) : x; }

// Whether `got` is an acceptable library answer where the host computed `want`.
bool Acceptable(float want, uint32_t got) {
  if (std::isnan(want)) return std::isnan(F(got));
  const uint32_t signedZero = std::signbit(want) ? 0x80000000u : 0u;
  const float mag = std::fabs(want);
  if (mag < FLT_MIN && mag != 0.0f) return got == signedZero;  // flushed
  // Just below the normal range the host rounds on the subnormal grid, the library at full
  // precision, so a result that the host rounds up to the smallest normal may be zero here.
  if (mag == FLT_MIN) return got == B(want) || got == signedZero;
  return got == B(want);
}

const std::vector<uint32_t>& Specials() {
  static const std::vector<uint32_t> v = {
      0x00000000, 0x80000000, 0x3F800000, 0xBF800000, 0x40000000, 0x3F000000, 0x40400000, 0x3FC00000,
      0x3F800001, 0x3F7FFFFF, 0x4B800000, 0x4B800001, 0x00800000, 0x80800000, 0x00800001, 0x00FFFFFF,
      0x7F7FFFFF, 0xFF7FFFFF, 0x7F000000, 0x01000000, 0x7F800000, 0xFF800000, 0x7FC00000, 0x7F800001,
      0xFFC00000, 0x00000001, 0x807FFFFF, 0x00400000, 0x1E3CE508, 0x60AD78EC, 0x42F6E979, 0xC2C80000};
  return v;
}

// A normal number: random sign and fraction, the exponent in [lo, hi]; the fraction often
// ends in zeros, so that exact halves (ties) come up.
uint32_t RandomNormal(std::mt19937& rnd, int lo, int hi) {
  const uint32_t e = uint32_t(lo + int(rnd() % uint32_t(hi - lo + 1)));
  uint32_t m = rnd() & 0x7FFFFF;
  const uint32_t zeros = rnd() % 4 == 0 ? rnd() % 23 : 0;
  m &= ~((1u << zeros) - 1);
  return (rnd() & 0x80000000u) | e << 23 | m;
}

// Operand pairs for the arithmetic: specials crossed, then random pairs of near and far
// exponents, over the whole range (overflow and underflow included).
std::vector<std::pair<uint32_t, uint32_t>> ArithmeticOperands(int randomPairs, uint32_t seed) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (uint32_t a : Specials())
    for (uint32_t b : Specials()) out.emplace_back(a, b);
  std::mt19937 rnd(seed);
  for (int i = 0; i < randomPairs; ++i) {
    const uint32_t a = RandomNormal(rnd, 1, 254);
    uint32_t b = 0;
    switch (i % 5) {
      case 0: b = RandomNormal(rnd, 1, 254); break;
      case 1: {  // near exponents: cancellation, alignment, carries
        const int e = std::clamp(int(a >> 23 & 0xFF) + int(rnd() % 61) - 30, 1, 254);
        b = RandomNormal(rnd, e, e);
        break;
      }
      case 2: b = RandomNormal(rnd, 100, 154); break;
      case 3: b = (a ^ (rnd() % 4 == 0 ? 0x80000000u : 0)) + (rnd() % 5) - 2; break;  // close to ±a
      default: {  // about half a unit of a's last place: rounding and sticky bits decide
        const int e = std::clamp(int(a >> 23 & 0xFF) - 23 - int(rnd() % 4), 1, 254);
        b = RandomNormal(rnd, e, e);
        break;
      }
    }
    out.emplace_back(a, b);
  }
  return out;
}

}  // namespace

TEST(RuntimeLibraryReals, ArithmeticRoundsLikeTheHost) {
  struct Case {
    const char* routine;
    float (*op)(float, float);
  };
  const Case cases[] = {{"math_double_float_fpadd1", [](float a, float b) { return a + b; }},
                        {"math_double_float_fpsub1", [](float a, float b) { return a - b; }},
                        {"math_double_float_fpmul1", [](float a, float b) { return a * b; }},
                        {"math_double_float_fpdiv1", [](float a, float b) { return a / b; }}};
  uint32_t seed = 1;
  for (const Case& c : cases) {
    Failures f;
    for (auto [a, b] : ArithmeticOperands(25000, seed++)) {
      const float want = c.op(Daz(F(a)), Daz(F(b)));
      const auto res = Lib().Call(c.routine, a, b, 4);
      const uint32_t got = res.Reg32(16);
      if (!Acceptable(want, got) || !res.Violation.empty())
        f.Add(Hex(a) + ", " + Hex(b) + " gave " + Hex(got) + " want " + Hex(B(want)) + res.Violation);
    }
    EXPECT_EQ(f.count, 0) << c.routine << ": " << f.Report();
  }
}

TEST(RuntimeLibraryReals, SpecialResultsAsDocumented) {
  struct Case {
    const char* routine;
    uint32_t a, b, want;
  };
  const Case cases[] = {
      {"math_double_float_fpadd1", 0x7F800000, 0xFF800000, 0x7FC00000},  // inf - inf: NaN
      {"math_double_float_fpmul1", 0x7F800000, 0x00000000, 0x7FC00000},  // inf * 0: NaN
      {"math_double_float_fpdiv1", 0x00000000, 0x80000000, 0x7FC00000},  // 0 / 0: NaN
      {"math_double_float_fpdiv1", 0xBF800000, 0x00000000, 0xFF800000},  // -1 / 0: -inf
      {"math_double_float_fpdiv1", 0x3F800000, 0x80000000, 0xFF800000},  // 1 / -0: -inf
      {"math_double_float_fpmul1", 0x7F000000, 0x7F000000, 0x7F800000},  // overflow: inf
      {"math_double_float_fpmul1", 0x80800000, 0x3F000000, 0x80000000},  // below normal: -0
      {"math_double_float_fpadd1", 0x3F800000, 0xBF800000, 0x00000000},  // 1 + -1: +0
      {"math_double_float_fpsub1", 0x80000000, 0x00000000, 0x80000000},  // -0 - 0: -0
      {"math_double_float_fpadd1", 0x3F800000, 0x33800000, 0x3F800000},  // 1 + 2^-24: tie, even
      {"math_double_float_fpadd1", 0x3F800001, 0x33800000, 0x3F800002},  // tie, odd: up
      {"math_double_float_fpadd1", 0x00000001, 0x3F800000, 0x3F800000},  // subnormal counts as 0
  };
  for (const Case& c : cases) {
    const auto res = Lib().Call(c.routine, c.a, c.b, 4);
    EXPECT_EQ(Hex(res.Reg32(16)), Hex(c.want)) << c.routine << " " << Hex(c.a) << ", " << Hex(c.b);
    EXPECT_EQ(res.Violation, "");
  }
}

TEST(RuntimeLibraryReals, ComparisonsFollowIeee) {
  struct Case {
    const char* routine;
    bool (*op)(float, float);
  };
  const Case cases[] = {{"math_double_float_op_less", [](float a, float b) { return a < b; }},
                        {"math_double_float_op_big", [](float a, float b) { return a > b; }},
                        {"math_double_float_op_equ", [](float a, float b) { return a == b; }},
                        {"math_double_float_op_diff", [](float a, float b) { return a != b; }},
                        {"math_double_float_op_lequ", [](float a, float b) { return a <= b; }},
                        {"math_double_float_op_gequ", [](float a, float b) { return a >= b; }}};
  std::vector<std::pair<uint32_t, uint32_t>> operands;
  for (uint32_t a : Specials())
    for (uint32_t b : Specials()) operands.emplace_back(a, b);
  std::mt19937 rnd(77);
  for (int i = 0; i < 4000; ++i) {
    const uint32_t a = rnd() % 8 == 0 ? rnd() : RandomNormal(rnd, 1, 254);  // subnormals and NaNs too
    const uint32_t b = i % 3 == 0 ? a : i % 3 == 1 ? a ^ 0x80000000u : a + (rnd() % 3) - 1;
    operands.emplace_back(a, b);
    operands.emplace_back(a, RandomNormal(rnd, 1, 254));
  }
  for (const Case& c : cases) {
    Failures f;
    for (auto [a, b] : operands) {
      const uint8_t want = c.op(F(a), F(b)) ? 255 : 0;
      const auto res = Lib().Call(c.routine, a, b, 4);
      if (res.R[16] != want || !res.Violation.empty())
        f.Add(Hex(a) + ", " + Hex(b) + " gave " + Hex(res.R[16]) + " want " + Hex(want) + res.Violation);
    }
    EXPECT_EQ(f.count, 0) << c.routine << ": " << f.Report();
  }
}

TEST(RuntimeLibraryReals, RealToLongintTruncatesAndSaturates) {
  auto reference = [](float x) -> int32_t {
    if (std::isnan(x)) return 0;
    const double t = std::trunc(double(x));
    if (t >= 2147483647.0) return INT32_MAX;
    if (t <= -2147483648.0) return INT32_MIN;
    return int32_t(t);
  };
  std::vector<uint32_t> inputs = Specials();
  for (float v : {0.999f, -0.999f, 1.5f, -1.5f, 2.5f, -2.5f, 2147483520.0f, -2147483520.0f, 2147483648.0f,
                  -2147483648.0f, 4294967296.0f, 8388607.5f, 16777215.0f, -16777216.0f, 123456.789f})
    inputs.push_back(B(v));
  std::mt19937 rnd(5);
  for (int i = 0; i < 20000; ++i) inputs.push_back(i % 10 == 0 ? rnd() : RandomNormal(rnd, 110, 165));
  Failures f;
  for (uint32_t x : inputs) {
    const auto res = Lib().Call("math_double_float_fpint", x, 0, 4);
    const int32_t want = reference(F(x));
    if (int32_t(res.Reg32(16)) != want || !res.Violation.empty())
      f.Add(Hex(x) + " gave " + Hex(res.Reg32(16)) + " want " + Hex(uint32_t(want)) + res.Violation);
  }
  EXPECT_EQ(f.count, 0) << f.Report();
}

// Both conversions of 32-bit integers, on the same inputs: long2fp reads them signed,
// dword2fp unsigned (0xFFFFFFE7 is 4294967271.0, not -25.0).
TEST(RuntimeLibraryReals, IntegerToRealRoundsToNearestEven) {
  std::vector<uint32_t> inputs = {0,          1,          0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0x01000001,
                                  0x01000003, 0x01000002, 0xFEFFFFFF, 0x00FFFFFF, 0x7FFFFFC0, 0x7FFFFF80,
                                  0x02000006, 0x80000001, 12345,      0xFFFFCFC7};
  std::mt19937 rnd(9);
  for (int i = 0; i < 20000; ++i) {
    const int bits = int(rnd() % 32) + 1;
    uint32_t v = rnd() & (bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1);
    if (rnd() & 1) v = 0u - v;
    inputs.push_back(v);
  }
  for (uint32_t top : {0x80000080u, 0x80000180u, 0xFFFFFF80u, 0xFFFFFF7Fu, 0xFFFFFFE7u})
    inputs.push_back(top);  // dword ties and the rounding up into 2^32
  Failures f;
  for (uint32_t x : inputs) {
    const auto res = Lib().Call("math_double_float_long2fp", x, 0, 4);
    const float want = float(int32_t(x));
    if (res.Reg32(16) != B(want) || !res.Violation.empty())
      f.Add("long2fp " + Hex(x) + " gave " + Hex(res.Reg32(16)) + " want " + Hex(B(want)) + res.Violation);
    const auto ures = Lib().Call("math_double_float_dword2fp", x, 0, 4);
    const float uwant = float(x);
    if (ures.Reg32(16) != B(uwant) || !ures.Violation.empty())
      f.Add("dword2fp " + Hex(x) + " gave " + Hex(ures.Reg32(16)) + " want " + Hex(B(uwant)) + ures.Violation);
  }
  EXPECT_EQ(f.count, 0) << f.Report();
}
