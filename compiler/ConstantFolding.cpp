/*
 * Folds operators over constants held as text and gives the result back as text. An operand is
 * classified first as integer, real or neither, which selects exact integer arithmetic or floating
 * point. Results leave through a few helpers that check the range before making text, so a failure
 * carries a status and an empty value. The text form itself carries the kind between folds, so a
 * real must never be written as bare digits. No state is kept between calls.
 */
#include "ConstantFolding.h"

#include <charconv>
#include <cmath>

#include "NumberText.h"

namespace {

bool IsDecimalIntegerText(const std::string& text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

TFoldResult Fail(TFoldStatus status) { return TFoldResult{status, {}}; }

// Takes 128 bits because the product of two 64-bit operands can reach 2^126. The range test comes
// before the narrowing cast, so 4294967295 passes and 4294967296 is refused instead of wrapping.
TFoldResult IntegerResult(__int128 v) {
  if (v < kMinFoldedInteger || v > kMaxFoldedInteger) return Fail(TFoldStatus::OutOfRange);
  return TFoldResult{TFoldStatus::Ok, platform::IntToText(static_cast<int64_t>(v))};
}

TFoldResult RealResult(double v) {
  if (!std::isfinite(v) || std::fabs(v) > kMaxRealMagnitude) return Fail(TFoldStatus::OutOfRange);
  return TFoldResult{TFoldStatus::Ok, RealValueText(v)};
}

// A 32-bit operand: the bit pattern, and whether the value was negative (a signed operand).
struct Bits32 {
  uint32_t bits;
  bool negative;
};

bool ToBits32(int64_t v, Bits32& out) {
  if (v < kMinFoldedInteger || v > kMaxFoldedInteger) return false;
  out = Bits32{static_cast<uint32_t>(v), v < 0};
  return true;
}

// A bit pattern as a value: signed when an operand was negative, else unsigned.
TFoldResult BitsResult(uint32_t bits, bool signedResult) {
  // Bits FFFFFFFE hex give -2 when signed and 4294967294 when not. Both readings lie inside the
  // folded range, so this call cannot fail.
  return IntegerResult(signedResult ? static_cast<int64_t>(static_cast<int32_t>(bits))
                                    : static_cast<int64_t>(bits));
}

}  // namespace

TValueKind ClassifyValueText(const std::string& text) {
  int64_t i = 0;
  // Integer is tried first so that "12" does not become a real. Digits too long for 64 bits fall
  // through to the real test.
  if (ReadIntegerText(text, i)) return TValueKind::Integer;
  if (platform::TextToFloat(text)) return TValueKind::Real;
  return TValueKind::Text;
}

bool ReadIntegerText(const std::string& text, int64_t& value) {
  if (!IsDecimalIntegerText(text)) return false;
  const auto v = platform::TextToInt(text);
  if (!v) return false;
  value = *v;
  return true;
}

bool ReadNumberText(const std::string& text, double& value) {
  int64_t i = 0;
  if (ReadIntegerText(text, i)) {
    value = static_cast<double>(i);
    return true;
  }
  const auto d = platform::TextToFloat(text);
  if (!d) return false;
  value = *d;
  return true;
}

std::string RealValueText(double value) {
  if (value == 0) value = 0;  // no "-0"
  // Plain digits for the magnitudes programs write, the exponent form beyond them; either
  // way the shortest text that reads back the same.
  char buf[128];
  const double m = std::fabs(value);
  const auto format = (m == 0 || (m >= 1e-5 && m < 1e16)) ? std::chars_format::fixed : std::chars_format::scientific;
  const auto res = std::to_chars(buf, buf + sizeof buf, value, format);
  std::string text(buf, res.ptr);
  // Without the suffix, 1.5 * 2 would yield "3", which the next fold would classify as an integer.
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

bool LiteralIsSigned(int64_t value) { return value < 0 || (value >= 65536 && value <= 2147483647LL); }

TFoldResult FoldNumberTexts(const std::string& op, const std::string& left, const std::string& right,
                            std::optional<bool> leftSigned) {
  const TValueKind lk = ClassifyValueText(left);
  const TValueKind rk = ClassifyValueText(right);
  if (lk == TValueKind::Text || rk == TValueKind::Text) return Fail(TFoldStatus::ImproperOperator);

  if (lk == TValueKind::Integer && rk == TValueKind::Integer) {
    int64_t a = 0, b = 0;
    ReadIntegerText(left, a);
    ReadIntegerText(right, b);
    // Widening also covers the lowest 64-bit value divided by -1, which would overflow in 64 bits.
    const __int128 x = a, y = b;
    if (op == "+") return IntegerResult(x + y);
    if (op == "-") return IntegerResult(x - y);
    if (op == "*") return IntegerResult(x * y);
    if (op == "/") {
      if (b == 0) return Fail(TFoldStatus::ImproperOperator);
      // 6 / 3 gives "2", while 7 / 2 goes on to the real division and gives "3.5".
      if (x % y == 0) return IntegerResult(x / y);
      return RealResult(static_cast<double>(a) / static_cast<double>(b));
    }
    if (op == "div" || op == "mod") {
      if (b == 0) return Fail(TFoldStatus::ImproperOperator);
      return IntegerResult(op == "div" ? x / y : x % y);  // truncation toward zero
    }
    Bits32 p{}, q{};
    // Here the operands themselves must fit 32 bits, not just the result: 5000000000 - 4999999999
    // folds to 1, but 5000000000 and 1 is out of range.
    if (!ToBits32(a, p) || !ToBits32(b, q)) return Fail(TFoldStatus::OutOfRange);
    // One negative operand is enough: 4294967295 and -1 gives -1.
    const bool signedResult = p.negative || q.negative;
    if (op == "and") return BitsResult(p.bits & q.bits, signedResult);
    if (op == "or") return BitsResult(p.bits | q.bits, signedResult);
    if (op == "xor") return BitsResult(p.bits ^ q.bits, signedResult);
    // The mask also keeps the C++ shifts defined, since shifting 32 bits by 32 or more is not. 1
    // shl 33 gives 2.
    const unsigned count = q.bits & 31u;  // shift counts are taken modulo 32
    // 1 shl 31 gives 2147483648 for a plain literal, but -2147483648 when the caller says the left
    // type is signed.
    if (op == "shl") return BitsResult(p.bits << count, leftSigned.value_or(LiteralIsSigned(a)));
    if (op == "shr") {
      // The sign of the value decides here, not leftSigned: -8 shr 1 is -4, while 4294967288 shr 1
      // is 2147483644.
      if (p.negative) return BitsResult(static_cast<uint32_t>(static_cast<int32_t>(p.bits) >> count), true);
      return BitsResult(p.bits >> count, false);
    }
    return Fail(TFoldStatus::ImproperOperator);
  }

  // A real operand: the arithmetic operators in floating point, the integer ones not at all.
  double a = 0, b = 0;
  ReadNumberText(left, a);
  ReadNumberText(right, b);
  if (op == "+") return RealResult(a + b);
  if (op == "-") return RealResult(a - b);
  if (op == "*") return RealResult(a * b);
  if (op == "/") {
    if (b == 0) return Fail(TFoldStatus::ImproperOperator);
    return RealResult(a / b);
  }
  if (op == "div") {
    if (b == 0) return Fail(TFoldStatus::ImproperOperator);
    // A real operand is accepted by "div", and the result is an integer text: -7.5 div 2 gives -3.
    // The range is tested before the cast because converting an oversized double to an integer is
    // undefined.
    const double q = std::trunc(a / b);
    if (!std::isfinite(q) || q < static_cast<double>(kMinFoldedInteger) || q > static_cast<double>(kMaxFoldedInteger))
      return Fail(TFoldStatus::OutOfRange);
    return IntegerResult(static_cast<int64_t>(q));
  }
  return Fail(TFoldStatus::ImproperOperator);
}

TFoldResult NegateNumberText(const std::string& text) {
  switch (ClassifyValueText(text)) {
    case TValueKind::Integer: {
      int64_t v = 0;
      ReadIntegerText(text, v);
      // Negated in 128 bits, as the lowest 64-bit value has no 64-bit opposite. 2147483648 becomes
      // -2147483648, but 4294967295 is out of range.
      return IntegerResult(-static_cast<__int128>(v));
    }
    case TValueKind::Real: {
      double v = 0;
      ReadNumberText(text, v);
      return RealResult(-v);
    }
    default:
      return Fail(TFoldStatus::ImproperOperator);
  }
}
