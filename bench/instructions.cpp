// SPDX-License-Identifier: MIT
// Instruction counts per run, which unlike times are the same from run to
// run: callgrind counts only inside quillmark_bench_measured, which
// repeat_measured calls once per run after a warm-up run. The goals on
// instructions are decided here.
#include "instructions.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "measured.hpp"

namespace qm::bench {
namespace {

std::string own_executable() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

// The "totals:" line of a callgrind output file; -1 when there is none.
long long collected_instructions(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("totals:", 0) == 0) return std::atoll(line.c_str() + 7);
  }
  return -1;
}

// Instructions of one run of the work; a negative value when valgrind
// failed.
double instructions_per_run(const std::string& self, const measured_work& work) {
  const std::string out =
      (std::filesystem::temp_directory_path() / ("quillmark-callgrind." + std::to_string(getpid())))
          .string();
  // A fixed environment: tzset looks TZ up by walking it, in the floor and
  // the library alike, so the counts would otherwise grow with the shell's
  // variables.
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string command =
      "env -i PATH=/usr/bin:/bin" +
      (tmpdir != nullptr ? std::string(" TMPDIR='") + tmpdir + "'" : "") +
      " valgrind --tool=callgrind --toggle-collect=quillmark_bench_measured "
      "--callgrind-out-file=" +
      out + " '" + self + "' --repeat '" + work.name + "' " + std::to_string(work.counted_runs) +
      " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  const long long total = status == 0 ? collected_instructions(out) : -1;
  std::remove(out.c_str());
  if (total < 0) return -1;
  return static_cast<double>(total) / static_cast<double>(work.counted_runs);
}

}  // namespace

int count_instructions(const std::string& filter) {
  const std::string self = own_executable();
  std::map<std::string, double> counted;
  int status = 0;
  std::printf("%-52s %12s\n", "instructions per run (callgrind)", "Ir");
  for (const measured_work& work : measured_works()) {
    if (work.name.find(filter) == std::string::npos) continue;
    const double ir = instructions_per_run(self, work);
    if (ir < 0) {
      std::printf("%-52s %12s\n", work.name.c_str(), "failed");
      status = 1;
      continue;
    }
    counted[work.name] = ir;
    std::printf("%-52s %12.0f\n", work.name.c_str(), ir);
    std::fflush(stdout);
  }
  std::printf("\n%-52s %8s %8s\n", "ratio of instructions", "measured", "goal");
  for (const ratio& r : ratios()) {
    const auto subject = counted.find(r.subject);
    const auto reference = counted.find(r.reference);
    if (subject == counted.end() || reference == counted.end()) continue;
    const double measured = subject->second / reference->second;
    if (r.instruction_goal == 0) {
      std::printf("%-52s %8.3f\n", r.label.c_str(), measured);
      continue;
    }
    const bool met = measured <= r.instruction_goal;
    if (!met) status = 1;
    std::printf("%-52s %8.3f %8.2f  %s\n", r.label.c_str(), measured, r.instruction_goal,
                met ? "met" : "MISSED");
  }
  std::printf("\n%-52s %8s %8s\n", "instructions of one run", "measured", "at most");
  for (const count_goal& g : count_goals()) {
    const auto found = counted.find(g.work);
    if (found == counted.end()) continue;
    const bool met = found->second <= g.most;
    if (!met) status = 1;
    std::printf("%-52s %8.0f %8.0f  %s\n", g.label.c_str(), found->second, g.most,
                met ? "met" : "MISSED");
  }
  return status;
}

}  // namespace qm::bench
