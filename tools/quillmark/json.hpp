// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "utf8.hpp"

namespace quillmark_tool {

// A text as a JSON string, quotes included, valid JSON for any bytes:
// well-formed UTF-8 passes through; a quote, a backslash and the control
// characters are escaped; every byte that is not part of well-formed UTF-8
// is written as \u00XX of its value (so 0xC4 alone reads back as U+00C4).
inline std::string json_string(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text.front());
    const std::size_t n = utf8_sequence(text);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += text.front();
    } else if (c < 0x20 || n == 0) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out.append(text.substr(0, n));
    }
    text.remove_prefix(n == 0 ? 1 : n);
  }
  return out + "\"";
}

}  // namespace quillmark_tool
