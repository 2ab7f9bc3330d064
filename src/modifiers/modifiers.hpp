#pragma once

#include "expand/handler.hpp"

// Handlers of the "#" modifiers, one family per source file. The dispatch
// table in expand/dispatch.cpp says which letter runs which.
namespace qm {

// context_modifiers.cpp: values of the naming context
outcome context_file_name(modifier_call& call);        // #f
outcome context_event_name(modifier_call& call);       // #e
outcome context_trigger(modifier_call& call);          // #t
outcome context_motion_window(modifier_call& call);    // #w
outcome context_user_string(modifier_call& call);      // #u
outcome context_start_timestamp(modifier_call& call);  // #N
outcome context_sequence_short(modifier_call& call);   // #s
outcome context_sequence_long(modifier_call& call);    // #S
outcome context_video_source(modifier_call& call);     // #v
outcome context_video_source_wide(modifier_call& call);  // #V
outcome stream_value_c(modifier_call& call);           // #c
outcome stream_value_F(modifier_call& call);           // #F
outcome stream_rate(modifier_call& call);              // #r
outcome stream_rate_rounded(modifier_call& call);      // #R
outcome stream_value_b(modifier_call& call);           // #b
outcome stream_value_B(modifier_call& call);           // #B

// event_description.cpp

// network_modifiers.cpp

// ptz_modifiers.cpp

// status_modifiers.cpp: temperature, fan and dynamic text

// sensor_modifiers.cpp: sensor data and optics

}  // namespace qm
