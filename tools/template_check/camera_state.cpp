// SPDX-License-Identifier: MIT
#include "camera_state.hpp"

#include <quillmark.h>

#include <cstdlib>
#include <string_view>

#include "modifiers/modifiers.hpp"

namespace quillmark_tool {
namespace {

constexpr std::string_view sensor_letters = "agGh";
constexpr std::string_view sensor_selectors = "vlh";
constexpr std::string_view optics_selectors = "vn";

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

// The sensor code as its handler sees the device: both records.
bool sensor_shows(char letter, char selector) {
  uint8_t data_read = 0;
  uint8_t limits_read = 0;
  sensor_data_record data{};
  sensor_data_limits_record limits{};
  char text[qm::reading_room];
  const auto index = static_cast<int>(sensor_letters.find(letter));
  return format_camera_info(text, sizeof text, &data_read, &data, &limits_read, &limits, index,
                            selector) > 0;
}

bool optics_shows(char selector) {
  uint8_t optics_read = 0;
  optics_record optics{};
  char text[qm::optics_room];
  return format_optic_info(text, sizeof text, &optics_read, &optics, selector) > 0;
}

// Fan or temperature sensor n, from 1 (up to UINT32_MAX): its handler's
// own query.
bool numbered_shows(char letter, uint32_t n) {
  if (letter == 'U') return *qm::get_fan_status(n - 1) != '\0';
  qm::sensor_temperature readings{};
  return qm::query_sensor_temperature(n - 1, readings);
}

bool in(std::string_view letters, char c) { return letters.find(c) != std::string_view::npos; }

// What camera_now() says of the code, asked of the code alone; beyond the
// fans and temperature sensors that it lists, the handler's own query of
// the one the code names.
bool shows_now(const std::string& code) {
  if (code == "#M" || code == "#m") return expander_shows("#M");  // eth0's hardware address
  if (code.size() == 3 && in(sensor_letters, code[1]) && in(sensor_selectors, code[2])) {
    return sensor_shows(code[1], code[2]);
  }
  if (code.size() == 3 && code[1] == 'l' && in(optics_selectors, code[2])) {
    return optics_shows(code[2]);
  }
  if (code.size() < 3 || (code[1] != 'U' && code[1] != 'T')) return false;
  const unsigned long long n = std::strtoull(code.c_str() + 2, nullptr, 10);
  // Those listed as camera_now() spells them ("#U1" to "#U16").
  const bool listed = n >= 1 && n <= listed_numbers && code.substr(2) == std::to_string(n);
  if (!listed && (n <= listed_numbers || n > UINT32_MAX)) return false;
  return numbered_shows(code[1], static_cast<uint32_t>(n));
}

}  // namespace

bool camera_serving::serves(const std::string& code) const {
  if (view_ != nullptr) return view_->served.count(code) != 0;
  // #M and #m are one question, about eth0.
  const std::string asked = code == "#m" ? "#M" : code;
  const auto found = served_.find(asked);
  if (found != served_.end()) return found->second;
  const bool shows = shows_now(asked);
  served_.emplace(asked, shows);
  return shows;
}

bool camera_serving::offers(const std::string& code) const {
  if (view_ != nullptr) return view_->offered.count(code) != 0;
  if (!offered_) offered_ = offered_codes();
  return offered_->count(code) != 0;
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
  for (const char letter : sensor_letters) {
    for (const char selector : sensor_selectors) {
      if (sensor_shows(letter, selector)) camera.served.insert(std::string{'#', letter, selector});
    }
  }
  for (const char selector : optics_selectors) {
    if (optics_shows(selector)) camera.served.insert(std::string{'#', 'l', selector});
  }
  for (uint32_t n = 1; n <= listed_numbers; ++n) {
    if (numbered_shows('U', n)) camera.served.insert("#U" + std::to_string(n));
    if (numbered_shows('T', n)) camera.served.insert("#T" + std::to_string(n));
  }
  if (expander_shows("#M")) camera.served.insert({"#M", "#m"});
  return camera;
}

}  // namespace quillmark_tool
