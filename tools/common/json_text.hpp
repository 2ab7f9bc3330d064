// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace quillmark_tool {

// A text as a JSON string, quotes included, valid JSON for any bytes:
// well-formed UTF-8 passes through; a quote, a backslash, the control
// characters and DEL are escaped; every byte that is not part of
// well-formed UTF-8 is written as \u00XX of its value (so 0xC4 alone, a
// name the expander cut inside a character, reads back as U+00C4).
std::string json_string(std::string_view text);

}  // namespace quillmark_tool
