// SPDX-License-Identifier: MIT
// Temperatures, fan status and the dynamic text: values that other services
// publish in the status cache, asked for anew at every modifier.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "expand/number_text.hpp"
#include "modifiers/modifiers.hpp"
#include "modifiers/suffixes.hpp"
#include "platform/status_cache.hpp"

namespace qm {
namespace {

// Process-wide and unguarded: expansions that run at the same time in one
// process share them.
char fan_status_buffer[16];

constexpr std::size_t sensor_temperature_room = 16;  // "%.1f ", at most 15 characters
constexpr std::size_t image_temperature_room = 5;    // "%d", at most 4 characters
constexpr std::size_t fan_status_room = 16;
constexpr std::size_t dynamic_text_size = 81;
static_assert(sizeof(call_state::scratch) >= number_text::float_fixed_room + 1);
static_assert(sizeof(call_state::scratch) >= number_text::integer_room);

bool is_scale(char letter) { return letter == 'C' || letter == 'F'; }

// 0.0 unless the group of sensor index has both readings.
float sensor_reading(uint32_t index, char scale) {
  sensor_temperature t{};
  if (!query_sensor_temperature(index, t)) return 0.0F;
  return scale == 'C' ? t.celsius : t.fahrenheit;
}

}  // namespace

bool query_sensor_temperature(uint32_t index, sensor_temperature& readings) {
  return query_status_group("TEMPERATURE_", index,
                            {{"CELSIUS", sizeof readings.celsius, &readings.celsius},
                             {"FAHRENHEIT", sizeof readings.fahrenheit, &readings.fahrenheit}}) ==
         2;
}

uint8_t dynamic_text_active = 0;

const char* get_fan_status(uint32_t index) {
  const int found = query_status_group(
      "FAN_", index, {{"FAN STATUS", sizeof fan_status_buffer, fan_status_buffer}});
  if (found != 1) std::memset(fan_status_buffer, 0, sizeof fan_status_buffer);
  // Read to its zero later: never past the buffer, whatever was delivered.
  fan_status_buffer[sizeof fan_status_buffer - 1] = '\0';
  return fan_status_buffer;
}

// #TC n, #TF n: one temperature sensor, counting from 1.
outcome temperature_sensor(modifier_call& call) {
  const numbered_suffix suffix = read_temperature_suffix(call.letter);
  call.resume = suffix.resume;
  if (!suffix.valid) return outcome::absent;
  const float value = sensor_reading(suffix.number - 1, suffix.scale);
  // "%.1f " cut to 15 characters
  char* const text = call.state.scratch;
  char* end = number_text::put_fixed(text, value, 1);
  *end++ = ' ';
  const auto len = static_cast<std::size_t>(end - text);
  return write_text(call, text, std::min(len, sensor_temperature_room - 1));
}

// #JC, #JF: the image sensor. What does not fit is dropped and the scan goes
// on at the scale letter, as it does when there is no reading.
outcome image_temperature(modifier_call& call) {
  const char* const j = call.letter;
  const char scale = j[1];  // what "J%c" reads; the terminator ends the template
  if (!is_scale(scale)) return outcome::absent;
  int32_t celsius = 0;
  int32_t fahrenheit = 0;
  const int found = query_status_group(
      "IMAGE TEMPERATURE",
      {{"CELSIUS", sizeof celsius, &celsius}, {"FAHRENHEIT", sizeof fahrenheit, &fahrenheit}});
  const int32_t value = scale == 'C' ? celsius : fahrenheit;
  if (found != 2 || value == -273) return outcome::absent;
  // "%d" cut to 4 characters
  const auto len =
      std::min(static_cast<std::size_t>(number_text::put_decimal(call.state.scratch, value) -
                                        call.state.scratch),
               image_temperature_room - 1);
  if (!call.out.fits(len)) return outcome::dropped;
  call.out.put(call.state.scratch, len);
  call.resume = j + 2;
  return outcome::written;
}

// #U n: the status text of fan n, counting from 1; an absent status is empty.
outcome fan_status(modifier_call& call) {
  const numbered_suffix suffix = read_fan_suffix(call.letter);
  call.resume = suffix.resume;
  if (!suffix.valid) return outcome::absent;
  // "%s" cut to 15 characters; the buffer holds no more
  const char* const status = get_fan_status(suffix.number - 1);
  return write_text(call, status, strnlen(status, fan_status_room - 1));
}

// #D: the dynamic text of the video source, itself a template, expanded one
// level deep straight into the work buffer. Its own #D show nothing.
outcome dynamic_text(modifier_call& call) {
  if (dynamic_text_active != 0 || call.ctx == nullptr) return outcome::absent;
  // Emptied whole, and cut at its last byte after the query: the nested
  // expansion reads the text to its zero, and a value that is no text (a
  // number fills 4 bytes) must not send it past the area.
  char* const text = static_cast<char*>(std::calloc(1, dynamic_text_size));
  if (text == nullptr) return outcome::absent;
  // A missing group or key leaves the text empty: the result is not needed.
  query_status_group("DYNAMIC_TEXT_IS", call.ctx->video_source,
                     {{"DYNAMIC_TEXT", dynamic_text_size, text}});
  text[dynamic_text_size - 1] = '\0';
  dynamic_text_active = 1;
  const int len =
      formatstring_full(call.out.pos, call.out.room(), text, call.ctx, call.tv, nullptr);
  std::free(text);
  dynamic_text_active = 0;
  const auto written = static_cast<std::size_t>(len);
  if (!call.out.fits(written)) return outcome::overflow;
  call.out.pos += written;
  return outcome::written;
}

}  // namespace qm
