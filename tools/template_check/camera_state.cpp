// SPDX-License-Identifier: MIT
#include "camera_state.hpp"

#include <quillmark.h>

#include <cstdlib>

#include "modifiers/modifiers.hpp"

namespace quillmark_tool {
namespace {

// A fan ("#U17") or temperature sensor ("#T17") that this camera serves
// although camera_now() did not list it: its handler's own query.
bool numbered_beyond_the_list(const std::string& code) {
  if (code.size() < 3 || (code[1] != 'U' && code[1] != 'T')) return false;
  const unsigned long long n = std::strtoull(code.c_str() + 2, nullptr, 10);
  if (n <= listed_numbers || n > UINT32_MAX) return false;
  const auto index = static_cast<uint32_t>(n - 1);
  if (code[1] == 'U') return *qm::get_fan_status(index) != '\0';
  qm::sensor_temperature readings{};
  return qm::query_sensor_temperature(index, readings);
}

// Whether the expander gives the code a text now, with a context of no
// values: the network codes look up the camera itself.
bool expander_shows(const char* code) {
  quillmark_ctx* ctx = quillmark_new("", nullptr, nullptr, nullptr);
  if (ctx == nullptr) return false;
  char text[64];
  const bool shows = formatstring_full(text, sizeof text, code, ctx, nullptr, nullptr) > 0;
  quillmark_free(ctx);
  return shows;
}

}  // namespace

bool camera_serving::serves(const std::string& code) const {
  if (view_.served.count(code) != 0) return true;
  return live_ && numbered_beyond_the_list(code);
}

std::set<std::string> offered_codes() {
  std::set<std::string> offered;
  quillmark_modifier* list = quillmark_get_modifiers();
  if (list == nullptr) return offered;
  for (const quillmark_modifier* row = list; row->listed != 0; ++row) offered.insert(row->text);
  quillmark_release_modifiers(list);
  return offered;
}

camera_view camera_now() {
  camera_view camera{offered_codes(), {}};
  // The sensor codes as their handlers see the device: both records.
  for (const char letter : {'a', 'g', 'G', 'h'}) {
    for (const char selector : {'v', 'l', 'h'}) {
      uint8_t data_read = 0;
      uint8_t limits_read = 0;
      sensor_data_record data{};
      sensor_data_limits_record limits{};
      char text[qm::reading_room];
      const int index = letter == 'a' ? 0 : letter == 'g' ? 1 : letter == 'G' ? 2 : 3;
      if (format_camera_info(text, sizeof text, &data_read, &data, &limits_read, &limits, index,
                             selector) > 0) {
        camera.served.insert(std::string{'#', letter, selector});
      }
    }
  }
  for (const char selector : {'v', 'n'}) {
    uint8_t optics_read = 0;
    optics_record optics{};
    char text[qm::optics_room];
    if (format_optic_info(text, sizeof text, &optics_read, &optics, selector) > 0) {
      camera.served.insert(std::string{'#', 'l', selector});
    }
  }
  for (uint32_t n = 1; n <= listed_numbers; ++n) {
    if (*qm::get_fan_status(n - 1) != '\0') camera.served.insert("#U" + std::to_string(n));
    qm::sensor_temperature readings{};
    if (qm::query_sensor_temperature(n - 1, readings))
      camera.served.insert("#T" + std::to_string(n));
  }
  // The hardware address of eth0, which both #M and #m show.
  if (expander_shows("#M")) camera.served.insert({"#M", "#m"});
  return camera;
}

}  // namespace quillmark_tool
