/*
 * Turns doubles and 64-bit integers into text and back through std::to_chars and std::from_chars,
 * which take no notice of the locale. Both readers trim the text, take the sign off by hand, and
 * accept the rest only if from_chars stops exactly at its end. Input that fails gives nullopt
 * rather than a partial value.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "Paths.h"

namespace platform {

std::string FloatToText(double v) {
  char buf[64];
  // Shortest round-trip form; it picks plain digits for ordinary values ("8", "7.3728").
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::optional<double> TextToFloat(const std::string& s) {
  const std::string t = Trim(s);
  if (t.empty()) return std::nullopt;
  size_t pos = 0;
  bool neg = false;
  // from_chars takes no leading "+", so the sign is skipped here and applied to the result at the
  // end.
  if (t[0] == '+' || t[0] == '-') {
    neg = t[0] == '-';
    pos = 1;
  }
  // Only digits, one ".", and an exponent: no "inf", "nan" or hexadecimal forms.
  bool digits = false;
  size_t i = pos;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, digits = true;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, digits = true;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." and "-" do not.
  if (!digits) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const size_t e0 = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == e0) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  double v = 0;
  const auto r = std::from_chars(t.data() + pos, t.data() + t.size(), v);
  // A value beyond the range of double, such as "1e999", passes the checks above and is refused
  // here.
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return neg ? -v : v;
}

std::string IntToText(int64_t v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::optional<int64_t> TextToInt(const std::string& s) {
  const std::string t = Trim(s);
  size_t pos = 0;
  bool neg = false;
  if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) {
    neg = t[pos] == '-';
    ++pos;
  }
  int base = 10;
  if (pos < t.size() && t[pos] == '$') {
    base = 16;
    ++pos;
  } else if (pos + 1 < t.size() && t[pos] == '0' && (t[pos + 1] == 'x' || t[pos + 1] == 'X')) {
    base = 16;
    pos += 2;
  }
  // Stops an empty text, a lone sign and a bare prefix such as "$".
  if (pos >= t.size() || t[pos] == '+' || t[pos] == '-') return std::nullopt;
  uint64_t mag = 0;
  const auto r = std::from_chars(t.data() + pos, t.data() + t.size(), mag, base);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
  if (base == 16) {
    // Hexadecimal texts give the 64-bit pattern ("$FFFFFFFFFFFFFFFF" is -1).
    const int64_t v = static_cast<int64_t>(mag);
    return neg ? static_cast<int64_t>(0 - mag) : v;
  }
  // Negative numbers reach one further: "-9223372036854775808" has the magnitude 2^63, which is
  // refused without the minus. Negating in unsigned arithmetic avoids signed overflow for that
  // value.
  const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + (neg ? 1 : 0);
  if (mag > limit) return std::nullopt;
  return neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
}

std::string IntToHex(uint64_t v, int digits) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // The body runs at least once, so 0 gives "0". For 255 and 4 digits it builds "FF", padded below
  // to "00FF".
  do {
    out.insert(out.begin(), hex[v & 0xF]);
    v >>= 4;
  } while (v != 0);
  if (digits > 64) digits = 64;  // a sane bound on padding
  if (int(out.size()) < digits) out.insert(0, size_t(digits) - out.size(), '0');
  return out;
}

}  // namespace platform
