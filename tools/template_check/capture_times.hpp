// SPDX-License-Identifier: MIT
#pragma once

// The capture times over which the strftime oracle measures a conversion:
// those whose texts are the widest, and for %Z and %z the zone's history.
// The C library says which times it converts and what they are in local
// time; nothing here is a table of its conversions.

#include <ctime>
#include <vector>

namespace quillmark_tool {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long days_from_civil(long long y, unsigned m, unsigned d);

// The local time of t; false when the C library cannot convert it.
bool to_local_time(std::time_t t, std::tm& out);

// The capture times that the C library converts to local time: the widest
// years and seconds since 1970 lie at both ends.
struct convertible_span {
  std::time_t first;
  std::time_t last;

  bool holds(long long t) const {
    return t >= static_cast<long long>(first) && t <= static_cast<long long>(last);
  }
};

// The span as the C library converts now: its last capture times up and
// down from 0.
convertible_span convertible_now();

// The capture times whose texts are the widest, within the span.
std::vector<std::time_t> widest_times(const convertible_span& span);

// The zone's history for %Z and %z: the widest times first.
std::vector<std::time_t> zone_history(const convertible_span& span,
                                      const std::vector<std::time_t>& widest);

// Local times of capture times, leaving out those that do not convert.
std::vector<std::tm> local_times(const std::vector<std::time_t>& times);

}  // namespace quillmark_tool
