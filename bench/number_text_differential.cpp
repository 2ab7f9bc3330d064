// SPDX-License-Identifier: MIT
// The differential run of the number texts at length:
//   number_text_differential [COUNT]
// compares every format of the codes over its edge values and COUNT values
// of its pseudo-random sample (default 3000000) with the printf family's
// text, prints one line per format and exits with 1 when any differs.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "support/number_formats.hpp"

int main(int argc, char** argv) {
  uint64_t count = 3000000;
  if (argc == 2) {
    char* end = nullptr;
    count = std::strtoull(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0') {
      std::fprintf(stderr, "usage: number_text_differential [COUNT]\n");
      return 2;
    }
  } else if (argc > 2) {
    std::fprintf(stderr, "usage: number_text_differential [COUNT]\n");
    return 2;
  }
  int status = 0;
  for (const qm::test::number_format& format : qm::test::number_formats()) {
    const qm::test::comparison result = qm::test::compare_format(format, count);
    std::printf("%-66s %10" PRIu64 " values, %" PRIu64 " differ\n", format.name, result.compared,
                result.differing);
    for (const qm::test::mismatch& m : result.first) {
      std::printf("  bits 0x%016" PRIx64 ": \"%s\", printf \"%s\"\n", m.bits, m.library.c_str(),
                  m.printf_text.c_str());
    }
    std::fflush(stdout);
    if (result.differing != 0) status = 1;
  }
  return status;
}
