// SPDX-License-Identifier: MIT
#pragma once

// The characters that many file systems refuse in a name: the control
// characters and \ / : * ? " < > |.

#include <string>
#include <string_view>

namespace quillmark_tool {

constexpr bool refused_character(unsigned char c) {
  switch (c) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
      return true;
    default:
      return c < 0x20 || c == 0x7f;
  }
}

// Adds each character of chars that into does not hold yet, in order.
inline void add_refused(std::string& into, std::string_view chars) {
  for (const char c : chars) {
    if (into.find(c) == std::string::npos) into += c;
  }
}

// The refused characters of a text, each once, in order.
inline std::string refused_in(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (refused_character(static_cast<unsigned char>(c))) add_refused(out, std::string_view(&c, 1));
  }
  return out;
}

// The characters that both hold, in the order of a.
inline std::string common_characters(std::string_view a, std::string_view b) {
  std::string out;
  for (const char c : a) {
    if (b.find(c) != std::string_view::npos) out += c;
  }
  return out;
}

}  // namespace quillmark_tool
