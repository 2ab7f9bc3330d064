// SPDX-License-Identifier: MIT
#include "expand/number_text.hpp"

#include <charconv>
#include <cmath>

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
// std::to_chars.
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

}  // namespace

char* put_fixed(char* out, double value, int precision, bool plus) noexcept {
  if (std::signbit(value)) {
    *out++ = '-';
  } else if (plus) {
    *out++ = '+';
  }
  const double magnitude = std::fabs(value);
  if (std::isnan(magnitude)) return put_word(out, "nan");
  if (std::isinf(magnitude)) return put_word(out, "inf");
  // 32-bit arithmetic where it suffices: on the camera's processor a 64-bit
  // division is a library call.
  uint64_t scaled = 0;
  if (!scaled_and_rounded(magnitude, precision, scaled)) {
    return std::to_chars(out, out + fixed_room, magnitude, std::chars_format::fixed, precision).ptr;
  }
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

}  // namespace qm::number_text
