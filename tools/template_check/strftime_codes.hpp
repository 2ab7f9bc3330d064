// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmark_tool {

// What the C library's strftime makes of one conversion: "%", its flags, a
// width, an E or O modifier and the conversion byte (nothing when the text
// ends there). Found by calling strftime itself over the capture times that
// give the widest texts, once per conversion and run.
struct strftime_reading {
  bool defined = false;     // false: strftime copies the conversion as it stands
  std::size_t longest = 0;  // longest text over those capture times
  bool unbounded = false;   // a width too large to measure: longest is a lower bound
  std::string refused;      // the refused characters it can give, each once
};

strftime_reading read_conversion(std::string_view conversion);

// True for the bytes that strftime reads as flags after "%".
bool is_strftime_flag(char c);

// Every refused character that some conversion can give: what a
// conversion may give when a code's text completes it.
const std::string& refused_from_any_conversion();

// What a conversion shows, flags and width included ("day of the month, 1
// to 31, no padding"); "not a conversion ..." when strftime defines none.
std::string describe_conversion(std::string_view conversion);

// What "%" and the byte after it show, for the code references. Empty when
// strftime defines no such conversion.
std::string_view strftime_meaning(char conversion);

}  // namespace quillmark_tool
