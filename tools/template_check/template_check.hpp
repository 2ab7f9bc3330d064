// SPDX-License-Identifier: MIT
#pragma once

// The template check: what the expander makes of a template, told piece by
// piece before any image is named. Used by `quillmark check` and by every
// other program that shows people what their template gives.

#include <quillmark.h>
#include <sys/time.h>

#include <cstddef>
#include <optional>
#include <set>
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
  std::vector<check_warning> warnings;
  std::size_t longest_scan = 0;       // characters before the strftime pass
  std::size_t longest_converted = 0;  // characters after it
  bool unbounded = false;             // the lengths are lower bounds ("at least")
  // The characters that many file systems refuse and that a name of this
  // template may hold (each was warned about), each once.
  std::string refused;
  std::optional<check_expansion> expansion;  // with a context only
};

// What this camera offers and serves right now. offered: the codes of the
// list that quillmark_get_modifiers() gives ("#av", "#U", "#ln", ...).
// served: the codes that the expander's handlers can show now ("#av",
// "#lv", "#ln", "#U1" ... for each fan that has a status).
struct camera_view {
  std::set<std::string> offered;
  std::set<std::string> served;
};

// Asks the catalogue, the sensor device and the status cache now.
camera_view camera_now();

// Checks the template. With a size (the output buffer, terminator
// included), also warns when a name may not fit. With a context, also
// expands the template with the library and reports the real name. Without
// a camera, asks this camera (camera_now()).
check_report check_template(const char* format, std::optional<std::size_t> size,
                            const check_context* context = nullptr,
                            const camera_view* camera = nullptr);

// The same, for a camera that offers and serves exactly the codes given
// ("#U" standing for fan 1), with readings of temperature sensors 1 to 16.
check_report check_template(const char* format, const std::set<std::string>& offered,
                            std::optional<std::size_t> size);

// What this camera offers: the codes of quillmark_get_modifiers().
std::set<std::string> offered_codes();

// Characters that many file systems refuse in a name.
bool refused_character(unsigned char c);

// Letters that have a handler in the dispatch table but no check rule, or
// the other way round; empty when the check knows every code it meets.
std::string unchecked_letters();

}  // namespace quillmark_tool
