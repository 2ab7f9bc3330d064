// SPDX-License-Identifier: MIT
#include "json_text.hpp"

#include "request.hpp"

namespace quillmark_cgi {
namespace {

void escape_byte(std::string& out, unsigned char c) {
  static const char hex[] = "0123456789abcdef";
  out += "\\u00";
  out += hex[c >> 4];
  out += hex[c & 15];
}

// Length of the valid UTF-8 sequence that starts text, or 0.
std::size_t sequence_length(std::string_view text) {
  // The caller must pass at least one byte.
  const auto c = static_cast<unsigned char>(text[0]);
  const std::size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
  if (c < 0xc2 || c > 0xf4 || text.size() < length) return 0;
  return valid_utf8(text.substr(0, length)) ? length : 0;
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out = "\"";
  // The loop header does not advance i; each branch moves it past what it consumed.
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7f) {
      escape_byte(out, c);
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if (const std::size_t length = sequence_length(text.substr(i)); length != 0) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      escape_byte(out, c);
      ++i;
    }
  }
  return out + "\"";
}

}  // namespace quillmark_cgi
