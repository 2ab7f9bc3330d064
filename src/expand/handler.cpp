// SPDX-License-Identifier: MIT
#include "expand/handler.hpp"

#include <cstdio>

namespace qm {

// The format must yield at least width characters, since out.pos advances by width whatever was
// printed; longer text is cut.
outcome write_fixed(modifier_call& call, std::size_t width, const char* format, ...) noexcept {
  if (!call.out.fits(width)) return outcome::overflow;
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(call.out.pos, width + 1, format, args);
  va_end(args);
  call.out.pos += width;
  return outcome::written;
}

// room counts the terminator and must be at least 1.
std::size_t format_scratch(modifier_call& call, std::size_t room, const char* format,
                           ...) noexcept {
  if (room > sizeof call.state.scratch) room = sizeof call.state.scratch;
  std::va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(call.state.scratch, room, format, args);
  va_end(args);
  if (n < 0) {
    call.state.scratch[0] = '\0';
    return 0;
  }
  const auto len = static_cast<std::size_t>(n);
  // n is the untruncated length: with room 10, a 14-character text stores 9, so 9 is returned.
  return len < room ? len : room - 1;
}

}  // namespace qm
