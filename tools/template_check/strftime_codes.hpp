// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace quillmark_tool {

// What one strftime(3) conversion of the C library gives in the C locale.
struct strftime_code {
  char conversion;
  std::string_view meaning;
  unsigned width;  // longest text in the C locale
  bool unbounded;  // the width is only a lower bound (time zone names, %s)
};

// The conversion's entry, or nullptr when strftime defines no such conversion.
const strftime_code* find_strftime_code(char conversion);

// True for the characters that strftime accepts after "%E" / "%O".
bool takes_alternative_form(char modifier, char conversion);

}  // namespace quillmark_tool
