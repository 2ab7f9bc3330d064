// SPDX-License-Identifier: MIT
#pragma once

#include <set>
#include <string>

namespace qm::test {

// The descriptors this process has open now, read from /proc/self/fd.
std::set<int> open_descriptors();

// Takes a census of the open descriptors when made; leaked() then names
// every descriptor open now that was not open then, with what it points
// at ("7 -> /path/file"), one a line, or nothing when none was left open.
//   descriptor_census census;
//   ... the case ...
//   EXPECT_EQ(census.leaked(), "");
class descriptor_census {
 public:
  descriptor_census() : before_(open_descriptors()) {}
  std::string leaked() const;

 private:
  std::set<int> before_;
};

}  // namespace qm::test
