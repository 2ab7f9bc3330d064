// SPDX-License-Identifier: MIT
// quillmark sequence: what its actions share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "options.hpp"
#include "sequence_report.hpp"

namespace quillmark_tool {

struct sequence_options {
  bool json = false;
  bool force = false;
  bool dry_run = false;
};

extern const tool_options::command sequence_command;

// A text from the camera's files (an event id, a path) as a line of output
// shows it: as printable_text shows a template's bytes, so that no byte of
// it can break or forge a line; an empty id as "".
std::string shown(std::string_view text);

// set and reset: stores number as the event's, through a naming context of
// the event and the library's store. Returns the exit status.
int change_number(const sequence_options& o, const char* event_id, uint32_t number);

}  // namespace quillmark_tool
