// SPDX-License-Identifier: MIT
// A stand-in for the C library's syslog, linked into every test binary so
// that messages can be asserted on. It takes the place of the real one by
// ordinary symbol resolution, as any program's own definition would.
#include "support/syslog_capture.hpp"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>

namespace qm::test {
namespace {

std::vector<log_line>& lines() {
  static std::vector<log_line> all;
  return all;
}

void record(int priority, const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  lines().push_back({priority, text});
}

}  // namespace

const std::vector<log_line>& logged() { return lines(); }
void clear_log() { lines().clear(); }

}  // namespace qm::test

extern "C" void syslog(int priority, const char* format, ...) {
  va_list args;
  va_start(args, format);
  qm::test::record(priority, format, args);
  va_end(args);
}

// The fortified variant, in case a build turns _FORTIFY_SOURCE on.
extern "C" void __syslog_chk(int priority, int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  qm::test::record(priority, format, args);
  va_end(args);
}
