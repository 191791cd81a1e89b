/*
 * Turns the text of one edited box into new texts for the others. Convert reads the source box
 * into V, the 32-bit integer, R, the Q15 number, and y, the float, as far as that box provides
 * them, and builds the remaining texts from these. Bad text ends in a ReadError, which Convert
 * catches and answers with zeros or blank texts. All state lives in locals and the returned
 * Update, where a box without a text is one to leave alone.
 */
#include "Convertor.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include "unBinaryText.h"

namespace convertor {
namespace {

struct ReadError {};

std::string StripBlanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

// An empty box counts as 0, not as an error. from_chars accepts a minus but no plus, so a leading
// plus is skipped by hand; leftover characters or a value outside 32 bits, such as 2147483648,
// throw.
int32_t ReadDecimal(const std::string& text) {
  const std::string t = Trim(text);
  if (t.empty()) return 0;
  const char* b = t.data();
  const char* e = b + t.size();
  if (*b == '+') ++b;
  int32_t v = 0;
  auto [p, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || p != e || b == e) throw ReadError{};
  return v;
}

// Blanks between digit groups are dropped first, so "FFFF FFFF" reads as 4294967295; a ninth
// significant digit exceeds the limit and throws.
uint32_t ReadHexWord(const std::string& text) {
  const std::string t = StripBlanks(Trim(text));
  if (t.empty()) return 0;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v, 16);
  if (ec != std::errc() || p != t.data() + t.size() || v > 0xFFFFFFFFu) throw ReadError{};
  return static_cast<uint32_t>(v);
}

uint32_t ReadBinaryLow32(const std::string& text) {
  try {
    return static_cast<uint32_t>(BinToInt64(StripBlanks(Trim(text))));
  } catch (const std::exception&) {
    throw ReadError{};
  }
}

// A float text: optional sign, digits, ".", exponent; the whole trimmed text must be read.
std::optional<double> ReadFloat(const std::string& text) {
  const std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  const char* b = t.data();
  const char* e = b + t.size();
  bool neg = false;
  if (*b == '+' || *b == '-') {
    neg = *b == '-';
    ++b;
  }
  // One sign has been consumed already; without this check from_chars would accept a second minus
  // and "--1" would read as 1.
  if (b == e || *b == '+' || *b == '-') return std::nullopt;
  double x = 0;
  auto [p, ec] = std::from_chars(b, e, x, std::chars_format::general);
  if (ec != std::errc() || p != e || !std::isfinite(x)) return std::nullopt;
  return neg ? -x : x;
}

std::string HexDigits(uint32_t v, int digits) {
  static const char* hex = "0123456789ABCDEF";
  std::string s(digits, '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) s[i] = hex[v & 15];
  return s;
}

std::string MicrochipText(double y) {
  const auto b = FloatToMicrochipBytes(y);
  if (!b) return "0000 0000";
  return WordText(uint32_t((*b)[0]) << 24 | uint32_t((*b)[1]) << 16 | uint32_t((*b)[2]) << 8 | (*b)[3]);
}

std::string IeeeText(double y) {
  const auto b = FloatToIEEEBytes(y);
  return WordText(uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]);
}

}  // namespace

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::optional<int64_t> FloatToQ15(double x) {
  if (x == 0) return 0;
  // Scaling would give 32768, whose 16-bit pattern 8000 stands for -1, so 1 takes the largest
  // positive value instead.
  if (x == 1) return 32767;
  if (!std::isfinite(x)) return std::nullopt;
  const double c = std::nearbyint(std::fabs(x) * 32768.0);
  if (c >= 4611686018427387904.0) return std::nullopt;  // 2^62
  const int64_t ci = static_cast<int64_t>(c);
  if (x > 0) return ci;
  // For -0.5 the magnitude is 16384 and the result 49152, or C000 in hex, which is the 16-bit
  // two's complement pattern.
  return 65536 - (ci & 0xFFFF) + (ci & ~int64_t{0xFFFF});
}

