// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <string_view>

namespace quillmark_tool {

// What a template code shows, for --help and the README.
struct code_reference {
  std::string_view code;
  std::string_view shows;
};

std::span<const code_reference> code_references();

// What a code as the catalogue or a template spells it shows: a strftime
// conversion from strftime's own table, a "#" code from the references,
// and the catalogue's withheld codes that nothing serves. Empty when unknown.
std::string_view shows_of(std::string_view code);

}  // namespace quillmark_tool
