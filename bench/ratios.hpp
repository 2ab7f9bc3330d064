// SPDX-License-Identifier: MIT
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "measured.hpp"

namespace qm::bench {

// The usual console output of the paired benchmarks, then the table of
// ratios: for each, the median of its ratios per round, their
// interquartile range, the goal and whether the median meets it.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  // In colour only on a terminal, so that a kept output reads as text.
  ratio_reporter();
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

  // False when a goal whose benchmark ran was missed.
  [[nodiscard]] bool goals_met() const { return goals_met_; }

 private:
  std::map<std::string, benchmark::UserCounters> counters_;  // by benchmark name
  bool goals_met_ = true;
};

}  // namespace qm::bench
