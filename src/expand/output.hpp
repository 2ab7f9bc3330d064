// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qm {

// "00" to "99": counters are written two digits per division.
inline constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The writer of one expansion: the write position in the work buffer and
// its end mark, the buffer's last byte. Every piece must end strictly before
// the end mark, so the scan keeps room for the terminator and one spare byte
// that the final strftime pass may use.
struct output {
  char* pos;
  char* end_mark;

  // True when a piece of len characters written at pos ends strictly before
  // the end mark.
  [[nodiscard]] bool fits(std::size_t len) const noexcept {
    return len < static_cast<std::size_t>(end_mark - pos);
  }

  // Bytes from the write position to the end of the work buffer, end mark
  // included: the size a nested expansion may use.
  [[nodiscard]] std::size_t room() const noexcept {
    return static_cast<std::size_t>(end_mark - pos) + 1;
  }

  void put(const char* text, std::size_t len) noexcept {
    std::memcpy(pos, text, len);
    pos += len;
  }

  // Writes value as exactly width decimal digits, zero-padded as "%0*u"
  // prints it; value must be below 10 to the power of width. Inline, so that
  // a constant width unrolls.
  void put_digits(uint32_t value, std::size_t width) noexcept {
    char* digit = pos + width;
    for (std::size_t left = width; left >= 2; left -= 2, value /= 100) {
      digit -= 2;
      std::memcpy(digit, &digit_pairs[2 * (value % 100)], 2);
    }
    if (digit != pos) *--digit = static_cast<char>('0' + value % 10);
    pos += width;
  }
};

}  // namespace qm
