/*
 * Converts reals between doubles, IEEE single bytes and the target float layout. Rounding happens
 * in SingleBytes, while the layout conversions only move bits, and TargetFloatBytes and
 * TargetFloatValue chain the two. Bytes are packed with shifts, so their order does not depend on
 * the host.
 */
#include "RealBytes.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "NumberText.h"

namespace {

FloatBytes BytesOfBits(uint32_t bits) {
  return {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
}

uint32_t BitsOfBytes(const FloatBytes& b) {
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

}  // namespace

FloatBytes SingleBytes(double v) {
  static_assert(std::numeric_limits<float>::is_iec559, "IEEE single precision required");
  // NaN fails every comparison below, so it has to be caught first.
  if (std::isnan(v)) return BytesOfBits(0x7FC00000u);
  // Comparing, rather than reading the sign bit, is what turns -0.0 into plain zero.
  const bool negative = v < 0;
  double a = std::fabs(v);
  uint32_t bits;
  // Halfway between the largest single and 2^128: from there on the nearest single is
  // infinity. Below it a value above the largest single rounds down to it. Converting
  // such values with a plain cast would be undefined behaviour.
  const double kOverflow = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  if (a >= kOverflow) {
    bits = 0x7F800000u;
  } else {
    float f = a > double(std::numeric_limits<float>::max()) ? std::numeric_limits<float>::max()
                                                            : static_cast<float>(a);
    std::memcpy(&bits, &f, sizeof bits);
  }
  if (negative) bits |= 0x80000000u;
  return BytesOfBits(bits);
}

double SingleValue(const FloatBytes& bytes) {
  uint32_t bits = BitsOfBytes(bytes);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return double(f);
}

// 1.0 is 00 00 80 3F in IEEE order. The exponent's low bit moves from byte 2 into byte 3, giving
// 00 00 00 7F, and the sign takes its place in byte 2.
FloatBytes IeeeToTargetFloat(const FloatBytes& ieee) {
  return {ieee[0], ieee[1], uint8_t((ieee[3] & 0x80) | (ieee[2] & 0x7F)),
          uint8_t((ieee[3] << 1) | (ieee[2] >> 7))};
}

FloatBytes TargetFloatToIeee(const FloatBytes& target) {
  return {target[0], target[1], uint8_t(((target[3] & 1) << 7) | (target[2] & 0x7F)),
          uint8_t((target[2] & 0x80) | (target[3] >> 1))};
}

FloatBytes TargetFloatBytes(double v) { return IeeeToTargetFloat(SingleBytes(v)); }

double TargetFloatValue(const FloatBytes& target) { return SingleValue(TargetFloatToIeee(target)); }

std::optional<FloatBytes> SingleBytesOfValueText(std::string_view text) {
  // The text is rounded to a double and then to a single, so "1e39" is accepted and gives
  // infinity.
  std::optional<double> v = platform::TextToFloat(std::string(text));
  if (!v) return std::nullopt;
  return SingleBytes(*v);
}
