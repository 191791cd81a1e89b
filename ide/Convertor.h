#pragma once
// The number converter's arithmetic: one number in eight representations, converted from
// whichever box the user edits. No widgets here; the window only applies the result.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace convertor {

// The eight boxes, in the window's order.
enum Box { Decimal, Hexadecimal, Binary, Character, Float, FloatMicrochip, Radix115, FloatIeee, BoxCount };

// Q15 value of x: 0 for 0, 32767 for 1, x * 32768 rounded (ties to even) otherwise; negative
// values as 65536 minus the low 16 bits of the rounded magnitude plus its higher bits.
// Values too large for a 62-bit integer give nothing.
std::optional<int64_t> FloatToQ15(double x);
// A "1.15" binary text (blanks ignored): the first digit weighs -1, the next ones 1/2, 1/4 ...
double Q15TextToFloat(const std::string& text);
// The IEEE single-precision bytes of x, least significant first.
std::array<uint8_t, 4> FloatToIEEEBytes(double x);
// The Microchip 32-bit layout (exponent byte first, then sign and mantissa); nothing for zero
// magnitudes below the smallest normal or above twice the largest single.
std::optional<std::array<uint8_t, 4>> FloatToMicrochipBytes(double x);
double MicrochipToFloat(uint32_t w);

// "3F80 0000": a word as two blank-separated groups of four upper-case hex digits.
std::string WordText(uint32_t w);
// General float text with up to 15 significant digits and "." always: 0.5, 1E20, -1.25E-7.
std::string FloatToGeneral15(double x);
// Trims characters up to the blank from both ends.
std::string Trim(const std::string& s);

// The result of one key release: the new text of each box that changes, and where its caret
// goes (relative to the remembered position: 0 there, 1 one place after).
struct Update {
  std::array<std::optional<std::string>, BoxCount> text;
  std::array<int, BoxCount> caretShift{};
};

// Converts after a key release in `source` (a converting box), given the texts of all eight.
// `texts` hold 8-bit characters (the CHARACTER box as Windows-1252 bytes).
Update Convert(Box source, const std::array<std::string, BoxCount>& texts);

// Whether a typed character is accepted by the box (control characters always are).
bool KeyAccepted(Box box, char32_t ch);
// Whether a key release in the box starts a conversion.
inline bool Converts(Box box) { return box != Character && box != FloatIeee; }

}  // namespace convertor
