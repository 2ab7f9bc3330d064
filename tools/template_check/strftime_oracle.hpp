// SPDX-License-Identifier: MIT
#pragma once

// The C library is the authority on "%" conversions: which forms it accepts
// and how wide each one gets are found by calling strftime itself over the
// capture times that give the widest texts, once per conversion and run.
// Nothing is measured before a check asks: a byte is probed as a flag when
// first asked about, the capture times are found when a conversion is first
// measured.

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmark_tool {

// What strftime makes of one conversion: "%", its flags, a width, an E or O
// modifier and the conversion byte (nothing when the text ends there).
struct strftime_reading {
  bool defined = false;     // false: strftime copies the conversion as it stands
  std::size_t longest = 0;  // longest text over those capture times
  bool unbounded = false;   // not measurable: longest is a lower bound
  std::string refused;      // the refused characters it can give, each once
  std::string always;       // those it gives at every capture time
};

strftime_reading read_conversion(std::string_view conversion);

// True for the bytes that strftime reads as flags after "%".
bool is_strftime_flag(char c);

// The width that the digits after a conversion's flags give, as the C
// library stops a width (at INT_MAX).
std::size_t conversion_width(std::string_view conversion);

// What a conversion gives on an afternoon (a "PM" for %p).
std::string afternoon_text(std::string_view conversion);

// Every refused character that some conversion can give: what a
// conversion may give when a code's text completes it.
const std::string& refused_from_any_conversion();

}  // namespace quillmark_tool
