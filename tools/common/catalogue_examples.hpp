// SPDX-License-Identifier: MIT
// What each code of the catalogue gives at one naming context and capture
// time, for a person choosing a code: `quillmark modifiers --example` and
// the editor's op=codes with example values.
#pragma once

#include <quillmark.h>
#include <sys/time.h>

#include "catalogue_listing.hpp"

namespace quillmark_tool {

struct example_values {
  quillmark_ctx* ctx = nullptr;  // the naming context; not taken over
  struct timeval time {};        // the capture time
  // An image file name: the codes go through quillmark(), which shows it as
  // #f and reads the capture time from it (time is then not used).
  const char* file = nullptr;
};

// Gives every row the camera can serve now its example: the code expanded
// alone by the library with these values, a code that takes a number with 1
// (#TC1, #U1). Rows not on this camera get none.
void add_examples(catalogue_listing& listing, const example_values& values);

}  // namespace quillmark_tool
