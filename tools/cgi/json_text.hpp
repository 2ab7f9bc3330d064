// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace quillmark_cgi {

// text as a JSON string, quotes included, valid JSON for any bytes: quotes,
// backslashes and control characters are escaped, valid UTF-8 is kept, and
// each byte that is not part of a valid UTF-8 sequence becomes \u00XX (a
// name the expander cut inside a character, for instance).
std::string json_string(std::string_view text);

}  // namespace quillmark_cgi
