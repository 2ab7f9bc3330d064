// SPDX-License-Identifier: MIT
#include "support/answers.hpp"

#include <cstring>

#include "support/double_state.hpp"
#include "support/fuzz_input.hpp"

namespace qm::fuzz::answers {
namespace {

// Views the caller's bytes without copying them, so they must outlive the run.
std::string_view left;

}  // namespace

void reset(std::string_view bytes) {
  left = bytes;
  reset_doubles();
}

uint8_t byte() {
  if (left.empty()) return 0;
  const auto b = static_cast<uint8_t>(left.front());
  left.remove_prefix(1);
  return b;
}

void bytes(void* dst, std::size_t n) {
  // With 3 bytes left, n = 8 copies 3 and zeroes 5.
  const std::size_t have = n < left.size() ? n : left.size();
  std::memcpy(dst, left.data(), have);
  std::memset(static_cast<char*>(dst) + have, 0, n - have);
  left.remove_prefix(have);
}

std::string text(std::size_t max) {
  std::size_t n = 0;
  while (n < max && n < left.size() && left[n] != '\0') ++n;
  std::string t(left.substr(0, n));
  // Drops the byte the scan stopped at, a zero or, at max, a text byte: text(3) on "abcdef"
  // returns "abc" and leaves "ef".
  left.remove_prefix(n < left.size() ? n + 1 : n);
  return t;
}

// A spent input yields byte 0, hence false.
bool yes() { return byte() % 4 != 0; }

void check_all_returned() {
  if (const char* held = held_by_doubles()) violated(held);
}

}  // namespace qm::fuzz::answers
