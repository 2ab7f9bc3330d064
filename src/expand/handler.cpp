#include "expand/handler.hpp"

#include <cstdio>
#include <cstring>

namespace qm {

outcome write_text(modifier_call& call, const char* text, std::size_t len) noexcept {
  if (!call.out.fits(len)) return outcome::overflow;
  call.out.put(text, len);
  return outcome::written;
}

outcome write_text(modifier_call& call, const char* text) noexcept {
  if (text == nullptr || *text == '\0') return outcome::absent;
  return write_text(call, text, std::strlen(text));
}

outcome write_fixed(modifier_call& call, std::size_t width, const char* format, ...) noexcept {
  if (!call.out.fits(width)) return outcome::overflow;
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(call.out.pos, width + 1, format, args);
  va_end(args);
  call.out.pos += width;
  return outcome::written;
}

namespace {

// "00" to "99", two digits per division when writing a counter.
constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

outcome write_digits(modifier_call& call, uint32_t value, std::size_t width) noexcept {
  if (!call.out.fits(width)) return outcome::overflow;
  char* digit = call.out.pos + width;
  for (std::size_t left = width; left >= 2; left -= 2, value /= 100) {
    digit -= 2;
    std::memcpy(digit, &digit_pairs[2 * (value % 100)], 2);
  }
  if (digit != call.out.pos) *--digit = static_cast<char>('0' + value % 10);
  call.out.pos += width;
  return outcome::written;
}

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
  return len < room ? len : room - 1;
}

}  // namespace qm
