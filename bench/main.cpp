// SPDX-License-Identifier: MIT
// The library's benchmarks (scripts/bench runs them).
//
//   quillmark_bench [--rounds N] [GOOGLE BENCHMARK FLAGS]
//       times each ratio's subject and reference interleaved in N rounds
//       (default 61) and ends with the median and interquartile range of
//       the ratios per round; exits with 1 when a median misses its goal;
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
  int rounds = 61;
  if (argc >= 3 && std::strcmp(argv[1], "--rounds") == 0) {
    rounds = std::atoi(argv[2]);
    if (rounds < 1) {
      std::fprintf(stderr, "quillmark_bench: --rounds needs a count of 1 or more\n");
      return 2;
    }
    argv[2] = argv[0];
    argc -= 2;
    argv += 2;
  }
  // Batches of about 2 ms: long against the clock's resolution, short
  // against the machine's changes of pace.
  qm::bench::register_paired_benchmarks(rounds, 0.002);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  qm::bench::ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.goals_met() ? 0 : 1;
}
