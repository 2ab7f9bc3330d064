// SPDX-License-Identifier: MIT
#pragma once

// The one place that knows the template check's engine, which
// `quillmark check` uses too: the editor shows the same pieces, warnings
// and estimate, with offsets in bytes of the template.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "severity.hpp"

namespace quillmark_cgi {

using quillmark_tool::check_severity;

struct checked_piece {
  const char* kind;  // literal, strftime, escape, code, copied, ends
  std::string text;  // the bytes of the template it covers
  std::string shows;
  std::size_t begin;  // byte offsets, end excluded
  std::size_t end;
};

struct byte_span {
  std::size_t begin;  // byte offsets, end excluded
  std::size_t end;
};

struct checked_warning {
  std::size_t begin;  // begin == end: about the template as a whole
  std::size_t end;
  std::string message;
  check_severity severity = check_severity::warning;
  std::vector<byte_span> positions;  // every place it is about; the first is begin to end
};

struct checked_template {
  std::vector<checked_piece> pieces;
  std::vector<checked_warning> warnings;
  std::size_t longest = 0;                  // characters of the longest name
  std::size_t longest_before_strftime = 0;  // the same before the strftime pass
  bool unbounded = false;                   // the lengths are lower bounds
};

// The check of a template against the codes this camera can serve now;
// with a size, also whether the longest name fits a buffer of that size.
checked_template check_template(const std::string& text, std::optional<std::size_t> size);

// What a code, as the catalogue spells it, shows.
std::string_view shows_of(std::string_view code);

}  // namespace quillmark_cgi
