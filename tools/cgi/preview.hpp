// SPDX-License-Identifier: MIT
#pragma once

#include "answer.hpp"
#include "request.hpp"

namespace quillmark_cgi {

// The name a template gives with the request's example values, the names
// of the next few images (the sequence number advanced as an action program
// advances it), and the template check's pieces, warnings and longest-name
// estimate, offsets in UTF-16 code units. Writes no file: a sequence number
// is read as the constructor reads it, and the context is freed without
// storing.
answer preview(const request& r);

}  // namespace quillmark_cgi
