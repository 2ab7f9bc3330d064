// SPDX-License-Identifier: MIT
// The capture times of the strftime oracle, found by asking the C library
// which times it converts and what it makes of them.
#include "capture_times.hpp"

#include <climits>
#include <limits>
#include <numeric>
#include <utility>

namespace quillmark_tool {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long days_from_civil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool to_local_time(std::time_t t, std::tm& out) { return localtime_r(&t, &out) != nullptr; }

namespace {

// Where the search for an end of the span starts: the end of time_t, or two
// days either side of the end of the last year that tm_year holds (a
// zone's offset away from it) once the C library converts the one and not
// the other. The end found is the same from either start, in about 20
// conversions instead of about 64 from the second.
std::pair<std::time_t, std::time_t> search_start(bool upward) {
  using limits = std::numeric_limits<std::time_t>;
  const std::pair<std::time_t, std::time_t> whole{0, upward ? limits::max() : limits::min()};
  const long long edge = upward ? days_from_civil(INT_MAX + 1900LL, 12, 31) * 86400 + 86399
                                : days_from_civil(INT_MIN + 1900LL, 1, 1) * 86400;
  const long long two_days = upward ? 2 * 86400LL : -2 * 86400LL;
  const long long good = edge - two_days;
  const long long bad = edge + two_days;
  if (bad < static_cast<long long>(limits::min()) || bad > static_cast<long long>(limits::max())) {
    return whole;
  }
  std::tm tm{};
  if (!to_local_time(static_cast<std::time_t>(good), tm) ||
      to_local_time(static_cast<std::time_t>(bad), tm)) {
    return whole;
  }
  return {static_cast<std::time_t>(good), static_cast<std::time_t>(bad)};
}

// The last capture time (searching up or down from 0) that the C library
// still converts to local time.
std::time_t last_convertible(bool upward) {
  using limits = std::numeric_limits<std::time_t>;
  std::tm tm{};
  const std::time_t end = upward ? limits::max() : limits::min();
  if (to_local_time(end, tm)) return end;  // a time_t of 32 bits
  auto [good, bad] = search_start(upward);
  for (;;) {
    const std::time_t mid = std::midpoint(good, bad);  // no overflow at the ends of time_t
    if (mid == good || mid == bad) return good;
    (to_local_time(mid, tm) ? good : bad) = mid;
  }
}

// Both sides of each daylight-saving change of the current zone this year,
// a day of local times each (367 conversions): what changes there is the
// zone's name and offset, which %Z and %z alone show.
std::vector<std::time_t> daylight_changes(const convertible_span& span) {
  std::vector<std::time_t> times;
  std::tm now{};
  const std::time_t today = std::time(nullptr);
  if (!to_local_time(today, now)) return times;
  const long long start = days_from_civil(now.tm_year + 1900LL, 1, 1) * 86400;
  std::tm before{};
  for (int day = 0; day <= 366; ++day) {
    std::tm after{};
    if (!to_local_time(static_cast<std::time_t>(start + day * 86400LL), after)) break;
    if (day > 0 && after.tm_isdst != before.tm_isdst) {
      for (const long long t : {start + (day - 1) * 86400LL, start + day * 86400LL}) {
        if (span.holds(t)) times.push_back(static_cast<std::time_t>(t));
      }
    }
    before = after;
  }
  return times;
}

}  // namespace

convertible_span convertible_now() { return {last_convertible(false), last_convertible(true)}; }

// The capture times whose texts are the widest: both ends of what converts,
// years 9999 and 10000, every month and weekday, morning and afternoon, the
// last day of a leap year.
std::vector<std::time_t> widest_times(const convertible_span& span) {
  std::vector<std::time_t> times;
  auto add = [&](long long t) {
    if (span.holds(t)) times.push_back(static_cast<std::time_t>(t));
  };
  add(span.first);
  add(span.last);
  for (const long long year : {1970LL, 2024LL, 9999LL, 10000LL, 99999LL}) {
    add(days_from_civil(year, 1, 1) * 86400);
    add(days_from_civil(year, 12, 31) * 86400 + 86399);
  }
  for (unsigned month = 1; month <= 12; ++month)
    add(days_from_civil(2023, month, 15) * 86400 + 43200);
  for (unsigned day = 24; day <= 30; ++day) {  // Sunday to Saturday
    add(days_from_civil(2023, 9, day) * 86400);
    add(days_from_civil(2023, 9, day) * 86400 + 13 * 3600 + 3599);
  }
  return times;
}

// Local times of capture times.
std::vector<std::tm> local_times(const std::vector<std::time_t>& times) {
  std::vector<std::tm> out;
  for (const std::time_t t : times) {
    std::tm tm{};
    if (to_local_time(t, tm)) out.push_back(tm);
  }
  return out;
}

// The zone's names and offsets change over its history: the widest times,
// both sides of this year's daylight-saving changes, and the middle of
// winter and of summer of every year from 1900 to 2040, for %Z and %z.
std::vector<std::time_t> zone_history(const convertible_span& span,
                                      const std::vector<std::time_t>& widest) {
  std::vector<std::time_t> times = widest;
  const std::vector<std::time_t> changes = daylight_changes(span);
  times.insert(times.end(), changes.begin(), changes.end());
  for (long long year = 1900; year <= 2040; ++year) {
    for (const unsigned month : {1U, 7U}) {
      const long long t = days_from_civil(year, month, 15) * 86400 + 43200;
      if (t >= static_cast<long long>(std::numeric_limits<std::time_t>::min()) &&
          t <= static_cast<long long>(std::numeric_limits<std::time_t>::max())) {
        times.push_back(static_cast<std::time_t>(t));
      }
    }
  }
  return times;
}

}  // namespace quillmark_tool
