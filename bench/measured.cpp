// SPDX-License-Identifier: MIT
#include "measured.hpp"

#include <alloca.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "rounds.hpp"

namespace qm::bench {
namespace {

std::vector<measured_work>& works() {
  static std::vector<measured_work> all;
  return all;
}

std::vector<ratio>& all_ratios() {
  static std::vector<ratio> all;
  return all;
}

std::vector<count_goal>& all_count_goals() {
  static std::vector<count_goal> all;
  return all;
}

}  // namespace

void add_measured(const std::string& name, std::function<void()> once, long counted_runs) {
  works().push_back({name, std::move(once), counted_runs});
}

const std::vector<measured_work>& measured_works() { return works(); }

const measured_work* find_measured(const std::string& name) {
  const auto found = std::find_if(works().begin(), works().end(),
                                  [&](const measured_work& w) { return w.name == name; });
  return found == works().end() ? nullptr : &*found;
}

void add_ratio(const std::string& label, const std::string& subject, const std::string& reference,
               double time_goal, double instruction_goal) {
  all_ratios().push_back({label, subject, reference, time_goal, instruction_goal});
}

const std::vector<ratio>& ratios() { return all_ratios(); }

std::string paired_name(const ratio& r) { return r.subject + " : " + r.reference; }

void add_count_goal(const std::string& label, const std::string& work, double most) {
  all_count_goals().push_back({label, work, most});
}

const std::vector<count_goal>& count_goals() { return all_count_goals(); }

void register_paired_benchmarks(int rounds, double batch_seconds) {
  for (const ratio& r : ratios()) {
    const measured_work* subject = find_measured(r.subject);
    const measured_work* reference = find_measured(r.reference);
    if (subject == nullptr || reference == nullptr) continue;
    benchmark::RegisterBenchmark(
        paired_name(r).c_str(),
        [subject, reference, rounds, batch_seconds](benchmark::State& state) {
          for (auto _ : state) {
            const round_summary s =
                time_in_rounds(subject->once, reference->once, rounds, batch_seconds);
            state.counters["median"] = s.median;
            state.counters["q1"] = s.first_quartile;
            state.counters["q3"] = s.third_quartile;
            state.counters["subject_ns"] = s.subject_seconds * 1e9;
            state.counters["reference_ns"] = s.reference_seconds * 1e9;
            state.counters["runs"] = static_cast<double>(s.runs_per_batch);
            state.counters["rounds"] = s.rounds;
          }
        })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace qm::bench

// callgrind collects only inside this function (--toggle-collect), so its
// count divided by the runs is the cost of one run of the work.
extern "C" [[gnu::noinline]] void quillmark_bench_measured(const std::function<void()>& once) {
  once();
  benchmark::ClobberMemory();
}

namespace qm::bench {
namespace {

[[gnu::noinline]] void repeat_work(const measured_work& work, long count) {
  work.once();
  for (long i = 0; i < count; ++i) quillmark_bench_measured(work.once);
}

// Where the stack stands within its page depends on the environment and on
// the program's path, and the C library's string functions take longer
// paths for texts near the end of a page (strcmp in the fixed camera's
// status cache, for a group name on the stack). The work runs with the
// stack at the same place in its page whatever the environment, so that
// its instruction count is the same in every shell.
constexpr std::uintptr_t page = 4096;
constexpr std::uintptr_t stack_in_page = 2048;

}  // namespace

bool repeat_measured(const std::string& name, long count) {
  const measured_work* found = find_measured(name);
  if (found == nullptr) return false;
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  const std::size_t pad = (here % page + page - stack_in_page) % page + page;
  volatile char* padding = static_cast<char*>(alloca(pad));
  padding[0] = 0;
  repeat_work(*found, count);
  return true;
}

}  // namespace qm::bench
