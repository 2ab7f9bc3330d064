// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace qm::test {

// The formats that the whole process asks strftime to convert while an
// object lives, in order. A test binary that compiles
// support/strftime_calls.cpp in has its own strftime in the C library's
// place, which notes each format and hands on to the C library's; one
// object at a time.
class strftime_calls {
 public:
  strftime_calls();
  ~strftime_calls();
  strftime_calls(const strftime_calls&) = delete;
  strftime_calls& operator=(const strftime_calls&) = delete;

  [[nodiscard]] const std::vector<std::string>& formats() const;
};

}  // namespace qm::test
