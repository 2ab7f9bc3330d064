// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "expand/output.hpp"

// The number texts of the "#" modifiers, written without the printf family
// (but for the digits of fixed-point values of 2^56 and more). Each writer
// gives exactly the text that the printf conversion named next to it gives
// in the C library's default rounding mode, sign, "inf" and "nan" included
// (tests/number_text_test.cpp compares the two), at a small part of its
// cost. Every writer writes at out and returns the end of its text; nothing
// is terminated.
namespace qm::number_text {

// Room for any text of put_fixed: a sign, the 309 digits of the largest
// double's integer part, the point and the decimals.
inline constexpr std::size_t fixed_room = 1 + 309 + 1 + 2;
// Room for a float's text ("%+.2f" of the largest float: 43 characters).
inline constexpr std::size_t float_fixed_room = 1 + 39 + 1 + 2;
// Room for any 32-bit integer ("-2147483648").
inline constexpr std::size_t integer_room = 11;

// The number of decimal digits of value.
template <class Unsigned>
int digit_count(Unsigned value) noexcept {
  int n = 1;
  for (; value >= 10000; value /= 10000) n += 4;
  if (value >= 100) return value >= 1000 ? n + 3 : n + 2;
  return value >= 10 ? n + 1 : n;
}

// The decimal digits of value, two per division, written from the right
// straight into place.
template <class Unsigned>
char* put_digits(char* out, Unsigned value) noexcept {
  char* const end = out + digit_count(value);
  char* digit = end;
  while (value >= 100) {
    digit -= 2;
    std::memcpy(digit, &digit_pairs[2 * (value % 100)], 2);
    value /= 100;
  }
  if (value >= 10) {
    std::memcpy(digit - 2, &digit_pairs[2 * value], 2);
  } else {
    digit[-1] = static_cast<char>('0' + value);
  }
  return end;
}

// "%u"
inline char* put_decimal(char* out, uint32_t value) noexcept { return put_digits(out, value); }

// "%d"
inline char* put_decimal(char* out, int32_t value) noexcept {
  if (value >= 0) return put_digits(out, static_cast<uint32_t>(value));
  *out++ = '-';
  return put_digits(out, 0U - static_cast<uint32_t>(value));  // INT32_MIN included
}

// "%.1f" and "%.2f" (precision 1 or 2, nothing else) of value, "%+.1f" and
// "%+.2f" with plus: at most fixed_room characters.
char* put_fixed(char* out, double value, int precision, bool plus = false) noexcept;

// The same of a float widened to double, as printf is handed it (exact for
// every finite value): at most float_fixed_room characters.
char* put_fixed(char* out, float value, int precision, bool plus = false) noexcept;

// The fixed-width rule of the stream values ("%5d", "%5.2lf", ... printed
// into a window of width + 1 bytes): the text of len characters right
// aligned with blanks in a field of width, or its first width characters
// when it is longer. Writes exactly width characters at out.
inline char* put_in_field(char* out, std::size_t width, const char* text,
                          std::size_t len) noexcept {
  if (len >= width) {
    std::memcpy(out, text, width);
  } else {
    std::memset(out, ' ', width - len);
    std::memcpy(out + (width - len), text, len);
  }
  return out + width;
}

}  // namespace qm::number_text
