// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace qm::test {

// One message that the code under test sent to syslog(3).
struct log_line {
  int priority;
  std::string text;
  bool operator==(const log_line&) const = default;
};

// Everything logged since the last clear_log(), in order. The test binaries
// define syslog themselves, so nothing reaches the machine's log.
const std::vector<log_line>& logged();
void clear_log();

}  // namespace qm::test
