#pragma once
// Texts and small models of the tool windows (ASCII chart, seven-segment decoder, EEPROM
// image, procedures list, go-to-line), kept free of widgets so they can be tested alone.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tooltexts {

// ASCII chart. The code shown in body cell (row, col), both from 1.
inline int AsciiCode(int row, int col) { return (row - 1) * 16 + (col - 1); }
// "NUL" ... "US", "SPC", "DEL", or the code's own character (one byte, Windows-1252).
std::string AsciiDisplay(int code);
// "0100 0001".
std::string AsciiBinary(int code);
// "0x41".
std::string AsciiHex(int code);
// The four-line hint: CHR, DEC, HEX and BIN, CR LF between them.
std::string AsciiHint(int code);

// Seven-segment decoder: the common-cathode and common-anode texts of a pattern byte.
std::pair<std::string, std::string> SegmentValues(uint8_t pattern, bool hex);

// The EEPROM image and its ".eed" text: one line per row of 16 bytes, the address label and
// the 16 byte values each followed by a blank, CR LF after each line.
constexpr int kEepromSize = 256;
using EepromImage = std::array<uint8_t, kEepromSize>;
std::string EepromAddressLabel(int row);
std::string WriteEed(const EepromImage& image);
// Reads an ".eed" text. Pieces beyond column 16 and empty pieces are ignored and missing
// cells stay FF; a piece that is not hexadecimal (or too large for a byte) fails.
std::optional<EepromImage> ReadEed(const std::string& text);
// The cell a cursor moves to after Enter: the next column, wrapping to the next row and
// from the last row to the first. Columns count from 1.
std::pair<int, int> EepromNextCell(int row, int col, int rows);

// Procedures list: a declaration's name and line, copied from the editor's element list.
struct ProcEntry {
  std::string name;
  int line = 0;
};
// Indexes of the entries whose names contain the filter, ignoring case (all for "").
std::vector<int> FilterProcs(const std::vector<ProcEntry>& entries, const std::string& filter);

// Go-to-line: the line number of the box's text, or an error message.
struct LineResult {
  int line = -1;
  std::string error;
};
LineResult ReadLineNumber(const std::string& text, int lineCount);

}  // namespace tooltexts
