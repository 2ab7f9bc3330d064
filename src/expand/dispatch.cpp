// SPDX-License-Identifier: MIT
#include "expand/dispatch.hpp"

#include "modifiers/modifiers.hpp"

namespace qm {
namespace {

struct code {
  char letter;
  handler run;
};

// Every "#" modifier the expander serves, by family. Adding a code is
// adding a row here and its handler in the family's file.
constexpr code codes[] = {
    // context and stream values
    {'f', context_file_name},
    {'e', context_event_name},
    {'t', context_trigger},
    {'w', context_motion_window},
    {'u', context_user_string},
    {'N', context_start_timestamp},
    {'s', context_sequence_short},
    {'S', context_sequence_long},
    {'v', context_video_source},
    {'V', context_video_source_wide},
    {'c', stream_value_c},
    {'F', stream_value_F},
    {'r', stream_rate},
    {'R', stream_rate_rounded},
    {'b', stream_value_b},
    {'B', stream_value_B},
    // event description
    {'E', event_description},
    // network identity
    {'n', network_host_name},
    {'i', network_ip_address},
    {'M', network_mac_address},
    {'m', network_mac_tail},
    // PTZ
    {'x', ptz_pan},
    {'y', ptz_tilt},
    {'Z', ptz_zoom_magnification},
    {'z', ptz_zoom_nublo},
    {'p', ptz_preset_number},
    {'P', ptz_preset_name},
    {'L', ptz_zone_name},
    // temperature, fan and dynamic text
    {'T', temperature_sensor},
    {'J', image_temperature},
    {'U', fan_status},
    {'D', dynamic_text},
    // sensor data and optics
    {'a', sensor_reading_a},
    {'g', sensor_reading_g},
    {'G', sensor_reading_G},
    {'h', sensor_reading_h},
    {'l', optics_info},
};

constexpr std::array<dispatch_row, dispatch_size> make_table() {
  std::array<dispatch_row, dispatch_size> table{};
  for (const code& c : codes) table[static_cast<unsigned char>(c.letter)].run = c.run;
  return table;
}

}  // namespace

constinit const std::array<dispatch_row, dispatch_size> dispatch_table = make_table();

}  // namespace qm
