// SPDX-License-Identifier: MIT
#include "measured.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <utility>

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

}  // namespace

void add_measured(const std::string& name, std::function<void()> once, long counted_runs) {
  works().push_back({name, once, counted_runs});
  benchmark::RegisterBenchmark(name.c_str(), [once](benchmark::State& state) {
    for (auto _ : state) {
      once();
      benchmark::ClobberMemory();
    }
  });
}

const std::vector<measured_work>& measured_works() { return works(); }

void add_ratio(const std::string& label, const std::string& subject, const std::string& reference,
               double limit) {
  all_ratios().push_back({label, subject, reference, limit});
}

const std::vector<ratio>& ratios() { return all_ratios(); }

}  // namespace qm::bench

// callgrind collects only inside this function (--toggle-collect), so its
// count divided by the runs is the cost of one run of the work.
extern "C" [[gnu::noinline]] void quillmark_bench_measured(const std::function<void()>& once) {
  once();
  benchmark::ClobberMemory();
}

namespace qm::bench {

bool repeat_measured(const std::string& name, long count) {
  const auto found = std::find_if(works().begin(), works().end(),
                                  [&](const measured_work& w) { return w.name == name; });
  if (found == works().end()) return false;
  found->once();
  for (long i = 0; i < count; ++i) quillmark_bench_measured(found->once);
  return true;
}

}  // namespace qm::bench
