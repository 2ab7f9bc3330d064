// SPDX-License-Identifier: MIT
// The template check against the expander: templates made from every code,
// flag, width, escape, lone "%" or "#" and multi-byte text, checked by the
// check's engine and expanded by formatstring_full in contexts from the
// defaults to the extremes. Whatever the check calls exact, warns about or
// leaves unwarned must be what the expander does.
#include <gtest/gtest.h>
#include <quillmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "support/check_differential.hpp"
#include "support/status_cache_double.hpp"
#include "template_check.hpp"

#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif
#endif
#ifndef RUNNING_ON_VALGRIND
#define RUNNING_ON_VALGRIND 0
#endif

namespace {

// Templates per run: a few thousand, fewer under valgrind;
// QUILLMARK_DIFFERENTIAL_TEMPLATES sets another count, and
// QUILLMARK_DIFFERENTIAL_SEED another fixed seed.
unsigned template_count() {
  if (const char* n = std::getenv("QUILLMARK_DIFFERENTIAL_TEMPLATES")) return std::stoul(n);
  return RUNNING_ON_VALGRIND ? 500 : 3000;
}

// Contexts from the defaults to the extremes; each owns its texts.
struct context_values {
  const char* event;
  const char* video_source;
  const char* trigger;
  const char* window;
  const char* user_string;
  const char* file_name;
  uint32_t sequence;
  uint32_t value;  // value_c, value_F and value_b
  double rate;
};

const context_values contexts[] = {
    {"Gate", "1", nullptr, nullptr, nullptr, nullptr, 1, 0, 0.0},
    {"%c%c/:", "100", "M1/1\\", "%Ec", "%_50Y", "1234567890:250000.jpg", 4294967295u, 4294967295u,
     std::numeric_limits<double>::quiet_NaN()},
    {"", "10", "I1:%", "a/b", "%", nullptr, 99999, 1023, 1e12},
    {"abc%", "0", "P2", nullptr, ":", "/x/%s", 100000, 1048576, -1e12},
    {"E", "9", "M0", "w", "u", nullptr, 7, 5, -std::numeric_limits<double>::infinity()},
};

quillmark_ctx* make_context(const context_values& v) {
  quillmark_ctx* ctx = quillmark_new(v.event, v.video_source, v.trigger, v.window);
  if (ctx == nullptr) return nullptr;
  if (v.user_string != nullptr) ctx->user_string = strdup(v.user_string);
  ctx->start_timestamp = strdup("2023-11-14T22:13:20");
  ctx->host_name = strdup("cam%c/:");               // the cache of #n, as if looked up
  ctx->file_name = const_cast<char*>(v.file_name);  // borrowed, as quillmark() leaves it
  ctx->sequence_number = v.sequence;
  ctx->value_c = v.value;
  ctx->value_F = v.value;
  ctx->value_b = v.value;
  ctx->value_r = v.rate;
  return ctx;
}

// What the status cache holds for the channels the contexts name: texts
// with "%" and refused characters, and numbers at their edges.
void publish_camera() {
  using namespace qm::test;
  for (const char* channel : {"0", "1", "9", "10", "100"}) {
    const std::string n = channel;
    publish_float("PTZ_POSITION_IS" + n, "PAN_DEG", -179.99f);
    publish_float("PTZ_POSITION_IS" + n, "TILT_DEG", std::numeric_limits<float>::quiet_NaN());
    publish_float("PTZ_POSITION_IS" + n, "ZOOM_MAG", 3.4e38f);
    publish_uint("PTZ_POSITION_IS" + n, "ZOOM_NUBLO", 4294967295u);
    publish_text("PTZ_PRESET_IS" + n, "PRESET_NAME", "%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c");
    publish_int("PTZ_PRESET_IS" + n, "PRESET_NBR", 2147483647);
    publish_text("PTZ_LOCATION_IS" + n, "ZONE_NAME", "Yard/1:%T");
    publish_text("DYNAMIC_TEXT_IS" + n, "DYNAMIC_TEXT", "%%Y#s/%:#D");
  }
  publish_float("TEMPERATURE_0", "CELSIUS", -3.4e38f);
  publish_float("TEMPERATURE_0", "FAHRENHEIT", 3.4e38f);
  publish_int("IMAGE TEMPERATURE", "CELSIUS", -2147483647);
  publish_int("IMAGE TEMPERATURE", "FAHRENHEIT", 9999);
  publish_text("FAN_0", "FAN STATUS", "%c ok?");
  publish_text("LENS", "INFO", "Lens %c \\ 2.8");
}

// Capture times: none, ordinary ones, and the widest the C library converts.
std::vector<struct timeval> capture_times() {
  std::vector<struct timeval> times = {{1700000000, 456789}, {0, 0}, {951782400, 999999}};
  using limits = std::numeric_limits<std::time_t>;
  std::time_t good = 0;
  std::time_t bad = limits::max();
  std::tm tm{};
  while (bad - good > 1) {
    const std::time_t mid = good + (bad - good) / 2;
    (localtime_r(&mid, &tm) != nullptr ? good : bad) = mid;
  }
  times.push_back({good, 999999});
  return times;
}

class template_check_differential : public qm::test::status_cache_test {};

TEST_F(template_check_differential, the_expander_does_what_the_check_says) {
  publish_camera();
  std::vector<quillmark_ctx*> made;
  for (const context_values& v : contexts) {
    quillmark_ctx* ctx = make_context(v);
    ASSERT_NE(ctx, nullptr);
    made.push_back(ctx);
  }
  const std::vector<struct timeval> times = capture_times();
  const quillmark_tool::camera_view camera;  // nothing served: as this host
  const char* seed = std::getenv("QUILLMARK_DIFFERENTIAL_SEED");
  std::mt19937 random(seed != nullptr ? static_cast<unsigned>(std::stoul(seed)) : 16u);
  std::uniform_int_distribution<std::size_t> sizes(1, 96);
  const unsigned count = template_count();
  unsigned faults = 0;
  for (unsigned i = 0; i < count && faults < 10; ++i) {
    const std::string format = qm::test::random_template(random);
    const std::size_t size = sizes(random);
    const auto report = quillmark_tool::check_template(format.c_str(), size, nullptr, &camera);
    std::string fault = qm::test::pieces_fault(format.c_str(), report);
    for (std::size_t c = 0; fault.empty() && c < made.size(); ++c) {
      quillmark_ctx* ctx = made[c];
      fault = qm::test::differential_fault(format.c_str(), size, ctx, nullptr, report);
      const struct timeval& tv = times[(i + c) % times.size()];
      if (fault.empty())
        fault = qm::test::differential_fault(format.c_str(), size, ctx, &tv, report);
      if (!fault.empty())
        fault =
            "context " + std::to_string(c) + ", time " + std::to_string(tv.tv_sec) + ": " + fault;
    }
    if (!fault.empty()) {
      ++faults;
      ADD_FAILURE() << "template \"" << format << "\", size " << size << ": " << fault;
    }
  }
  for (quillmark_ctx* ctx : made) quillmark_free(ctx);
}

}  // namespace
