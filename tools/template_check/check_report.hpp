// SPDX-License-Identifier: MIT
#pragma once

// What the template check reports: the pieces of a template, its messages,
// the bounds of its names and, with a context, the library's own name.

#include <quillmark.h>
#include <sys/time.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "severity.hpp"

namespace quillmark_tool {

// One piece of a template as the expander's scanner sees it. Byte offsets
// count from 0; end is one past the piece's last byte, so the pieces of a
// template, in order, cover it exactly.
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
  std::size_t position;  // counting from 1 (start + 1)
  std::string text;      // the template's bytes from start to end
  std::string meaning;   // what the piece shows
  std::size_t start = 0;
  std::size_t end = 0;
};

// Bytes of the template from start to end (end excluded, offsets from 0).
struct byte_range {
  std::size_t start = 0;
  std::size_t end = 0;
};

// A message about the bytes from start to end of the template (both 0 when
// it is about the whole template): a note, a warning or an error. A message
// that holds at several places is one message with all of them.
struct check_warning {
  std::size_t position;  // counting from 1 (start + 1)
  std::string text;      // the bytes it is about
  std::string message;   // what the expander does, and why that may hurt
  std::size_t start = 0;
  std::size_t end = 0;
  check_severity severity = check_severity::warning;
  std::vector<byte_range> positions;  // every place, in order; the first is start to end
};

// The values to expand a template with, as `quillmark expand` takes them.
struct check_context {
  quillmark_ctx* ctx = nullptr;        // the naming context; not taken over
  std::optional<struct timeval> time;  // the capture time; none: no strftime pass
  // An image file name: the expansion goes through quillmark(), which shows
  // it as #f and reads the capture time from it (time is then not used).
  const char* file = nullptr;
};

// What the library itself made of the template with a context.
struct check_expansion {
  std::string name;     // the text left in the buffer of the size given
  int result = 0;       // what formatstring_full returned
  bool fits = true;     // false when the name did not fit in the size given
  std::string whole;    // the name in a buffer large enough (name, when it fits)
  std::string refused;  // the refused characters of the whole name, each once, in order
};

struct check_report {
  std::vector<check_piece> pieces;
  std::vector<check_warning> warnings;  // notes, warnings and errors, in template order
  std::size_t longest_scan = 0;         // bytes before the strftime pass
  std::size_t longest_converted = 0;    // bytes after it
  bool unbounded = false;               // the lengths are lower bounds ("at least")
  // The characters that many file systems refuse and that a name of this
  // template may hold (each was warned about), each once.
  std::string refused;
  // Those that every name of it holds, once the end pass has converted it.
  std::string refused_always;
  std::optional<check_expansion> expansion;  // with a context only
};

}  // namespace quillmark_tool
