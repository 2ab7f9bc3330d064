#include <quillmark.h>

#include <cstdio>
#include <cstring>

namespace {

// The capture time written at the start of the name's last path component
// as "SECONDS:MICROSECONDS"; what cannot be read stays 0.
struct timeval capture_time_of(const char* name) {
  struct timeval tv {};
  if (name == nullptr || *name == '\0') return tv;
  const char* slash = std::strrchr(name, '/');
  const char* component = slash != nullptr ? slash + 1 : name;
  long seconds = 0;
  long microseconds = 0;
  static_cast<void>(std::sscanf(component, "%ld:%ld", &seconds, &microseconds));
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
