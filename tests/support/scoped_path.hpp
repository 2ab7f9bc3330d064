// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace qm::test {

// Points one of the library's path settings elsewhere for the life of the
// object, then restores it.
class scoped_path {
 public:
  scoped_path(const char*& setting, std::string value)
      : setting_(setting), saved_(setting), value_(std::move(value)) {
    setting_ = value_.c_str();
  }
  ~scoped_path() { setting_ = saved_; }
  scoped_path(const scoped_path&) = delete;
  scoped_path& operator=(const scoped_path&) = delete;

 private:
  const char*& setting_;
  const char* saved_;
  std::string value_;
};

}  // namespace qm::test
