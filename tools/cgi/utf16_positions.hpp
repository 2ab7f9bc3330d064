// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace quillmark_cgi {

// Byte offsets of a valid UTF-8 text as the offsets a browser counts in
// (UTF-16 code units, as selectionStart and selectionEnd). The expander
// works on bytes, so a code may end inside a character: such an offset is
// reported at that character's start.
class utf16_positions {
 public:
  explicit utf16_positions(std::string_view text);

  // Units before the character that holds byte (byte <= the text's size).
  std::size_t unit(std::size_t byte) const { return units_[byte]; }
  // True when byte is not the first byte of a character.
  bool inside_character(std::size_t byte) const { return inside_[byte]; }

 private:
  std::vector<std::size_t> units_;
  std::vector<bool> inside_;
};

}  // namespace quillmark_cgi
