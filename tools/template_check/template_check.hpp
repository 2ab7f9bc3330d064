// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillmark_tool {

// One piece of a template as the expander's scanner sees it.
struct check_piece {
  enum class kind {
    literal,        // copied as it stands
    strftime_code,  // a "%" conversion of the capture time
    hundredths,     // "%f"
    escape,         // "##"
    code,           // a "#" code with a handler
    copied_pair,    // a "#" pair without a handler: copied unchanged
    template_end,   // a code that ends the template early
  };
  kind type;
  std::size_t position;  // counting from 1
  std::string text;
  std::string meaning;
};

struct check_warning {
  std::size_t position;  // counting from 1
  std::string text;      // the piece it is about
  std::string message;
};

struct check_report {
  std::vector<check_piece> pieces;
  std::vector<check_warning> warnings;
  std::size_t longest_scan = 0;       // characters before the strftime pass
  std::size_t longest_converted = 0;  // characters after it
  bool unbounded = false;             // a code has no fixed width: the lengths are lower bounds
};

// What this camera can serve right now: the codes of the list that
// quillmark_get_modifiers() gives, as "#av", "#U", "#ln", ...
std::set<std::string> offered_codes();

// Walks the template with the expander's scanner and dispatch table. With
// a size, also warns when the longest possible name may not fit.
check_report check_template(const char* format, const std::set<std::string>& offered,
                            std::optional<std::size_t> size);

// Letters that have a handler in the dispatch table but no check rule, or
// the other way round; empty when the check knows every code it meets.
std::string unchecked_letters();

}  // namespace quillmark_tool
