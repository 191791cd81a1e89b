/*
 * Maps bytes to Unicode characters and back through one 32-entry table for 0x80-0x9F; a byte
 * outside that range keeps its own value as code point, so decoding bytes and encoding them again
 * gives the same bytes.
 */
#include "Cp1252Text.h"

namespace {
// 0x80-0x9F; 0 where Windows-1252 has no character (the byte then stands for itself).
const char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                            0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
}  // namespace

QChar Cp1252Char(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0 && kHigh[byte - 0x80]) return QChar(kHigh[byte - 0x80]);
  return QChar(byte);
}

QString Cp1252ToQString(const std::string& bytes) {
  QString s;
  for (char c : bytes) s += Cp1252Char(static_cast<unsigned char>(c));
  return s;
}

std::string QStringToCp1252(const QString& text) {
  std::string out;
  for (QChar ch : text) {
    const char16_t u = ch.unicode();
    if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
      out += static_cast<char>(u);
      continue;
    }
    char b = '?';
    // A zero entry matches its own code: U+0081 goes back to byte 0x81, while U+20AC matches entry
    // 0 and gives 0x80.
    for (int i = 0; i < 32; ++i)
      if (kHigh[i] == u || (kHigh[i] == 0 && u == 0x80 + i)) b = static_cast<char>(0x80 + i);
    out += b;
  }
  return out;
}
