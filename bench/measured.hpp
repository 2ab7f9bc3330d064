// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qm::bench {

// One piece of work, measured twice from the same code: timed in rounds
// against another work (rounds.hpp), and counted by callgrind for its
// instructions (instructions.cpp).
struct measured_work {
  std::string name;
  std::function<void()> once;
  long counted_runs;  // runs under callgrind
};

void add_measured(const std::string& name, std::function<void()> once, long counted_runs = 1000);
const std::vector<measured_work>& measured_works();
const measured_work* find_measured(const std::string& name);

// Runs the named work count times, each inside quillmark_bench_measured,
// after one warm-up run outside it. False when no work has that name.
bool repeat_measured(const std::string& name, long count);

// A ratio to report: subject over reference. A goal of 0 shows the ratio
// without one; time_goal applies to the median of the ratios per round,
// instruction_goal to the ratio of the instruction counts.
struct ratio {
  std::string label;
  std::string subject;
  std::string reference;
  double time_goal;
  double instruction_goal;
};

void add_ratio(const std::string& label, const std::string& subject, const std::string& reference,
               double time_goal, double instruction_goal);
const std::vector<ratio>& ratios();

// The Google Benchmark name that times a ratio's two works in rounds.
std::string paired_name(const ratio& r);

// A goal on one work's own count of instructions.
struct count_goal {
  std::string label;
  std::string work;
  double most;  // instructions per run
};

void add_count_goal(const std::string& label, const std::string& work, double most);
const std::vector<count_goal>& count_goals();

// Registers one Google Benchmark per ratio, which times its subject and
// reference interleaved in rounds (time_in_rounds) and reports the ratios'
// median and quartiles as counters. Call after every add_ratio.
void register_paired_benchmarks(int rounds, double batch_seconds);

}  // namespace qm::bench
