// SPDX-License-Identifier: MIT
// The naming context of quillmark expand and quillmark check: the options
// that describe it and how the tool makes it from them, as an action
// program makes it.
#pragma once

#include <quillmark.h>
#include <sys/time.h>

#include <array>
#include <cstdint>
#include <optional>

#include "options.hpp"

namespace quillmark_tool {

struct caller_values {
  std::optional<uint32_t> c, F, b;
  std::optional<double> r;
  const char* ptz_preset = nullptr;
};

// --time as given: any 64-bit number of seconds, whatever this build's
// time_t holds.
struct given_time {
  long long seconds;
  suseconds_t micros;
};

struct context_options {
  // Context from arguments; without any of them, from the environment.
  const char* event = nullptr;
  const char* event_id = nullptr;
  const char* video_source = nullptr;
  const char* trigger = nullptr;
  const char* window = nullptr;
  const char* user_string = nullptr;
  const char* start_timestamp = nullptr;
  bool context_from_arguments = false;  // set by finish_context_options
  caller_values values;

  const char* file = nullptr;
  std::optional<given_time> time;
  bool given = false;  // any of these options was given
};

// The ids of the context options; a command's own ids start at
// context_option_end.
enum context_option_id {
  opt_event = 256,
  opt_event_id,
  opt_video_source,
  opt_trigger,
  opt_window,
  opt_user_string,
  opt_start_timestamp,
  opt_value_c,
  opt_value_F,
  opt_value_r,
  opt_value_b,
  opt_ptz_preset,
  opt_file,
  opt_time,
  context_option_end,
};

inline constexpr tool_options::option context_option_rows[] = {
    {"event", opt_event, true},
    {"event-id", opt_event_id, true},
    {"video-source", opt_video_source, true},
    {"trigger", opt_trigger, true},
    {"window", opt_window, true},
    {"user-string", opt_user_string, true},
    {"start-timestamp", opt_start_timestamp, true},
    {"value-c", opt_value_c, true},
    {"value-F", opt_value_F, true},
    {"value-r", opt_value_r, true},
    {"value-b", opt_value_b, true},
    {"ptz-preset", opt_ptz_preset, true},
    {"file", opt_file, true},
    {"time", opt_time, true},
};

// A command's option table: the context options, then its own.
template <std::size_t N>
constexpr std::array<tool_options::option, std::size(context_option_rows) + N> with_context_options(
    const tool_options::option (&own)[N]) {
  std::array<tool_options::option, std::size(context_option_rows) + N> table{};
  std::size_t i = 0;
  for (const tool_options::option& row : context_option_rows) table[i++] = row;
  for (const tool_options::option& row : own) table[i++] = row;
  return table;
}

// True for the ids of context options.
constexpr bool is_context_option(int id) { return id >= opt_event && id < context_option_end; }

// Takes the value of a context option: nothing to go on, or the exit status
// of a usage error that names the option.
std::optional<int> take_context_option(const tool_options::command& cmd, context_options& o, int id,
                                       const char* value);

// After the last option: --event is required with the other options of an
// event, and --file and --time exclude each other.
std::optional<int> finish_context_options(const tool_options::command& cmd, context_options& o);

// The capture time of every name: given, read from the file name as the
// library reads it ("%ld:%ld" at the start of the last path component), or
// now. Nothing when the given seconds do not fit this build's time_t (the
// camera's has 32 bits): no local time can be had for them.
std::optional<struct timeval> capture_time(const context_options& o);

// The naming context the options give, with the caller's values set, and
// its capture time in tv; nullptr, with the message on standard error, when
// the capture time cannot be converted to local time or no context can be
// made. The caller frees it.
quillmark_ctx* make_naming_context(const char* program, const context_options& o,
                                   struct timeval& tv);

}  // namespace quillmark_tool
