// SPDX-License-Identifier: MIT
#include <quillmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "expand/handler.hpp"
#include "expand/scanner.hpp"
#include "modifiers/modifiers.hpp"

namespace qm {
namespace {

// Consumer of the scanner that writes the work text of one call.
class expansion {
 public:
  expansion(char* work, std::size_t size, quillmark_ctx* ctx, const struct timeval* tv)
      : work_(work), out_{work, work + size - 1}, tv_(tv), call_{nullptr, nullptr, out_,
                                                                 ctx,     tv,      state_} {}

  bool on_literal(const char* at) {
    if (!out_.fits(1)) return false;
    *out_.pos++ = *at;
    return true;
  }

  const char* on_copied_run(const char* at) { return copy_copied_run(at, out_); }

  bool on_pair(const char* at, pair_kind) {
    if (!out_.fits(2)) return false;
    out_.put(at, 2);
    return true;
  }

  bool on_hundredths(const char* at) {
    if (!out_.fits(2)) return false;
    if (tv_ == nullptr) {
      out_.put(at, 2);
      return true;
    }
    const long hundredths = static_cast<long>(tv_->tv_usec / 10000);
    if (hundredths >= 0 && hundredths <= 99) {
      out_.put_digits(static_cast<uint32_t>(hundredths), 2);
      return true;
    }
    // Microseconds outside 0..999999: "%02ld" in a field of three bytes
    // keeps the first two characters.
    std::snprintf(out_.pos, 3, "%02ld", hundredths);
    out_.pos += 2;
    return true;
  }

  bool on_hash_escape(const char*) {
    if (!out_.fits(1)) return false;
    *out_.pos++ = '#';
    return true;
  }

  const char* on_modifier(const char* at, const dispatch_row& row) {
    call_.letter = at + 1;
    call_.resume = at + 2;
    if (row.run(call_) == outcome::overflow) return nullptr;
    return call_.resume;
  }

  void on_end(const char*) { ended_ = true; }

  // Writes the result into dst and returns the expander's result.
  int finish(char* dst, std::size_t size) {
    *out_.pos = '\0';
    *out_.end_mark = '\0';
    if (!ended_) return copy_unconverted(dst);
    if (tv_ == nullptr) {
      copy_unconverted(dst);
      return static_cast<int>(out_.pos - work_);
    }
    tzset();
    const std::time_t seconds = tv_->tv_sec;
    if (dynamic_text_active != 0 && converts_to_itself(seconds)) {
      // This is #D's nested call (the flag is set around it). Its dynamic
      // text mostly holds no "%" once expanded: strftime would copy such a
      // text as it stands, so it is copied without the conversion.
      copy_unconverted(dst);
      return static_cast<int>(out_.pos - work_);
    }
    struct tm local;  // localtime_r fills it
    if (localtime_r(&seconds, &local) == nullptr) return 0;
    const std::size_t n = std::strftime(dst, size, work_, &local);
    if (n == 0) return copy_unconverted(dst);
    return static_cast<int>(n);
  }

 private:
  // True when strftime would give the work text unchanged: it holds no
  // "%", and localtime_r cannot fail for seconds (only a year beyond the
  // range of int makes it fail, which 32-bit seconds never reach).
  bool converts_to_itself(std::time_t seconds) const {
    constexpr int64_t safe = int64_t{1} << 55;  // a billion years
    const auto s = static_cast<int64_t>(seconds);
    if (s > safe || s < -safe) return false;
    return std::memchr(work_, '%', static_cast<std::size_t>(out_.pos - work_)) == nullptr;
  }

  // The work text up to the write position, as the scan left it.
  int copy_unconverted(char* dst) const {
    std::memcpy(dst, work_, static_cast<std::size_t>(out_.pos - work_) + 1);
    return 0;
  }

  char* work_;
  output out_;
  const struct timeval* tv_;
  call_state state_;
  modifier_call call_;  // what every handler of this call is given
  bool ended_ = false;
};

}  // namespace
}  // namespace qm

extern "C" QUILLMARK_API int formatstring_full(char* dst, std::size_t size, const char* format,
                                               quillmark_ctx* ctx, const struct timeval* tv,
                                               const char* passthrough) {
  char* const work = static_cast<char*>(std::malloc(size));
  if (work == nullptr) return 0;
  int result = 0;
  if (dst != nullptr && size == 1) {
    dst[0] = '\0';
  } else if (dst != nullptr && size > 1) {
    qm::expansion expansion(work, size, ctx, tv);
    qm::scan_template(format != nullptr ? format : "", passthrough, expansion);
    result = expansion.finish(dst, size);
  }
  std::free(work);
  return result;
}
