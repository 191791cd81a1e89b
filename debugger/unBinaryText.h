#pragma once
// Binary texts of numbers, shared by the watch editor and the number converter.
#include <cstdint>
#include <stdexcept>
#include <string>

// A text holding a character other than "0" and "1".
class EInvalidBinaryNumber : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The value of a text of binary digits, the last character weighing 1. The empty text is 0.
// Throws EInvalidBinaryNumber ("Not a valid binary number: 0b" + S) on any other character,
// a blank included, and std::overflow_error on a "1" at bit 63 or above.
int64_t BinToInt64(const std::string& s);

// The binary digits of Value read as unsigned 64-bit, at least Digits of them, with a blank
// after every fourth digit. Value 0 gives fixed texts for 8, 16 and 32 digits (without the
// trailing blank) and the empty text for any other width.
std::string IntToGroupedBin(int64_t value, int64_t digits);
