/*
 * Sorts operator words into groups by comparing them with short fixed lists, and works out the
 * value of bit strings. "+" and "-" are in both the additive and the unary list, so the caller
 * must decide by position.
 */
#include "OperatorWords.h"

#include <initializer_list>
#include <string>

#include "Paths.h"

namespace {

bool OneOf(std::string_view w, std::initializer_list<std::string_view> words) {
  for (std::string_view x : words)
    if (w == x) return true;
  return false;
}

}  // namespace

bool IsRelationalOperator(std::string_view w) { return OneOf(w, {"<", "<=", "=", "<>", ">=", ">"}); }
bool IsAdditiveOperator(std::string_view w) { return OneOf(w, {"+", "-", "or", "xor"}); }
bool IsMultiplicativeOperator(std::string_view w) {
  return OneOf(w, {"*", "/", "div", "mod", "and", "shl", "shr", "in"});
}
bool IsUnaryOperator(std::string_view w) { return OneOf(w, {"+", "-", "not", "@"}); }

int StructKeywordKind(std::string_view w) {
  if (platform::SameText(std::string(w), "record")) return 1;
  if (platform::SameText(std::string(w), "bitfield")) return 0;
  return 2;
}

int64_t BitStringValue(std::string_view text) {
  std::string digits;
  // Blanks go first because places are counted over what remains: "1 01" becomes "101", which is
  // 5.
  for (char c : text)
    if (c != ' ') digits += c;
  uint64_t value = 0;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    const size_t place = n - 1 - i;
    // The place is checked before the shift, since shifting by 64 or more is undefined.
    if (digits[i] == '1' && place < 64) value += uint64_t(1) << place;
  }
  return static_cast<int64_t>(value);
}
