// SPDX-License-Identifier: MIT
#include "context_options.hpp"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

namespace quillmark_tool {
namespace {

// Splits at the first colon; without one the microseconds are 0. The second part is a count and
// not a decimal fraction: "12:5" is 12 seconds and 5 microseconds, not 12.5 seconds. If either
// part is refused, so is the whole value.
std::optional<given_time> parse_time(const char* text) {
  std::string seconds(text);
  std::string micros = "0";
  if (const auto colon = seconds.find(':'); colon != std::string::npos) {
    micros = seconds.substr(colon + 1);
    seconds.resize(colon);
  }
  const auto s = tool_options::whole_number(seconds.c_str(), LLONG_MIN, LLONG_MAX);
  const auto us = tool_options::whole_number(micros.c_str(), 0, 999999);
  if (!s || !us) return std::nullopt;
  return given_time{*s, static_cast<suseconds_t>(*us)};
}

// A number option's value, or the usage error that names the option.
template <class T>
std::optional<int> take(const tool_options::command& cmd, std::optional<T>& into,
                        std::optional<T> value, const char* option, const char* expected,
                        const char* text) {
  // On an error into keeps what it had.
  if (!value) {
    return tool_options::usage_error(cmd, std::string(option) + " needs " + expected, text);
  }
  into = value;
  return std::nullopt;
}

// The fields a caller sets directly; ptz_preset is a block the context owns.
bool set_caller_values(const caller_values& v, quillmark_ctx& ctx) {
  // A field is written only when its option was given; the others keep what the library's
  // initialisation put there.
  if (v.c) ctx.value_c = *v.c;
  if (v.F) ctx.value_F = *v.F;
  if (v.r) ctx.value_r = *v.r;
  if (v.b) ctx.value_b = *v.b;
  if (v.ptz_preset != nullptr) {
    // The copy is made before the old block is freed, so when memory runs out the context still
    // owns a valid block and can be freed as usual. A copy is needed at all because the option's
    // text is not a heap block that free could take.
    char* copy = strdup(v.ptz_preset);
    if (copy == nullptr) return false;
    std::free(ctx.ptz_preset);
    ctx.ptz_preset = copy;
  }
  return true;
}

// localtime_r, unlike localtime, need not read TZ itself, hence the tzset. It returns null when
// the year does not fit in struct tm.
bool converts_to_local_time(const struct timeval& tv) {
  tzset();
  const std::time_t seconds = tv.tv_sec;
  struct tm local {};
  return localtime_r(&seconds, &local) != nullptr;
}

}  // namespace

std::optional<int> take_context_option(const tool_options::command& cmd, context_options& o, int id,
                                       const char* value) {
  constexpr const char* u32 = "a number from 0 to 4294967295";
  o.given = true;
  switch (id) {
    case opt_event:
      o.event = value;
      break;
    case opt_event_id:
      o.event_id = value;
      break;
    case opt_video_source: {
      // Parsed for the check alone: n is dropped, and the text goes to the library as typed.
      std::optional<uint32_t> n;
      if (const auto status =
              take(cmd, n, tool_options::unsigned_32(value), "--video-source", u32, value)) {
        return status;
      }
      o.video_source = value;  // the library reads the text itself
      break;
    }
    case opt_trigger:
      o.trigger = value;
      break;
    case opt_window:
      o.window = value;
      break;
    case opt_user_string:
      o.user_string = value;
      break;
    case opt_start_timestamp:
      o.start_timestamp = value;
      break;
    case opt_value_c:
      return take(cmd, o.values.c, tool_options::unsigned_32(value), "--value-c", u32, value);
    case opt_value_F:
      return take(cmd, o.values.F, tool_options::unsigned_32(value), "--value-F", u32, value);
    case opt_value_b:
      return take(cmd, o.values.b, tool_options::unsigned_32(value), "--value-b", u32, value);
    case opt_value_r:
      return take(cmd, o.values.r, tool_options::real_number(value), "--value-r", "a real number",
                  value);
    case opt_ptz_preset:
      o.values.ptz_preset = value;
      break;
    case opt_file:
      o.file = value;
      break;
    case opt_time:
      return take(cmd, o.time, parse_time(value), "--time", "SECONDS[:MICROSECONDS]", value);
    default:
      break;
  }
  return std::nullopt;
}

std::optional<int> finish_context_options(const tool_options::command& cmd, context_options& o) {
  // The --value options, --ptz-preset, --file and --time are left out on purpose of this test:
  // given alone, they go with a context from the environment. With --value-c 5 and nothing else,
  // the flag stays false and --event is not asked for.
  o.context_from_arguments = o.event || o.event_id || o.video_source || o.trigger || o.window ||
                             o.user_string || o.start_timestamp;
  if (o.context_from_arguments && o.event == nullptr) {
    return tool_options::usage_error(cmd, "--event is required with the other context options");
  }
  if (o.file && o.time) {
    return tool_options::usage_error(cmd, "--file and --time exclude each other");
  }
  return std::nullopt;
}

// The order decides: --time first, then --file, then the clock.
std::optional<struct timeval> capture_time(const context_options& o) {
  struct timeval tv {};
  if (o.time) {
    // Compares the value itself, before the cast below could cut it to a narrower time_t.
    if (!std::in_range<time_t>(o.time->seconds)) return std::nullopt;
    tv.tv_sec = static_cast<time_t>(o.time->seconds);
    tv.tv_usec = o.time->micros;
    return tv;
  }
  if (o.file != nullptr) {
    const char* slash = std::strrchr(o.file, '/');
    // Both start at 0 because sscanf leaves alone what it does not match. "/a/100:25.jpg" gives
    // 100 and 25, "100.jpg" gives 100 and 0, and a name that starts with no number gives 0 and 0,
    // the start of 1970.
    long seconds = 0;
    long micros = 0;
    static_cast<void>(
        std::sscanf(slash != nullptr ? slash + 1 : o.file, "%ld:%ld", &seconds, &micros));
    tv.tv_sec = seconds;
    tv.tv_usec = micros;
    return tv;
  }
  gettimeofday(&tv, nullptr);
  return tv;
}

// The time is tested before a context exists, so that failure has nothing to free. After the
// context is made, a failure has to free it here, since the caller gets only nullptr.
quillmark_ctx* make_naming_context(const char* program, const context_options& o,
                                   struct timeval& tv) {
  const std::optional<struct timeval> given = capture_time(o);
  if (!given || !converts_to_local_time(*given)) {
    std::fprintf(stderr, "%s: the capture time cannot be converted to local time\n", program);
    return nullptr;
  }
  tv = *given;
  // The flag comes from finish_context_options, which must have run before this call; otherwise it
  // is false and the event options are ignored in favour of the environment.
  quillmark_ctx* ctx =
      o.context_from_arguments
          ? quillmark_init_event_name(o.event, o.event_id, o.video_source, o.trigger, o.window,
                                      o.user_string, o.start_timestamp)
          : quillmark_init();
  if (ctx == nullptr) {
    std::fprintf(stderr, "%s: no naming context could be made\n", program);
    return nullptr;
  }
  if (!set_caller_values(o.values, *ctx)) {
    quillmark_free(ctx);
    std::fprintf(stderr, "%s: no memory for the caller's values\n", program);
    return nullptr;
  }
  return ctx;
}

}  // namespace quillmark_tool