// Digits past the sixteenth are ignored and a short text counts from the left: "11" is -1 + 0.5 =
// -0.5. Characters other than "1" add nothing, so checking the text is left to the caller.
double Q15TextToFloat(const std::string& text) {
  const std::string t = StripBlanks(text);
  double y = 0;
  for (size_t i = 0; i < t.size() && i < 16; ++i) {
    if (t[i] != '1') continue;
    y += i == 0 ? -1.0 : std::ldexp(1.0, -static_cast<int>(i));
  }
  return y;
}

std::array<uint8_t, 4> FloatToIEEEBytes(double x) {
  const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(x));
  return {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
}

std::optional<std::array<uint8_t, 4>> FloatToMicrochipBytes(double x) {
  if (x == 0) return std::array<uint8_t, 4>{0, 0, 0, 0};
  double m = std::fabs(x);
  if (!(m >= 1.17549435082E-38) || m > 6.80564774407E38) return std::nullopt;
  int bump = 0;
  // Exponent 255 is an ordinary value in this layout, while a single reserves it for infinity and
  // NaN. A magnitude beyond the single range is therefore halved and the exponent raised by one
  // afterwards: 4E38 becomes 2E38 with exponent 254, stored as 255.
  if (m > 3.402823872035E38 || std::isinf(static_cast<float>(m))) {
    m /= 2;
    bump = 1;
  }
  const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(m));
  const uint32_t exponent = ((bits >> 23) & 0xFF) + bump;
  const uint32_t mant = bits & 0x7FFFFF;
  return std::array<uint8_t, 4>{uint8_t(exponent), uint8_t((x < 0 ? 0x80 : 0) | (mant >> 16)), uint8_t(mant >> 8),
                                uint8_t(mant)};
}

double MicrochipToFloat(uint32_t w) {
  uint32_t exponent = w >> 24;
  const uint32_t sign = (w >> 23) & 1;
  const uint32_t mant = w & 0x7FFFFF;
  // The reverse of the halving in FloatToMicrochipBytes: FF00 0000 is built with exponent 254 as
  // 2^127 and then doubled as a double, which can hold 2^128.
  const bool twice = exponent == 255;
  if (twice) exponent = 254;
  const double y = std::bit_cast<float>(sign << 31 | exponent << 23 | mant);
  return twice ? y * 2 : y;
}

std::string WordText(uint32_t w) { return HexDigits(w >> 16, 4) + " " + HexDigits(w & 0xFFFF, 4); }

std::string FloatToGeneral15(double x) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 15);
  std::string s(buf, ec == std::errc() ? p : buf);
  const size_t e = s.find('e');
  if (e == std::string::npos) return s;
  // to_chars writes "1e+20"; dropping the plus and any leading zeros of the exponent gives "1E20".
  std::string mant = s.substr(0, e), exp = s.substr(e + 1);
  std::string sign;
  if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
    if (exp[0] == '-') sign = "-";
    exp.erase(0, 1);
  }
  while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
  return mant + "E" + sign + exp;
}

