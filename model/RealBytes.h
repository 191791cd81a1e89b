#pragma once
// The bytes of a real value. Stateless; reports no message.
//
// The compiler, the optimizer's folding, the code generator and the run-time
// routines all hold a real as an IEEE 754 single, four bytes least significant first (the
// layout avr-gcc uses for float). The older "target float" layout (byte 0 mantissa 7..0,
// byte 1 mantissa 15..8, byte 2 sign in bit 7 and mantissa 22..16, byte 3 the biased
// exponent) survives only as a conversion at the edges that still speak it.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

using FloatBytes = std::array<uint8_t, 4>;

// The IEEE single nearest to v (round to nearest even), including subnormals; magnitudes
// that round beyond the largest single give infinity, NaN gives a quiet NaN. A negative
// zero is stored as zero.
FloatBytes SingleBytes(double v);
// The value of four IEEE single bytes, exactly.
double SingleValue(const FloatBytes& bytes);
// Layout conversions between IEEE single bytes and the target float layout (lossless).
FloatBytes IeeeToTargetFloat(const FloatBytes& ieee);
FloatBytes TargetFloatToIeee(const FloatBytes& target);
// v in the target float layout, and back (same rounding as SingleBytes).
FloatBytes TargetFloatBytes(double v);
double TargetFloatValue(const FloatBytes& target);

// Reads a real's value text ("." as decimal separator, optional sign and exponent,
// surrounding blanks allowed) at double precision and gives its IEEE single bytes; nullopt
// when the text is no number or lies beyond the range of a double.
std::optional<FloatBytes> SingleBytesOfValueText(std::string_view text);
