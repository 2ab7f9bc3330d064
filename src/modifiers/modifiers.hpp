// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

#include "expand/handler.hpp"

// Handlers of the "#" modifiers, one family per source file. The dispatch
// table in expand/dispatch.cpp says which letter runs which.
namespace qm {

// context_modifiers.cpp: values of the naming context
outcome context_file_name(modifier_call& call);          // #f
outcome context_event_name(modifier_call& call);         // #e
outcome context_trigger(modifier_call& call);            // #t
outcome context_motion_window(modifier_call& call);      // #w
outcome context_user_string(modifier_call& call);        // #u
outcome context_start_timestamp(modifier_call& call);    // #N
outcome context_sequence_short(modifier_call& call);     // #s
outcome context_sequence_long(modifier_call& call);      // #S
outcome context_video_source(modifier_call& call);       // #v
outcome context_video_source_wide(modifier_call& call);  // #V
outcome stream_value_c(modifier_call& call);             // #c
outcome stream_value_F(modifier_call& call);             // #F
outcome stream_rate(modifier_call& call);                // #r
outcome stream_rate_rounded(modifier_call& call);        // #R
outcome stream_value_b(modifier_call& call);             // #b
outcome stream_value_B(modifier_call& call);             // #B

// event_description.cpp
outcome event_description(modifier_call& call);  // #E

// network_modifiers.cpp: cached in the context once looked up
outcome network_host_name(modifier_call& call);    // #n
outcome network_ip_address(modifier_call& call);   // #i
outcome network_mac_address(modifier_call& call);  // #M
outcome network_mac_tail(modifier_call& call);     // #m

// ptz_modifiers.cpp: records fetched once per call from the status cache
outcome ptz_pan(modifier_call& call);                 // #x
outcome ptz_tilt(modifier_call& call);                // #y
outcome ptz_zoom_magnification(modifier_call& call);  // #Z
outcome ptz_zoom_nublo(modifier_call& call);          // #z
outcome ptz_preset_number(modifier_call& call);       // #p
outcome ptz_preset_name(modifier_call& call);         // #P
outcome ptz_zone_name(modifier_call& call);           // #L

// status_modifiers.cpp: temperature, fan and dynamic text
outcome temperature_sensor(modifier_call& call);  // #TCn #TFn
outcome image_temperature(modifier_call& call);   // #JC #JF
outcome fan_status(modifier_call& call);          // #Un
outcome dynamic_text(modifier_call& call);        // #D
// 1 while the text of a #D is being expanded by the nested expansion, one
// level deep; process-wide and unguarded.
extern uint8_t dynamic_text_active;
// The status text of fan index (counting from 0), empty when there is none.
// Never null; the process-wide buffer holds it until the next call.
const char* get_fan_status(uint32_t index);
// Both readings of temperature sensor index (counting from 0), true when the
// status cache delivered them.
struct sensor_temperature {
  float celsius;
  float fahrenheit;
};
bool query_sensor_temperature(uint32_t index, sensor_temperature& readings);

// sensor_modifiers.cpp: sensor data and optics. The room the expander gives
// a reading and an optics text, terminator included: the longest they show.
constexpr std::size_t reading_room = 10;
constexpr std::size_t optics_room = 64;
outcome sensor_reading_a(modifier_call& call);  // #av #al #ah
outcome sensor_reading_g(modifier_call& call);  // #gv #gl #gh
outcome sensor_reading_G(modifier_call& call);  // #Gv #Gl #Gh
outcome sensor_reading_h(modifier_call& call);  // #hv #hl #hh
outcome optics_info(modifier_call& call);       // #lv #ln

}  // namespace qm
