// SPDX-License-Identifier: MIT
#include "expand/number_text.hpp"

#include <cmath>
#include <cstdio>

namespace qm::number_text {
namespace {

constexpr uint32_t tens[] = {1, 10, 100};  // by precision

char* put_word(char* out, const char* word) {
  const std::size_t len = std::strlen(word);
  std::memcpy(out, word, len);
  return out + len;
}

// The value's decimal text scaled by 10^precision and rounded to a whole
// number as printf rounds it: to nearest, a tie to the even neighbour.
// Exact integer arithmetic on the binary value m * 2^e: false when the
// value is too large for it (2^56 and above), which leaves it to
// put_whole.
bool scaled_and_rounded(double magnitude, int precision, uint64_t& scaled) {
  uint64_t bits = 0;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int biased = static_cast<int>(bits >> 52) & 0x7FF;
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  int exponent = -1074;  // subnormal
  if (biased != 0) {
    mantissa |= uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  // Below 2^53 * 100 < 2^60: room for three more doublings.
  const uint64_t n = mantissa * tens[precision];
  if (exponent >= 0) {
    if (exponent > 3) return false;
    scaled = n << exponent;
    return true;
  }
  const int shift = -exponent;
  if (shift >= 61) {  // below one half: n < 2^60 <= 2^(shift - 1)
    scaled = 0;
    return true;
  }
  const uint64_t half = uint64_t{1} << (shift - 1);
  const uint64_t rest = n & ((half << 1) - 1);
  scaled = n >> shift;
  if (rest > half || (rest == half && (scaled & 1) != 0)) ++scaled;
  return true;
}

// The same for a float, in 32-bit arithmetic below 2^24, where its value
// times 100 still fits: the camera's processor has 32-bit registers.
bool scaled_and_rounded(float magnitude, int precision, uint64_t& scaled) {
  uint32_t bits = 0;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int biased = static_cast<int>(bits >> 23) & 0xFF;
  uint32_t mantissa = bits & ((uint32_t{1} << 23) - 1);
  int exponent = -149;  // subnormal
  if (biased != 0) {
    mantissa |= uint32_t{1} << 23;
    exponent = biased - 150;
  }
  const uint32_t n = mantissa * tens[precision];  // below 2^24 * 100 < 2^31
  if (exponent >= 0) {
    if (exponent > 32) return false;
    scaled = uint64_t{n} << exponent;  // below 2^63
    return true;
  }
  const int shift = -exponent;
  if (shift >= 32) {  // below one half: n < 2^31 <= 2^(shift - 1)
    scaled = 0;
    return true;
  }
  const uint32_t half = uint32_t{1} << (shift - 1);
  const uint32_t rest = n & ((half << 1) - 1);
  uint32_t whole = n >> shift;
  if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
  scaled = whole;
  return true;
}

// A value of 2^56 or more, which is whole in both types: the C library's
// exact digits and zero decimals. "%.0f" shows no decimal point and no
// grouping in any locale, and a whole value needs no rounding, so the text
// is the same in every locale and rounding mode. The library then needs
// nothing of the C++ runtime for it. room counts from out; the digits'
// terminator lands where the point goes.
char* put_whole(char* out, std::size_t room, double whole, int precision) {
  out += std::snprintf(out, room, "%.0f", whole);
  *out++ = '.';
  std::memset(out, '0', static_cast<std::size_t>(precision));
  return out + precision;
}

template <class Real>
char* put_fixed_of(char* out, Real value, int precision, bool plus) noexcept {
  if (std::signbit(value)) {
    *out++ = '-';
  } else if (plus) {
    *out++ = '+';
  }
  const Real magnitude = std::fabs(value);
  if (std::isnan(magnitude)) return put_word(out, "nan");
  if (std::isinf(magnitude)) return put_word(out, "inf");
  uint64_t scaled = 0;
  if (!scaled_and_rounded(magnitude, precision, scaled)) {
    // The digits of any value of the type, within the caller's room after
    // the sign.
    constexpr std::size_t room =
        (sizeof(Real) == sizeof(float) ? float_fixed_room : fixed_room) - 1;
    return put_whole(out, room, static_cast<double>(magnitude), precision);
  }
  // 32-bit arithmetic where it suffices: on the camera's processor a 64-bit
  // division is a library call.
  const uint32_t unit = tens[precision];
  uint32_t fraction = 0;
  if (scaled <= UINT32_MAX) {
    const auto small = static_cast<uint32_t>(scaled);
    out = put_digits(out, small / unit);
    fraction = small % unit;
  } else {
    out = put_digits(out, scaled / unit);
    fraction = static_cast<uint32_t>(scaled % unit);
  }
  *out++ = '.';
  if (precision == 2) {
    std::memcpy(out, &digit_pairs[2 * fraction], 2);
  } else {
    *out = static_cast<char>('0' + fraction);
  }
  return out + precision;
}

}  // namespace

char* put_fixed(char* out, double value, int precision, bool plus) noexcept {
  return put_fixed_of(out, value, precision, plus);
}

char* put_fixed(char* out, float value, int precision, bool plus) noexcept {
  // printf is handed the value widened to double. A finite float widens
  // exactly, but a NaN takes what the processor makes of it: the camera's
  // MIPS turns a signalling one into its default NaN, which has no sign.
  if (!std::isfinite(value)) return put_fixed_of(out, static_cast<double>(value), precision, plus);
  return put_fixed_of(out, value, precision, plus);
}

}  // namespace qm::number_text
