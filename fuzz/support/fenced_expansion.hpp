// SPDX-License-Identifier: MIT
#pragma once

#include <sys/time.h>

#include <cstddef>
#include <string>
#include <vector>

namespace qm::fuzz {

// An output buffer of exactly size bytes with guard bytes on both sides;
// under ASan the guards are poisoned, so a stray write stops at once.
class fenced_buffer {
 public:
  explicit fenced_buffer(std::size_t size);
  ~fenced_buffer();
  fenced_buffer(const fenced_buffer&) = delete;
  fenced_buffer& operator=(const fenced_buffer&) = delete;

  char* dst() { return area_.data() + guard; }
  std::size_t size() const { return size_; }

  // Stops the run when anything outside the size bytes was written.
  void check_fence();

  // Checks what the expander left, given its result, and returns the text.
  // conversion_may_fail: the capture time has no local time, and the
  // expander then leaves dst as it was (result 0).
  std::string check(int result, bool dst_was_null, bool conversion_may_fail);

 private:
  static constexpr std::size_t guard = 32;
  static constexpr char fence = '\x5a';
  std::vector<char> area_;
  std::size_t size_;
};

// True when localtime_r finds no local time for the capture time's seconds.
bool local_time_fails(const struct timeval& tv);

}  // namespace qm::fuzz
