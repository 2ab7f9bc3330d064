// SPDX-License-Identifier: MIT
// The modifiers whose values come from the naming context alone: texts of
// the event, the sequence number, the video source, and the stream values
// that the caller sets before an expansion.
#include <cmath>
#include <cstdint>

#include "expand/number_text.hpp"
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

// A fixed-width piece: the room for width characters is tested first; then
// the text that put writes into an area of its own (it returns the text's
// end) is right aligned in the field, or cut to its first width characters,
// as snprintf into a window of width + 1 bytes keeps it.
template <class Put>
outcome write_in_field(modifier_call& call, std::size_t width, Put put) {
  if (!call.out.fits(width)) return outcome::overflow;
  char text[number_text::fixed_room];
  const char* end = put(text);
  call.out.pos =
      number_text::put_in_field(call.out.pos, width, text, static_cast<std::size_t>(end - text));
  return outcome::written;
}

// "%Nu" and "%Nd" of a 32-bit value.
template <class Integer>
outcome write_integer(modifier_call& call, std::size_t width, Integer value) {
  return write_in_field(call, width,
                        [value](char* text) { return number_text::put_decimal(text, value); });
}

// "%N.2lf"
outcome write_hundredths(modifier_call& call, std::size_t width, double value) {
  return write_in_field(call, width,
                        [value](char* text) { return number_text::put_fixed(text, value, 2); });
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
  if (source >= 10) return write_text(call, "?", 1);
  return write_digits(call, source, 1);
}

outcome context_video_source_wide(modifier_call& call) {
  if (call.ctx == nullptr || call.ctx->video_source == 0) return outcome::absent;
  const uint32_t source = call.ctx->video_source;
  if (source >= 100) return write_text(call, "??", 2);
  return write_digits(call, source, 2);
}

outcome stream_value_c(modifier_call& call) {
  if (call.ctx == nullptr) return outcome::absent;
  return write_integer(call, 3, call.ctx->value_c);  // "%3u"
}

outcome stream_value_F(modifier_call& call) {
  if (call.ctx == nullptr) return outcome::absent;
  return write_integer(call, 5, static_cast<int32_t>(call.ctx->value_F / 1024U));  // "%5d"
}

outcome stream_rate(modifier_call& call) {
  if (call.ctx == nullptr) return outcome::absent;
  return write_hundredths(call, 5, call.ctx->value_r);  // "%5.2lf"
}

outcome stream_rate_rounded(modifier_call& call) {
  if (call.ctx == nullptr) return outcome::absent;
  const int32_t rate = rounded_rate(call.ctx->value_r);
  return write_integer(call, rate < 100 ? 2 : 3, rate);  // "%2d", "%3d"
}

outcome stream_value_b(modifier_call& call) {
  if (call.ctx == nullptr) return outcome::absent;
  return write_integer(call, 6, call.ctx->value_b / 1024U);  // "%6lu"
}

outcome stream_value_B(modifier_call& call) {
  if (call.ctx == nullptr) return outcome::absent;
  // Two multiplications by 2^-10, as the camera's firmware computes it.
  const double mebibytes = static_cast<double>(call.ctx->value_b) * 0.0009765625 * 0.0009765625;
  return write_hundredths(call, 5, mebibytes);  // "%5.2lf"
}

}  // namespace qm
