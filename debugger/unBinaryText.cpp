/*
 * Converts binary text to numbers and back through unsigned 64-bit arithmetic, with no state kept
 * between calls.
 */
#include "unBinaryText.h"

int64_t BinToInt64(const std::string& s) {
  uint64_t v = 0;
  const size_t n = s.size();
  for (size_t k = 0; k < n; ++k) {
    const char c = s[n - 1 - k];
    if (c == '0') continue;
    if (c != '1') throw EInvalidBinaryNumber("Not a valid binary number: 0b" + s);
    // Bit 63 would be the sign, so a "1" there is refused; zeros are skipped before this test, so
    // leading zeros may run to any length.
    if (k >= 63) throw std::overflow_error("Binary number too large: 0b" + s);
    v |= uint64_t{1} << k;
  }
  return static_cast<int64_t>(v);
}

std::string IntToGroupedBin(int64_t value, int64_t digits) {
  if (value == 0) {
    switch (digits) {
      case 32: return "0000 0000 0000 0000 0000 0000 0000 0000";
      case 16: return "0000 0000 0000 0000";
      case 8: return "0000 0000";
      default: return "";
    }
  }
  std::string bits;
  for (uint64_t u = static_cast<uint64_t>(value); u != 0; u >>= 1) bits.insert(bits.begin(), char('0' + (u & 1)));
  if (digits > 64) digits = 64;
  while (static_cast<int64_t>(bits.size()) < digits) bits.insert(bits.begin(), '0');
  std::string out;
  for (size_t i = 0; i < bits.size(); ++i) {
    out += bits[i];
    // Groups count from the left: 5 in 8 digits gives "0000 0101 ", in 6 digits "0001 01".
    if (i % 4 == 3) out += ' ';
  }
  return out;
}
