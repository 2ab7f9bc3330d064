// SPDX-License-Identifier: MIT
// Counts allocations without a second allocator. In a normal build the test
// binary's own malloc, calloc and realloc take the C library's place by
// ordinary symbol resolution (the C library calls them too) and hand on to
// the GNU C library's __libc_* functions. Under AddressSanitizer, whose
// runtime must keep serving every allocation, the sanitizer's allocator
// hook counts instead. Valgrind replaces every malloc, these included, so
// under it nothing is counted: available() then says so.
#include "support/allocation_count.hpp"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

bool counting = false;
std::size_t counted = 0;
std::size_t first = 0;

void count(std::size_t size) {
  if (!counting) return;
  if (counted == 0) first = size;
  ++counted;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {

void on_allocation(const volatile void*, std::size_t size) { count(size); }
void on_release(const volatile void*) {}  // the sanitizer takes hooks in pairs only

[[maybe_unused]] const bool hooks_installed =
    __sanitizer_install_malloc_and_free_hooks(on_allocation, on_release) != 0;

}  // namespace

#else

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t n, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);

void* malloc(std::size_t size) noexcept {
  count(size);
  return __libc_malloc(size);
}

void* calloc(std::size_t n, std::size_t size) noexcept {
  count(n * size);
  return __libc_calloc(n, size);
}

void* realloc(void* block, std::size_t size) noexcept {
  count(size);
  return __libc_realloc(block, size);
}
}

#endif

namespace qm::test {

allocation_count::allocation_count() {
  counted = 0;
  first = 0;
  counting = true;
}

allocation_count::~allocation_count() { counting = false; }

bool allocation_count::available() {
  static const bool seen = [] {
    // Through the C library, as the library's own allocations go.
    allocation_count probe;
    char* copy = strdup("probe");
    std::free(copy);
    return probe.calls() == 1 && probe.first_size() == 6;
  }();
  return seen;
}

std::size_t allocation_count::calls() const { return counted; }
std::size_t allocation_count::first_size() const { return first; }

}  // namespace qm::test
