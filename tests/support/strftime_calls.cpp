// SPDX-License-Identifier: MIT
// The test binary's strftime takes the C library's place by ordinary symbol
// resolution (the library's code and the tools' call it alike), notes the
// format and hands on to the next strftime: the C library's.
#include "support/strftime_calls.hpp"

#include <dlfcn.h>

#include <cstddef>
#include <cstdlib>
#include <ctime>

namespace {

bool recording = false;
std::vector<std::string> recorded;

}  // namespace

namespace qm::test {

strftime_calls::strftime_calls() {
  recorded.clear();
  recording = true;
}

strftime_calls::~strftime_calls() { recording = false; }

const std::vector<std::string>& strftime_calls::formats() const { return recorded; }

}  // namespace qm::test

extern "C" std::size_t strftime(char* s, std::size_t max, const char* format,
                                const struct tm* tm) noexcept {
  using c_library_strftime = std::size_t (*)(char*, std::size_t, const char*, const struct tm*);
  static const auto next = reinterpret_cast<c_library_strftime>(dlsym(RTLD_NEXT, "strftime"));
  if (next == nullptr) std::abort();
  if (recording) recorded.emplace_back(format);
  return next(s, max, format, tm);
}
