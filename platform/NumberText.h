#pragma once
// Locale-free number text: "." is always the decimal separator, whatever the process locale.
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Shortest decimal text that reads back to the same double, without exponent for ordinary
// clock values: 8 -> "8", 7.3728 -> "7.3728", 0.5 -> "0.5".
std::string FloatToText(double v);
// Reads a decimal number with "." as separator (optional sign and exponent); the whole
// text (after trimming blanks) must be the number, else nullopt. "zzz" is not a number.
std::optional<double> TextToFloat(const std::string& s);
// Decimal integer text, and its reader: optional sign, decimal digits or "$"/"0x" hex;
// the whole text must be the number and fit 64 bits, else nullopt.
std::string IntToText(int64_t v);
std::optional<int64_t> TextToInt(const std::string& s);
// Upper-case hexadecimal with at least `digits` digits ("00FF").
std::string IntToHex(uint64_t v, int digits);

}  // namespace platform
