// SPDX-License-Identifier: MIT
// Fuzzes quillmark check against the expander: an arbitrary template,
// checked by the check's engine with an output size, then expanded by
// formatstring_full in one of five contexts (defaults to extremes) without
// and with a capture time (ordinary, and the widest the C library
// converts). Whatever the check calls exact, and every name that does not
// fit or holds a refused character without a warning, is a finding
// (tests/support/check_differential.hpp holds the rules). Each input also
// gives 15 variants, with one more template token each, so that a run
// checks many more templates than it has inputs.
//
// Input layout: header (4 bytes: size, context, time, unused), then the
// template (up to 160 bytes) up to its first zero byte. QUILLMARK_FUZZ_SHOW=1 prints each
// template and the check's bounds.
#include <quillmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/check_differential.hpp"
#include "support/fuzz_input.hpp"
#include "template_check.hpp"

namespace {

struct header {
  uint8_t size;
  uint8_t context;
  uint8_t time;
  uint8_t unused;
};

// The contexts of a run, freed at its end.
struct contexts_of_run {
  std::vector<quillmark_ctx*> made;
  ~contexts_of_run() {
    for (quillmark_ctx* ctx : made) quillmark_free(ctx);
  }
};

std::vector<quillmark_ctx*> make_contexts() {
  std::vector<quillmark_ctx*> made;
  for (const qm::test::context_values& v : qm::test::differential_contexts()) {
    quillmark_ctx* ctx = qm::test::make_context(v);
    if (ctx == nullptr) std::abort();
    made.push_back(ctx);
  }
  return made;
}

constexpr int variants = 15;

std::string fault_of(const std::string& format, std::size_t room, quillmark_ctx* ctx,
                     const struct timeval& tv, const quillmark_tool::check_report& report) {
  std::string fault = qm::test::pieces_fault(format.c_str(), report);
  if (fault.empty()) {
    fault = qm::test::differential_fault(format.c_str(), room, ctx, nullptr, report, 4096);
  }
  if (fault.empty())
    fault = qm::test::differential_fault(format.c_str(), room, ctx, &tv, report, 4096);
  return fault;
}

[[noreturn]] void fail(const std::string& format, std::size_t room, const std::string& fault) {
  std::fprintf(stderr, "template \"%s\", size %zu: %s\n", format.c_str(), room, fault.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const contexts_of_run run{make_contexts()};
  const std::vector<quillmark_ctx*>& contexts = run.made;
  static const std::vector<struct timeval> times = qm::test::capture_times();
  static const quillmark_tool::camera_view camera = quillmark_tool::camera_now();  // this host
  static const bool show = std::getenv("QUILLMARK_FUZZ_SHOW") != nullptr;
  qm::fuzz::fuzz_input input(data, size);
  const auto h = input.header<header>();
  const std::string format = input.text();
  if (format.size() > 160) return 0;  // short templates: more of them per second
  const std::size_t room = h.size == 0 ? 256 : h.size;
  const auto report = quillmark_tool::check_template(format.c_str(), room, nullptr, &camera);
  if (show) {
    std::printf("%s: %s%zu (%zu before the pass)\n", format.c_str(),
                report.unbounded ? "at least " : "", report.longest_converted, report.longest_scan);
  }
  quillmark_ctx* ctx = contexts[h.context % contexts.size()];
  const struct timeval& tv = times[h.time % times.size()];
  const std::string fault = fault_of(format, room, ctx, tv, report);
  if (!fault.empty()) fail(format, room, fault);
  // Variants with one more token each, drawn from the input: many
  // templates per input, reproducible from it.
  std::seed_seq seed(data, data + size);
  std::mt19937 random(seed);
  for (int i = 0; i < variants; ++i) {
    const std::string variant = qm::test::spliced(format, random);
    const auto checked = quillmark_tool::check_template(variant.c_str(), room, nullptr, &camera);
    const std::string found = fault_of(variant, room, contexts[(h.context + i) % contexts.size()],
                                       times[(h.time + i) % times.size()], checked);
    if (!found.empty()) fail(variant, room, found);
  }
  return 0;
}