Update Convert(Box source, const std::array<std::string, BoxCount>& texts) {
  Update u;
  int64_t V = 0;   // signed 32-bit integer value
  int64_t R = 0;   // Q15 value
  std::optional<double> y;
  std::string ieee, microchip;
  bool failed = false;
  try {
    switch (source) {
      case Decimal: V = ReadDecimal(texts[Decimal]); break;
      case Hexadecimal: V = static_cast<int32_t>(ReadHexWord(texts[Hexadecimal])); break;
      case Binary: V = static_cast<int32_t>(ReadBinaryLow32(texts[Binary])); break;
      case Float: {
        const auto x = ReadFloat(texts[Float]);
        if (!x) throw ReadError{};
        // The word texts and the Q15 value stand for any finite number; the integer only
        // for one that fits 32 bits.
        ieee = IeeeText(*x);
        microchip = MicrochipText(*x);
        R = FloatToQ15(*x).value_or(0);
        const double t = std::trunc(*x);
        // Thrown after ieee, microchip and R are set: for 1E10 the handler below zeroes the
        // integer but keeps these three.
        if (t < -2147483648.0 || t > 2147483647.0) throw ReadError{};
        V = static_cast<int64_t>(t);
        break;
      }
      case FloatMicrochip: {
        const uint32_t w = ReadHexWord(texts[FloatMicrochip]);
        y = MicrochipToFloat(w);
        ieee = IeeeText(*y);
        microchip = texts[FloatMicrochip];
        V = static_cast<int32_t>(w);
        break;
      }
      case Radix115: {
        // Runs before y is set, so a text it rejects leaves the Float box as it is.
        V = static_cast<int32_t>(ReadBinaryLow32(texts[Radix115]));
        y = Q15TextToFloat(texts[Radix115]);
        ieee = IeeeText(*y);
        microchip = MicrochipText(*y);
        R = FloatToQ15(*y).value_or(0);
        break;
      }
      default: return u;
    }
  } catch (const ReadError&) {
    failed = true;
    V = 0;
    if (source != Float) {
      R = 0;
      ieee.clear();
      microchip.clear();
    }
  }
  std::array<std::string, BoxCount> now = texts;
  if (failed) {
    // The zeros also go into now, so that the comparisons below work against what the boxes will
    // show and not against the old texts.
    for (Box b : {Decimal, Hexadecimal, Binary, Character}) {
      u.text[b] = "0";
      now[b] = "0";
    }
  }

  // The integer's texts, by its unsigned 32-bit width.
  const uint32_t w = static_cast<uint32_t>(V);
  std::string bin, hex, chr;
  // The narrowest of 8, 16 or 32 bits is used: 65 gives hex 41, while -1 is FFFFFFFF here and
  // takes all 32.
  if (w <= 255) {
    bin = IntToGroupedBin(w, 8);
    hex = HexDigits(w, 2);
    chr = std::string(1, char(w));
  } else if (w <= 65535) {
    bin = IntToGroupedBin(w, 16);
    hex = HexDigits(w, 4);
    chr = {char(w >> 8), char(w)};
  } else {
    bin = IntToGroupedBin(w, 32);
    hex = HexDigits(w, 8);
    // Zero bytes are left out, so 00410042 gives "AB".
    for (int shift = 24; shift >= 0; shift -= 8)
      if ((w >> shift) & 0xFF) chr += char(w >> shift);
  }

  const std::string dec = std::to_string(V);
  // Unlike the three boxes below, Decimal is rewritten even while it is being typed in: "007"
  // turns into "7".
  if (Trim(now[Decimal]) != dec) {
    u.text[Decimal] = dec;
    u.caretShift[Decimal] = 1;
  }
  const std::pair<Box, const std::string*> shown[] = {{Hexadecimal, &hex}, {Binary, &bin}, {Character, &chr}};
  for (auto [box, text] : shown) {
    // A character text of nothing but blanks or control characters, as for 0 or 32, is not shown,
    // and the box keeps what it has.
    if (box == source || Trim(now[box]) == *text || Trim(*text).empty()) continue;
    u.text[box] = *text;
    u.caretShift[box] = 0;
  }
  if (source != Radix115) {
    u.text[Radix115] = IntToGroupedBin(R, 16);
    u.caretShift[Radix115] = 1;
  } else if (y) {
    u.text[Float] = FloatToGeneral15(*y);
  }
  if (source == FloatMicrochip && y) u.text[Float] = FloatToGeneral15(*y);
  // After an integer source ieee and microchip are still empty, which blanks both boxes.
  u.text[FloatIeee] = ieee;
  // The box being typed in keeps its own text.
  if (source != FloatMicrochip) u.text[FloatMicrochip] = microchip;
  return u;
}

// Judges one character without regard to its place, so "1.2.3" can be typed and is left for
// ReadFloat to refuse.
bool KeyAccepted(Box box, char32_t ch) {
  if (ch < 32) return true;
  const bool digit = ch >= '0' && ch <= '9';
  const bool hex = digit || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
  switch (box) {
    case Decimal: return digit;
    case Hexadecimal:
    case FloatMicrochip: return hex;
    case Binary:
    case Radix115: return ch == '0' || ch == '1';
    case Float: return digit || ch == '+' || ch == '-' || ch == '.' || ch == 'E' || ch == 'e';
    default: return true;
  }
}

}  // namespace convertor
