// SPDX-License-Identifier: MIT
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "measured.hpp"

namespace qm::bench {

// The usual console output, then the table of ratios, each from the median
// real time per iteration of its two benchmarks.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

  // False when a goal whose two benchmarks ran was missed.
  [[nodiscard]] bool goals_met() const { return goals_met_; }

 private:
  [[nodiscard]] double median_seconds(const std::string& name) const;

  // Seconds per iteration of each run, and the median of its repetitions
  // where Google Benchmark reported one (--benchmark_repetitions).
  std::map<std::string, std::vector<double>> seconds_;
  std::map<std::string, double> medians_;
  bool goals_met_ = true;
};

}  // namespace qm::bench
