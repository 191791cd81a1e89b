/*
 * Turns codes, bytes and typed text into the strings and values of the tool windows, and reads
 * typed or stored text back. The functions keep no state between calls; small helpers for
 * hexadecimal and lower case serve the others. WriteEed and ReadEed are a pair: the address label
 * and the blank-separated columns that one writes are what the other splits, so a change of layout
 * has to be made in both.
 */
#include "ToolTexts.h"

#include <cctype>
#include <charconv>

namespace tooltexts {
namespace {
const char* const kNames[33] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
                                "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",  "SPC"};

// Shows the low eight bits only: 256 would come out as "00", so callers keep to 0 to 255.
std::string Hex2(unsigned v) {
  static const char* hex = "0123456789ABCDEF";
  return {hex[(v >> 4) & 15], hex[v & 15]};
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

std::string AsciiDisplay(int code) {
  // The table holds 33 names, so 32 ("SPC") is the last index allowed here.
  if (code >= 0 && code <= 32) return kNames[code];
  if (code == 127) return "DEL";
  return std::string(1, static_cast<char>(code));
}

std::string AsciiBinary(int code) {
  std::string s;
  for (int bit = 7; bit >= 0; --bit) {
    if (bit == 3) s += ' ';
    s += char('0' + ((code >> bit) & 1));
  }
  return s;
}

std::string AsciiHex(int code) { return "0x" + Hex2(static_cast<unsigned>(code)); }

std::string AsciiHint(int code) {
  return "CHR: " + AsciiDisplay(code) + "\r\nDEC: " + std::to_string(code) + "\r\nHEX: " + AsciiHex(code) +
         "\r\nBIN: " + AsciiBinary(code);
}

std::pair<std::string, std::string> SegmentValues(uint8_t pattern, bool hex) {
  // The anode pattern is the cathode pattern with every bit flipped: $3F gives $C0, in decimal 63
  // gives 192.
  const uint8_t anode = pattern ^ 0xFF;
  if (hex) return {"$" + Hex2(pattern), "$" + Hex2(anode)};
  return {std::to_string(pattern), std::to_string(anode)};
}

std::string EepromAddressLabel(int row) { return "0x" + Hex2(static_cast<unsigned>(row * 16)); }

std::string WriteEed(const EepromImage& image) {
  std::string out;
  for (int row = 0; row < kEepromSize / 16; ++row) {
    out += EepromAddressLabel(row) + " ";
    for (int col = 0; col < 16; ++col) out += Hex2(image[row * 16 + col]) + " ";
    out += "\r\n";
  }
  return out;
}

std::optional<EepromImage> ReadEed(const std::string& text) {
  EepromImage image;
  image.fill(0xFF);
  size_t pos = 0;
  // Rows go by the position of the line, not by its address label, which is passed over unchecked;
  // a blank line uses up a row and leaves it at FF.
  for (int row = 0; row < kEepromSize / 16 && pos < text.size(); ++row) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Pieces at the blanks; the first is the address label, the next 16 the bytes.
    int column = 0;
    size_t p = 0;
    while (p <= line.size() && column <= 16) {
      size_t q = line.find(' ', p);
      if (q == std::string::npos) q = line.size();
      const std::string piece = line.substr(p, q - p);
      p = q + 1;
      if (piece.empty()) continue;
      if (column > 0) {
        unsigned v = 0;
        auto [e, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v, 16);
        // The whole piece has to be digits: "0x41" stops at the "x" and "100" exceeds FF, and
        // either one rejects the entire image, not just its cell.
        if (ec != std::errc() || e != piece.data() + piece.size() || v > 0xFF) return std::nullopt;
        image[row * 16 + column - 1] = static_cast<uint8_t>(v);
      }
      ++column;
      if (q == line.size()) break;
    }
  }
  return image;
}

// Rows count from 0 here: with 16 rows, (15, 16) goes to (0, 1).
std::pair<int, int> EepromNextCell(int row, int col, int rows) {
  if (col < 16) return {row, col + 1};
  return {row + 1 < rows ? row + 1 : 0, 1};
}

std::vector<int> FilterProcs(const std::vector<ProcEntry>& entries, const std::string& filter) {
  std::vector<int> out;
  const std::string f = Lower(filter);
  for (size_t i = 0; i < entries.size(); ++i)
    if (f.empty() || Lower(entries[i].name).find(f) != std::string::npos) out.push_back(static_cast<int>(i));
  return out;
}

LineResult ReadLineNumber(const std::string& text, int lineCount) {
  LineResult r;
  if (text.empty()) {
    r.error = "Please enter a line number.";
    return r;
  }
  int v = 0;
  auto [e, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Blanks, a leading "+" and numbers too large for an int are refused too, as from_chars takes
  // none of them; a lineCount of 0 or less lifts the upper limit.
  if (ec != std::errc() || e != text.data() + text.size() || v < 1 || (lineCount > 0 && v > lineCount)) {
    r.error = lineCount > 0 ? "Please enter a line number from 1 to " + std::to_string(lineCount) + "."
                            : std::string("Please enter a line number from 1 on.");
    return r;
  }
  r.line = v;
  return r;
}

}  // namespace tooltexts
