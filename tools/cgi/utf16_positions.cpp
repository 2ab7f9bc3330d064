// SPDX-License-Identifier: MIT
#include "utf16_positions.hpp"

#include "utf8.hpp"

namespace quillmark_cgi {

utf16_positions::utf16_positions(std::string_view text)
    : units_(text.size() + 1), inside_(text.size() + 1) {
  std::size_t units = 0;
  std::size_t byte = 0;
  while (byte < text.size()) {
    // The parser lets only valid UTF-8 through; a stray byte would count
    // as one character of its own.
    const std::size_t sequence = quillmark_tool::utf8_sequence(text.substr(byte));
    const std::size_t length = sequence == 0 ? 1 : sequence;
    for (std::size_t k = 0; k < length; ++k) {
      units_[byte + k] = units;
      inside_[byte + k] = k != 0;
    }
    units += length == 4 ? 2 : 1;  // beyond U+FFFF: a surrogate pair
    byte += length;
  }
  units_[text.size()] = units;
}

}  // namespace quillmark_cgi
