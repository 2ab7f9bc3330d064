// SPDX-License-Identifier: MIT
// The library's benchmarks (scripts/bench runs them).
//
//   quillmark_bench [GOOGLE BENCHMARK FLAGS]
//       times every benchmark and ends with the ratios to the floors; exits
//       with 1 when a goal was missed;
//   quillmark_bench --instructions [FILTER]
//       counts the instructions of one run of each benchmark's work (those
//       whose name holds FILTER) under valgrind --tool=callgrind;
//   quillmark_bench --repeat NAME COUNT
//       runs one benchmark's work COUNT times and nothing else: what the
//       counting runs under callgrind.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "benches.hpp"
#include "instructions.hpp"
#include "measured.hpp"
#include "ratios.hpp"

int main(int argc, char** argv) {
  // A zone rule of its own, read from no file: the floor's tzset is then as
  // cheap as it can be, and every run converts the same local time.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  qm::bench::register_expansion_benchmarks();
  qm::bench::register_round_trip_benchmarks();
  qm::bench::register_catalogue_benchmarks();

  if (argc >= 2 && std::strcmp(argv[1], "--instructions") == 0) {
    return qm::bench::count_instructions(argc >= 3 ? argv[2] : "");
  }
  if (argc == 4 && std::strcmp(argv[1], "--repeat") == 0) {
    if (qm::bench::repeat_measured(argv[2], std::atol(argv[3]))) return 0;
    std::fprintf(stderr, "quillmark_bench: no benchmark %s\n", argv[2]);
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  qm::bench::ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.goals_met() ? 0 : 1;
}
