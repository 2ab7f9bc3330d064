// SPDX-License-Identifier: MIT
#include "example_context.hpp"

namespace quillmark_cgi {
namespace {

// The pointer borrows from the request's string. An absent value gives null, while one given as
// empty gives "", so the two stay distinct.
const char* text_or_null(const std::optional<std::string>& text) {
  return text ? text->c_str() : nullptr;
}

}  // namespace

quillmark_ctx* example_context(const request& r) {
  // An absent event is passed as "", not as null like the other values.
  return quillmark_init_event_name(r.event ? r.event->c_str() : "", text_or_null(r.event_id),
                                   text_or_null(r.video_source), text_or_null(r.trigger),
                                   text_or_null(r.window), text_or_null(r.user_string), nullptr);
}

answer no_context_answer(const request& r) {
  return error_answer(500, r.event_id
                               ? "the event's sequence file cannot be used (see the system log)"
                               : "no naming context could be made");
}

struct timeval capture_time_of(const request& r) {
  if (r.time) return *r.time;
  // The clock is read on every call, so a caller that wants one instant for several names keeps
  // the result.
  struct timeval now {};
  gettimeofday(&now, nullptr);
  return now;
}

}  // namespace quillmark_cgi
