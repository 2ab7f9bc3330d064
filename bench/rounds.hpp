// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <vector>

namespace qm::bench {

// A subject and its reference timed in rounds: in each round a batch of the
// subject's runs and a batch of the reference's, the order alternating from
// round to round, and the ratio of the two batches' times taken in that
// round. Both sides see the same moment's machine, so the ratios hold where
// times measured at different moments do not.
struct round_summary {
  double median;          // of the ratios per round
  double first_quartile;  // of the ratios per round
  double third_quartile;
  double subject_seconds;    // median time of one run of the subject
  double reference_seconds;  // the same for the reference
  long runs_per_batch;
  int rounds;
};

round_summary time_in_rounds(const std::function<void()>& subject,
                             const std::function<void()>& reference, int rounds,
                             double batch_seconds);

// The q-quantile (0 to 1) of sorted values, interpolated between neighbours.
double quantile(const std::vector<double>& sorted, double q);

}  // namespace qm::bench
