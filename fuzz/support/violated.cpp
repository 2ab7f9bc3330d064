// SPDX-License-Identifier: MIT
#include <cstdio>
#include <cstdlib>

#include "support/fuzz_input.hpp"

namespace qm::fuzz {

// Never returns: callers go on as if the tested condition held.
void violated(const char* what) {
  std::fprintf(stderr, "invariant violated: %s\n", what);
  std::abort();
}

}  // namespace qm::fuzz
