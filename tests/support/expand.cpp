// SPDX-License-Identifier: MIT
#include "support/expand.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qm::test {

// Runs one expansion inside a larger area of known bytes, so that a write up to 16 bytes outside
// either end of the buffer shows as a changed fence byte. The checks record a failure and go on,
// so the caller still gets the text and the result.
expanded expand(const char* format, std::size_t size, quillmark_ctx* ctx, const struct timeval* tv,
                const char* passthrough) {
  constexpr std::size_t guard = 16;
  constexpr char fence = '\x5a';
  std::vector<char> area(size + 2 * guard, fence);
  char* dst = area.data() + guard;
  const int result = formatstring_full(dst, size, format, ctx, tv, passthrough);
  for (std::size_t i = 0; i < guard; ++i) {
    EXPECT_EQ(area[i], fence) << "written before the buffer";
    EXPECT_EQ(area[guard + size + i], fence) << "written past the buffer";
  }
  // With size 0 there is no byte for a terminator and dst already points at the rear fence.
  if (size == 0) {
    EXPECT_EQ(result, 0);
    return {"", result};
  }
  const void* terminator = std::memchr(dst, '\0', size);
  EXPECT_NE(terminator, nullptr) << "the text is not terminated within size";
  // Without a terminator the copy is bounded to size bytes, as the fence holds no zero to stop at.
  std::string text = terminator != nullptr ? std::string(dst) : std::string(dst, size);
  if (result != 0) {
    EXPECT_EQ(static_cast<std::size_t>(result), text.size());
    EXPECT_LT(static_cast<std::size_t>(result), size);
  }
  return {text, result};
}

struct timeval at(long seconds, long microseconds) {
  struct timeval tv {};
  tv.tv_sec = seconds;
  tv.tv_usec = microseconds;
  return tv;
}

}  // namespace qm::test
