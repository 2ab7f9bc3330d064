// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qm::bench {

// One piece of work, measured twice from the same code: by Google Benchmark
// for its time, and by callgrind for its instructions (instructions.cpp).
struct measured_work {
  std::string name;
  std::function<void()> once;
  long counted_runs;  // runs under callgrind
};

void add_measured(const std::string& name, std::function<void()> once, long counted_runs = 1000);
const std::vector<measured_work>& measured_works();

// Runs the named work count times, each inside quillmark_bench_measured,
// after one warm-up run outside it. False when no work has that name.
bool repeat_measured(const std::string& name, long count);

// A ratio to report: subject over reference, at most limit; a limit of 0
// shows the ratio without a goal.
struct ratio {
  std::string label;
  std::string subject;
  std::string reference;
  double limit;
};

void add_ratio(const std::string& label, const std::string& subject, const std::string& reference,
               double limit);
const std::vector<ratio>& ratios();

}  // namespace qm::bench
