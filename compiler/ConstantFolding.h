#pragma once
// Arithmetic on the value texts of constants, for the expression parser's folding. The
// rules match what the generated code computes at run time, so that an expression gives
// the same value whether its operands are known when compiling or not:
// - integers are computed exactly; a result outside 32 bits (below -2^31 or above 2^32-1)
//   is out of range rather than silently cut or turned into text;
// - "div" and "mod" truncate toward zero (the sign of "mod" follows the dividend);
// - "shr" of a negative value shifts in copies of the sign bit, as the signed shift of the
//   code generator does; of any other value it shifts in zeros;
// - "shl" works on 32 bits like the run-time shift: the bits shifted out are lost, and the
//   result is signed when the left operand's type is (a longint 1704152407 shl 29 is
//   -536870912, as in a longint variable), unsigned otherwise;
// - a result with a real operand is real; "/" of two integers is an integer only when the
//   quotient is exact.
#include <cstdint>
#include <optional>
#include <string>

// What a constant's value text holds.
enum class TValueKind { Integer, Real, Text };

// An integer is a decimal text of an optional sign and digits that fits 64 bits; a real is
// any other number text ("3.5", "1e5", "2.5E-3"); anything else is text.
TValueKind ClassifyValueText(const std::string& text);
// The value of an integer text; false for any other text.
bool ReadIntegerText(const std::string& text, int64_t& value);
// The value of an integer or real text; false for text.
bool ReadNumberText(const std::string& text, double& value);

// The text of a real value: the shortest form that reads back the same, always with a "."
// or an exponent so that it stays a real ("3" becomes "3.0").
std::string RealValueText(double value);

// The largest magnitude of a real literal or folded real.
inline constexpr double kMaxRealMagnitude = 6.80564774407e38;

// Integers that fit a 32-bit operand, signed or unsigned.
inline constexpr int64_t kMinFoldedInteger = -2147483648LL;
inline constexpr int64_t kMaxFoldedInteger = 4294967295LL;

enum class TFoldStatus {
  Ok,
  ImproperOperator,  // the operator does not apply (a real for "and"), or the computation failed
  OutOfRange,        // the result does not fit 32 bits (or the range of a real)
};

struct TFoldResult {
  TFoldStatus Status = TFoldStatus::Ok;
  std::string Value;  // the result's value text when Status is Ok
};

// Whether the literal rule gives a value a signed type: short, integer or longint for the
// negative values and for 65536..2147483647; byte, word and dword are unsigned.
bool LiteralIsSigned(int64_t value);

// Folds one of "+", "-", "*", "/", "div", "mod", "and", "or", "xor", "shl", "shr" (lower
// case) over two number texts. Text operands and unknown operators are ImproperOperator.
// `leftSigned` is whether the left operand's type is signed (it decides the sign of a "shl");
// a literal's own type decides when it is not given.
TFoldResult FoldNumberTexts(const std::string& op, const std::string& left, const std::string& right,
                            std::optional<bool> leftSigned = std::nullopt);

// The value text of -x for a number text; OutOfRange when an integer result does not fit.
TFoldResult NegateNumberText(const std::string& text);
