// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace qm::bench {

// Counts the instructions of one run of every measured work whose name
// holds filter, each under valgrind --tool=callgrind in a process of its
// own, and prints them with the ratios between them and the goals on
// instructions. Returns the exit status: 0, or 1 when valgrind could not
// count a work or a goal was missed.
int count_instructions(const std::string& filter);

}  // namespace qm::bench
