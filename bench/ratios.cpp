// SPDX-License-Identifier: MIT
#include "ratios.hpp"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace qm::bench {

// Gathers the paired benchmarks' counters as runs are reported, then in Finalize matches them by
// paired_name to the registered ratios, prints the table and settles the goals. Until then
// goals_met stays true.
ratio_reporter::ratio_reporter()
    : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

void ratio_reporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // A benchmark whose runs all failed leaves no counters, so its ratio drops out of the table.
    if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
    counters_[run.run_name.function_name] = run.counters;
  }
  ConsoleReporter::ReportRuns(runs);
}

void ratio_reporter::Finalize() {
  ConsoleReporter::Finalize();
  int rounds = 0;
  // All pairs are registered with one round count, so whichever entry comes last serves.
  for (const auto& [name, c] : counters_) rounds = static_cast<int>(c.at("rounds").value);
  std::printf("\n%-52s %8s %17s %8s\n",
              ("ratio of times, per round (" + std::to_string(rounds) + " rounds)").c_str(),
              "median", "IQR", "goal");
  for (const ratio& r : ratios()) {
    const auto found = counters_.find(paired_name(r));
    if (found == counters_.end()) continue;  // left out by a filter
    const benchmark::UserCounters& c = found->second;
    const double median = c.at("median").value;
    char spread[32];
    std::snprintf(spread, sizeof spread, "%.3f - %.3f", c.at("q1").value, c.at("q3").value);
    if (r.time_goal == 0) {
      std::printf("%-52s %8.3f %17s\n", r.label.c_str(), median, spread);
      continue;
    }
    // A single miss, such as a median of 1.12 against 1.10, is kept whatever later ratios give.
    const bool met = median <= r.time_goal;
    if (!met) goals_met_ = false;
    std::printf("%-52s %8.3f %17s %8.2f  %s\n", r.label.c_str(), median, spread, r.time_goal,
                met ? "met" : "MISSED");
  }
  std::fflush(stdout);
}

}  // namespace qm::bench
