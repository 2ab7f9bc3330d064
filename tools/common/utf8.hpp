// SPDX-License-Identifier: MIT
// Templates are bytes. Where the tools show them to people, scripts and the
// editor they read them as UTF-8: a well-formed sequence is one character,
// and every byte that does not belong to one (a stray continuation byte, a
// sequence cut short, an overlong form, a surrogate, a code above U+10FFFF)
// is one character on its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmark_tool {

// The length of the well-formed UTF-8 sequence at the start of text (1 for
// ASCII), or 0 when its first byte starts none.
std::size_t utf8_sequence(std::string_view text);

// The characters of text, as above.
std::size_t utf8_characters(std::string_view text);

// True when text is well-formed UTF-8 throughout.
bool valid_utf8(std::string_view text);

// The text as a terminal or a page may show it: well-formed characters as
// they are, except the control characters (C0, DEL and C1), which, like
// every byte that belongs to no well-formed character, stand as \xNN, one
// per byte. No escape sequence of a template reaches a terminal.
std::string printable_text(std::string_view text);

// text, then blanks up to width characters: a column of a table.
std::string utf8_padded(std::string_view text, std::size_t width);

}  // namespace quillmark_tool
