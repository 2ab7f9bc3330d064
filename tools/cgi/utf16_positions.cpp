// SPDX-License-Identifier: MIT
#include "utf16_positions.hpp"

namespace quillmark_cgi {

utf16_positions::utf16_positions(std::string_view text)
    : units_(text.size() + 1), inside_(text.size() + 1) {
  std::size_t units = 0;
  std::size_t byte = 0;
  while (byte < text.size()) {
    const auto lead = static_cast<unsigned char>(text[byte]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    if (length > text.size() - byte) length = text.size() - byte;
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
