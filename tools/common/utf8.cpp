// SPDX-License-Identifier: MIT
#include "utf8.hpp"

namespace quillmark_tool {

// Returns the length of the well-formed sequence that text begins with, or 0 when text is empty or
// begins with none. E2 82 AC gives 3; ED A0 80, a surrogate, gives 0 because A0 is above the limit
// 9F set for that lead.
std::size_t utf8_sequence(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;   // the second byte's range: tighter where forms are overlong
  unsigned char high = 0xbf;  // or surrogates or beyond U+10FFFF
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    // Continuation bytes, C0 and C1 (overlong forms) and F5 upwards cannot begin a character.
    return 0;
  }
  // The size is tested first, so that byte(1) and the loop below stay inside the text.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  }
  return length;
}

std::size_t utf8_characters(std::string_view text) {
  std::size_t count = 0;
  while (!text.empty()) {
    const std::size_t n = utf8_sequence(text);
    // A stray byte counts as one character; removing at least one byte each time also ends the
    // loop.
    text.remove_prefix(n == 0 ? 1 : n);
    ++count;
  }
  return count;
}

namespace {

// Expects one whole well-formed character, not an empty view, since it reads the first byte
// unchecked.
bool control_character(std::string_view character) {
  const auto lead = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return lead < 0x20 || lead == 0x7f;
  // U+0080 to U+009F
  return character.size() == 2 && lead == 0xc2 && static_cast<unsigned char>(character[1]) < 0xa0;
}

void append_escaped(std::string& out, std::string_view bytes) {
  static constexpr char hex[] = "0123456789abcdef";
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    out += "\\x";
    out += hex[u >> 4];
    out += hex[u & 15];
  }
}

}  // namespace

std::string printable_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t plain = 0;  // where the characters shown as they stand begin
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0x20 && lead < 0x7f) {  // printable ASCII, the usual case
      ++i;
      continue;
    }
    const std::size_t n = utf8_sequence(text.substr(i));
    const std::string_view character = text.substr(i, n == 0 ? 1 : n);
    if (n != 0 && !control_character(character)) {
      i += n;
      continue;
    }
    // The pending run goes out before the escape to keep the order. For "ab", a newline and "cd",
    // this appends "ab", then \x0a, and plain moves to 3; the append after the loop adds "cd".
    out.append(text.substr(plain, i - plain));
    append_escaped(out, character);
    i += character.size();
    plain = i;
  }
  out.append(text.substr(plain));
  return out;
}

bool valid_utf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t n = utf8_sequence(text);
    if (n == 0) return false;
    text.remove_prefix(n);
  }
  return true;
}

// The width counts characters, not bytes: "é" takes two bytes but gets three blanks at width 4. A
// longer text is returned uncut.
std::string utf8_padded(std::string_view text, std::size_t width) {
  const std::size_t shown = utf8_characters(text);
  std::string out(text);
  if (shown < width) out.append(width - shown, ' ');
  return out;
}

}  // namespace quillmark_tool
