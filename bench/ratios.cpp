// SPDX-License-Identifier: MIT
#include "ratios.hpp"

#include <algorithm>
#include <cstdio>

namespace qm::bench {

void ratio_reporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.error_occurred || run.iterations == 0) continue;
    const double per_iteration = run.real_accumulated_time / static_cast<double>(run.iterations);
    if (run.run_type == Run::RT_Iteration) {
      seconds_[run.run_name.function_name].push_back(per_iteration);
    } else if (run.aggregate_name == "median") {
      medians_[run.run_name.function_name] = per_iteration;
    }
  }
  ConsoleReporter::ReportRuns(runs);
}

double ratio_reporter::median_seconds(const std::string& name) const {
  if (const auto median = medians_.find(name); median != medians_.end()) return median->second;
  const auto found = seconds_.find(name);
  if (found == seconds_.end() || found->second.empty()) return 0;
  std::vector<double> sorted = found->second;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

void ratio_reporter::Finalize() {
  ConsoleReporter::Finalize();
  std::printf("\n%-52s %8s %8s\n", "ratio (median real time)", "measured", "goal");
  for (const ratio& r : ratios()) {
    const double subject = median_seconds(r.subject);
    const double reference = median_seconds(r.reference);
    if (subject == 0 && reference == 0) continue;  // left out by a filter
    if (subject == 0 || reference == 0) {
      std::printf("%-52s %8s\n", r.label.c_str(), "not run");
      continue;
    }
    const double measured = subject / reference;
    if (r.limit == 0) {
      std::printf("%-52s %8.3f\n", r.label.c_str(), measured);
      continue;
    }
    const bool met = measured <= r.limit;
    if (!met) goals_met_ = false;
    std::printf("%-52s %8.3f %8.2f  %s\n", r.label.c_str(), measured, r.limit,
                met ? "met" : "MISSED");
  }
  std::fflush(stdout);
}

}  // namespace qm::bench
