// SPDX-License-Identifier: MIT
// The modifiers whose values come from the naming context alone: texts of
// the event, the sequence number, the video source, and the stream values
// that the caller sets before an expansion.
#include <cmath>
#include <cstdint>

#include "modifiers/modifiers.hpp"

namespace qm {
namespace {

// A text of the context, verbatim; an absent context or text shows nothing.
template <char* quillmark_ctx::*field>
outcome context_text(modifier_call& call) {
  if (call.ctx == nullptr) return outcome::absent;
  return write_text(call, call.ctx->*field);
}

// #R's integer: value + 0.5 truncated toward zero, clamped to the signed
// 32-bit range, NaN as 0.
int32_t rounded_rate(double value) {
  const double sum = value + 0.5;
  if (std::isnan(sum)) return 0;
  if (sum >= 2147483647.0) return INT32_MAX;
  if (sum <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(sum);
}

}  // namespace

outcome context_file_name(modifier_call& call) {
  return context_text<&quillmark_ctx::file_name>(call);
}
outcome context_event_name(modifier_call& call) {
  return context_text<&quillmark_ctx::event_name>(call);
}
outcome context_trigger(modifier_call& call) { return context_text<&quillmark_ctx::trigger>(call); }
outcome context_motion_window(modifier_call& call) {
  return context_text<&quillmark_ctx::motion_window_name>(call);
}
outcome context_user_string(modifier_call& call) {
  return context_text<&quillmark_ctx::user_string>(call);
}
outcome context_start_timestamp(modifier_call& call) {
  return context_text<&quillmark_ctx::start_timestamp>(call);
}

outcome context_sequence_short(modifier_call& call) {
  if (call.ctx == nullptr) return outcome::absent;
  return write_digits(call, call.ctx->sequence_number % 100000U, 5);
}

outcome context_sequence_long(modifier_call& call) {
  if (call.ctx == nullptr) return outcome::absent;
  return write_digits(call, call.ctx->sequence_number, 10);
}

outcome context_video_source(modifier_call& call) {
  if (call.ctx == nullptr || call.ctx->video_source == 0) return outcome::absent;
  const uint32_t source = call.ctx->video_source;
  if (source >= 10) return write_fixed(call, 1, "?");
  return write_digits(call, source, 1);
}

outcome context_video_source_wide(modifier_call& call) {
  if (call.ctx == nullptr || call.ctx->video_source == 0) return outcome::absent;
  const uint32_t source = call.ctx->video_source;
  if (source >= 100) return write_fixed(call, 2, "??");
  return write_digits(call, source, 2);
}

outcome stream_value_c(modifier_call& call) {
  if (call.ctx == nullptr) return outcome::absent;
  return write_fixed(call, 3, "%3u", call.ctx->value_c);
}

outcome stream_value_F(modifier_call& call) {
  if (call.ctx == nullptr) return outcome::absent;
  return write_fixed(call, 5, "%5d", static_cast<int>(call.ctx->value_F / 1024U));
}

outcome stream_rate(modifier_call& call) {
  if (call.ctx == nullptr) return outcome::absent;
  return write_fixed(call, 5, "%5.2lf", call.ctx->value_r);
}

outcome stream_rate_rounded(modifier_call& call) {
  if (call.ctx == nullptr) return outcome::absent;
  const int32_t rate = rounded_rate(call.ctx->value_r);
  if (rate < 100) return write_fixed(call, 2, "%2d", static_cast<int>(rate));
  return write_fixed(call, 3, "%3d", static_cast<int>(rate));
}

outcome stream_value_b(modifier_call& call) {
  if (call.ctx == nullptr) return outcome::absent;
  return write_fixed(call, 6, "%6lu", static_cast<unsigned long>(call.ctx->value_b / 1024U));
}

outcome stream_value_B(modifier_call& call) {
  if (call.ctx == nullptr) return outcome::absent;
  // Two multiplications by 2^-10, as the camera's firmware computes it.
  const double mebibytes = static_cast<double>(call.ctx->value_b) * 0.0009765625 * 0.0009765625;
  return write_fixed(call, 5, "%5.2lf", mebibytes);
}

}  // namespace qm
