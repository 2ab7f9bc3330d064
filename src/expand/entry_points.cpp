// SPDX-License-Identifier: MIT
#include <quillmark.h>

#include <cctype>
#include <climits>
#include <cstring>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a number as sscanf's "%ld" does: blanks (isspace) are skipped, a
// sign is taken, at least one digit must follow, and a value out of range
// saturates as strtol does. On success p moves past the digits. Every name
// passes here, and sscanf alone would cost more than the rest of a typical
// expansion.
bool read_long(const char*& p, long& value) {
  const char* s = p;
  bool negative = false;
  if (!is_digit(*s)) {
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    negative = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    if (!is_digit(*s)) return false;
  }
  const unsigned long limit =
      negative ? 0UL - static_cast<unsigned long>(LONG_MIN) : static_cast<unsigned long>(LONG_MAX);
  const unsigned long cutoff = limit / 10;
  const unsigned long last_digit = limit % 10;
  unsigned long magnitude = 0;
  bool saturated = false;
  for (; is_digit(*s); ++s) {
    const auto digit = static_cast<unsigned long>(*s - '0');
    if (magnitude < cutoff || (magnitude == cutoff && digit <= last_digit)) [[likely]] {
      magnitude = magnitude * 10 + digit;
    } else {
      saturated = true;
    }
  }
  if (saturated) magnitude = limit;
  value = negative ? static_cast<long>(0UL - magnitude) : static_cast<long>(magnitude);
  p = s;
  return true;
}

// The capture time written at the start of the name's last path component
// as "SECONDS:MICROSECONDS" (read as "%ld:%ld"); what cannot be read stays 0.
struct timeval capture_time_of(const char* name) {
  struct timeval tv {};
  if (name == nullptr || *name == '\0') return tv;
  const char* slash = std::strrchr(name, '/');
  const char* p = slash != nullptr ? slash + 1 : name;
  long seconds = 0;
  long microseconds = 0;
  if (read_long(p, seconds) && *p == ':') static_cast<void>(read_long(++p, microseconds));
  tv.tv_sec = seconds;
  tv.tv_usec = microseconds;
  return tv;
}

}  // namespace

extern "C" QUILLMARK_API int formatstring(char* dst, std::size_t size, const char* format,
                                          quillmark_ctx* ctx, const struct timeval* tv) {
  return formatstring_full(dst, size, format, ctx, tv, nullptr);
}

extern "C" QUILLMARK_API int quillmark(char* dst, std::size_t size, const char* format,
                                       quillmark_ctx* ctx, const char* name) {
  // The context borrows the caller's text for #f; it never writes through it.
  if (ctx != nullptr) ctx->file_name = const_cast<char*>(name);
  const struct timeval tv = capture_time_of(name);
  return formatstring(dst, size, format, ctx, &tv);
}
