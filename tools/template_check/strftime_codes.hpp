// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace quillmark_tool {

// What a conversion shows, flags and width included ("day of the month, 1
// to 31, no padding"); "not a conversion ..." when strftime defines none.
std::string describe_conversion(std::string_view conversion);

// What "%" and the byte after it show, for the code references. Empty when
// strftime defines no such conversion.
std::string_view strftime_meaning(char conversion);

}  // namespace quillmark_tool
