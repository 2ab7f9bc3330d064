// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace qm::test {

// Counts the heap allocations that the whole process makes while an object
// lives: the library's own and those the C library makes on its behalf
// (malloc, calloc, realloc; under AddressSanitizer every allocation that
// its allocator serves). A test binary that compiles
// support/allocation_count.cpp in gets the counting; one object at a time.
class allocation_count {
 public:
  allocation_count();
  ~allocation_count();
  allocation_count(const allocation_count&) = delete;
  allocation_count& operator=(const allocation_count&) = delete;

  // False where the counting cannot see allocations: under valgrind, whose
  // own allocator takes the place of every malloc, the test binary's too.
  [[nodiscard]] static bool available();

  [[nodiscard]] std::size_t calls() const;
  // The size asked for by the first allocation counted; 0 before it.
  [[nodiscard]] std::size_t first_size() const;
};

}  // namespace qm::test
