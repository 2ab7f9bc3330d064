// SPDX-License-Identifier: MIT
#include "rounds.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace qm::bench {
namespace {

using clock = std::chrono::steady_clock;

// Seconds of one batch of runs.
double batch(const std::function<void()>& work, long runs) {
  const clock::time_point start = clock::now();
  for (long i = 0; i < runs; ++i) {
    work();
    // Makes the compiler treat memory as read and written here, so stores made by one run can't be
    // dropped or merged with the next run's.
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(clock::now() - start).count();
}

// Runs per batch so that the slower side's batch lasts about batch_seconds.
long calibrated_runs(const std::function<void()>& subject, const std::function<void()>& reference,
                     double batch_seconds) {
  long runs = 1;
  for (;;) {
    const double longest = std::max(batch(subject, runs), batch(reference, runs));
    if (longest >= batch_seconds || runs >= (1L << 30)) return runs;
    const double scale = longest > 0 ? batch_seconds / longest : 10;
    // Aims 10 percent past the target. With 100 runs taking 0.02 s and a target of 0.1 s, the
    // scale is 5, the factor 5.5 and the next try 550 runs. The cap of 10 limits the jump from a
    // batch too short to time well.
    runs = static_cast<long>(static_cast<double>(runs) * std::clamp(scale * 1.1, 1.5, 10.0));
  }
}

}  // namespace

// Needs ascending values; none give 0. For 1, 2, 4, 8 and q 0.25 the position is 0.75, so the
// result is 1.75.
double quantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0;
  const double at = q * static_cast<double>(sorted.size() - 1);
  const auto below = static_cast<std::size_t>(at);
  // The last value has no upper neighbour to interpolate with.
  if (below + 1 >= sorted.size()) return sorted.back();
  const double part = at - static_cast<double>(below);
  return sorted[below] + part * (sorted[below + 1] - sorted[below]);
}

round_summary time_in_rounds(const std::function<void()>& subject,
                             const std::function<void()>& reference, int rounds,
                             double batch_seconds) {
  const long runs = calibrated_runs(subject, reference, batch_seconds);
  std::vector<double> ratios, subject_times, reference_times;
  for (int round = -1; round < rounds; ++round) {  // round -1 warms up and is not kept
    double s = 0;
    double r = 0;
    // -1 % 2 is -1 in C++, so the warm-up starts with the reference and round 0 with the subject.
    if (round % 2 == 0) {
      s = batch(subject, runs);
      r = batch(reference, runs);
    } else {
      r = batch(reference, runs);
      s = batch(subject, runs);
    }
    if (round < 0) continue;
    ratios.push_back(s / r);
    subject_times.push_back(s / static_cast<double>(runs));
    reference_times.push_back(r / static_cast<double>(runs));
  }
  // Sorting each list separately ends the pairing by round, so the ratios are taken beforehand.
  std::sort(ratios.begin(), ratios.end());
  std::sort(subject_times.begin(), subject_times.end());
  std::sort(reference_times.begin(), reference_times.end());
  return {quantile(ratios, 0.5),
          quantile(ratios, 0.25),
          quantile(ratios, 0.75),
          quantile(subject_times, 0.5),
          quantile(reference_times, 0.5),
          runs,
          rounds};
}

}  // namespace qm::bench
