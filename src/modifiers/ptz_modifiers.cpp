// SPDX-License-Identifier: MIT
// The PTZ modifiers: position, preset and zone of the channel being named
// (the context's video source), from the status cache. Each record is
// fetched once per expansion call when its group is there; a group that is
// missing is asked for again by the next modifier that needs it.
#include <algorithm>
#include <cstring>

#include "expand/number_text.hpp"
#include "modifiers/modifiers.hpp"
#include "platform/status_cache.hpp"

namespace qm {
namespace {

// A number is formatted into the scratch area and cut to 15 characters.
constexpr std::size_t number_room = 16;
static_assert(sizeof(call_state::scratch) >= number_text::float_fixed_room);

bool query_ptz_position(ptz_position& record, uint32_t channel) {
  return query_status_group("PTZ_POSITION_IS", channel,
                            {{"PAN_DEG", sizeof record.pan, &record.pan},
                             {"TILT_DEG", sizeof record.tilt, &record.tilt},
                             {"ZOOM_MAG", sizeof record.zoom_mag, &record.zoom_mag},
                             {"ZOOM_NUBLO", sizeof record.zoom_nublo, &record.zoom_nublo}}) == 4;
}

bool query_ptz_preset(ptz_preset_info& record, uint32_t channel) {
  return query_status_group("PTZ_PRESET_IS", channel,
                            {{"PRESET_NAME", sizeof record.name, record.name},
                             {"PRESET_NBR", sizeof record.number, &record.number}}) == 2;
}

bool query_ptz_zone(ptz_zone& record, uint32_t channel) {
  return query_status_group("PTZ_LOCATION_IS", channel,
                            {{"ZONE_NAME", sizeof record.name, record.name}}) == 1;
}

// The call's record, fetched on first use; null while its query fails, and
// without a context, which names no channel.
template <class Record, Record call_state::*slot, uint8_t call_state::*fetched,
          bool (*query)(Record&, uint32_t)>
const Record* record_of_call(modifier_call& call) {
  call_state& state = call.state;
  if (state.*fetched == 0 && call.ctx != nullptr) {
    // Cleared first: a cache that delivers a short text where a number
    // belongs fills only part of the field.
    state.*slot = Record{};
    state.*fetched = query(state.*slot, call.ctx->video_source) ? 1 : 0;
  }
  return state.*fetched != 0 ? &(state.*slot) : nullptr;
}

constexpr auto position = record_of_call<ptz_position, &call_state::position,
                                         &call_state::position_fetched, query_ptz_position>;
constexpr auto preset = record_of_call<ptz_preset_info, &call_state::preset,
                                       &call_state::preset_fetched, query_ptz_preset>;
constexpr auto zone =
    record_of_call<ptz_zone, &call_state::zone, &call_state::zone_fetched, query_ptz_zone>;

// The number text that ends at end in the scratch area, cut to 15 characters.
outcome write_number(modifier_call& call, const char* end) {
  const auto len = static_cast<std::size_t>(end - call.state.scratch);
  return write_text(call, call.state.scratch, std::min(len, number_room - 1));
}

// "%.1f" or "%.2f" of a position field, "%+.2f" with plus.
outcome write_position(modifier_call& call, float ptz_position::*field, int precision, bool plus) {
  const ptz_position* record = position(call);
  if (record == nullptr) return outcome::absent;
  return write_number(call,
                      number_text::put_fixed(call.state.scratch, record->*field, precision, plus));
}

// A text field up to its zero, never past the field.
template <std::size_t size>
outcome write_field(modifier_call& call, const char (&field)[size]) {
  return write_text(call, field, strnlen(field, size));
}

}  // namespace

outcome ptz_pan(modifier_call& call) { return write_position(call, &ptz_position::pan, 2, true); }

outcome ptz_tilt(modifier_call& call) { return write_position(call, &ptz_position::tilt, 2, true); }

outcome ptz_zoom_magnification(modifier_call& call) {
  return write_position(call, &ptz_position::zoom_mag, 1, false);
}

outcome ptz_zoom_nublo(modifier_call& call) {
  const ptz_position* record = position(call);
  if (record == nullptr) return outcome::absent;
  return write_number(call, number_text::put_decimal(call.state.scratch, record->zoom_nublo));
}

outcome ptz_preset_number(modifier_call& call) {
  const ptz_preset_info* record = preset(call);
  if (record == nullptr || record->number < 0) return outcome::absent;
  return write_number(call, number_text::put_decimal(call.state.scratch, record->number));
}

outcome ptz_preset_name(modifier_call& call) {
  const ptz_preset_info* record = preset(call);
  if (record == nullptr) return outcome::absent;
  return write_field(call, record->name);
}

outcome ptz_zone_name(modifier_call& call) {
  const ptz_zone* record = zone(call);
  if (record == nullptr) return outcome::absent;
  return write_field(call, record->name);
}

}  // namespace qm
