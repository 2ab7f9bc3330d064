// SPDX-License-Identifier: MIT
#pragma once

#include <quillmark.h>

#include <string>

namespace qm::test {

// What one expansion left: the text in the buffer and the result.
struct expanded {
  std::string text;
  int result;
};

// Runs formatstring_full into a buffer of size bytes that is fenced by
// guard bytes on both sides; fails the running test when the expander
// writes outside the buffer, leaves it unterminated, or returns a result
// that is not the text's length.
expanded expand(const char* format, std::size_t size, quillmark_ctx* ctx = nullptr,
                const struct timeval* tv = nullptr, const char* passthrough = nullptr);

// A capture time.
struct timeval at(long seconds, long microseconds = 0);

}  // namespace qm::test
