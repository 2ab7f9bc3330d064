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

}  // namespace quillmark_tool
