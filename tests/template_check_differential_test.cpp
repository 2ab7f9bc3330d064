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

class template_check_differential : public qm::test::status_cache_test {};

TEST_F(template_check_differential, the_expander_does_what_the_check_says) {
  publish_camera();
  std::vector<quillmark_ctx*> made;
  for (const qm::test::context_values& v : qm::test::differential_contexts()) {
    quillmark_ctx* ctx = qm::test::make_context(v);
    ASSERT_NE(ctx, nullptr);
    made.push_back(ctx);
  }
  const std::vector<struct timeval> times = qm::test::capture_times();
  // What this host serves, as the expander sees it: the double's fan and
  // temperature sensor, its eth0 if it has one, no sensor device.
  const quillmark_tool::camera_view camera = quillmark_tool::camera_now();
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
