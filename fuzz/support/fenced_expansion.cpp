// SPDX-License-Identifier: MIT
#include "support/fenced_expansion.hpp"

#include <sanitizer/asan_interface.h>

#include <cstring>
#include <ctime>

#include "support/fuzz_input.hpp"

namespace qm::fuzz {

// Size 16 gives 80 bytes: guard 0 to 31, buffer 32 to 47, guard 48 to 79. All start as the fence
// byte, so check can tell an untouched buffer.
fenced_buffer::fenced_buffer(std::size_t size) : area_(size + 2 * guard, fence), size_(size) {
  ASAN_POISON_MEMORY_REGION(area_.data(), guard);
  ASAN_POISON_MEMORY_REGION(area_.data() + guard + size_, guard);
}

// Runs before area_ frees its storage, which must not go back to the allocator still poisoned.
fenced_buffer::~fenced_buffer() { ASAN_UNPOISON_MEMORY_REGION(area_.data(), area_.size()); }

void fenced_buffer::check_fence() {
  // The loop below reads the guards itself, which ASan would otherwise report; comparing bytes
  // also finds writes ASan did not see.
  ASAN_UNPOISON_MEMORY_REGION(area_.data(), area_.size());
  for (std::size_t i = 0; i < guard; ++i) {
    if (area_[i] != fence) violated("written before the buffer");
    if (area_[guard + size_ + i] != fence) violated("written past size");
  }
  ASAN_POISON_MEMORY_REGION(area_.data(), guard);
  ASAN_POISON_MEMORY_REGION(area_.data() + guard + size_, guard);
}

std::string fenced_buffer::check(int result, bool dst_was_null, bool conversion_may_fail) {
  check_fence();
  if (result < 0) violated("negative result");
  const char* text = dst();
  if (dst_was_null || size_ == 0) {
    if (result != 0) violated("nonzero result without a buffer");
    return {};  // the guards show that nothing was written
  }
  const void* terminator = std::memchr(text, '\0', size_);
  if (terminator == nullptr) {
    // Only a capture time without local time leaves dst as it was.
    if (!conversion_may_fail || result != 0) violated("text not terminated within size");
    // The constructor's fill must be intact here; any other byte stops the run.
    for (std::size_t i = 0; i < size_; ++i) {
      if (text[i] != fence) violated("unterminated text after a failed conversion");
    }
    return {};
  }
  // The terminator lies within size, so the length is below size.
  const auto len = static_cast<std::size_t>(static_cast<const char*>(terminator) - text);
  // A result of 0 passes with any text: for "abc", 3 and 0 pass while 2 stops the run.
  if (result != 0 && static_cast<std::size_t>(result) != len) {
    violated("nonzero result is not the text's length");
  }
  return std::string(text, len);
}

bool local_time_fails(const struct timeval& tv) {
  const std::time_t seconds = tv.tv_sec;
  struct tm local {};
  // localtime_r returns null when the year does not fit in tm_year.
  return localtime_r(&seconds, &local) == nullptr;
}

}  // namespace qm::fuzz
