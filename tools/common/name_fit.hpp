// SPDX-License-Identifier: MIT
#pragma once

// Whether a name fits the buffer it was expanded into: one rule for
// `quillmark expand`, `quillmark check` and quillmark.cgi, read from what
// the library returned and what it left in the buffer.

#include <cstddef>
#include <functional>

namespace quillmark_tool {

// The same expansion (template, context, capture time) into dst, a buffer
// of size bytes; returns the library's result.
using expansion_into = std::function<int(char* dst, std::size_t size)>;

// The library returned result and left the text left in a buffer of size
// bytes. A result above 0 is a name that fits. A result of 0 with text left
// is a name cut short, or left unconverted because the end pass had too
// little room. A result of 0 with nothing left is an empty name only when
// larger buffers (up to a mebibyte, tried with again) give nothing either:
// otherwise the template's first piece did not fit. 0 bytes hold no name at
// all, not even the terminator of an empty one. The capture time must be
// one that converts to local time (the callers refuse others): without
// local time the library leaves the buffer as it was.
bool name_fits(std::size_t size, int result, const char* left, const expansion_into& again);

}  // namespace quillmark_tool
