// SPDX-License-Identifier: MIT
// The oracle of "%" conversions: strftime itself, called over capture times
// chosen to give the widest texts, not a table.
#include "strftime_oracle.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "refused.hpp"

namespace quillmark_tool {
namespace {

// Widths up to this are measured; a text's growth at the last three of
// them carries it to wider ones.
constexpr std::size_t measured_width = 4096;
// Conversions remembered at most; the cache starts again beyond.
constexpr std::size_t cache_limit = 4096;
// The room beyond which a conversion's text counts as unbounded.
constexpr std::size_t largest_room = std::size_t{1} << 20;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long days_from_civil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool local_time(std::time_t t, std::tm& out) { return localtime_r(&t, &out) != nullptr; }

// The capture times that the C library converts to local time: the widest
// years and seconds since 1970 lie at both ends.
struct convertible_span {
  std::time_t first;
  std::time_t last;

  bool holds(long long t) const {
    return t >= static_cast<long long>(first) && t <= static_cast<long long>(last);
  }
};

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
  if (!local_time(static_cast<std::time_t>(good), tm) ||
      local_time(static_cast<std::time_t>(bad), tm)) {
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
  if (local_time(end, tm)) return end;  // a time_t of 32 bits
  auto [good, bad] = search_start(upward);
  for (;;) {
    const std::time_t mid = std::midpoint(good, bad);  // no overflow at the ends of time_t
    if (mid == good || mid == bad) return good;
    (local_time(mid, tm) ? good : bad) = mid;
  }
}

convertible_span span_now() { return {last_convertible(false), last_convertible(true)}; }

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

// Both sides of each daylight-saving change of the current zone this year,
// a day of local times each (367 conversions): what changes there is the
// zone's name and offset, which %Z and %z alone show.
std::vector<std::time_t> daylight_changes(const convertible_span& span) {
  std::vector<std::time_t> times;
  std::tm now{};
  const std::time_t today = std::time(nullptr);
  if (!local_time(today, now)) return times;
  const long long start = days_from_civil(now.tm_year + 1900LL, 1, 1) * 86400;
  std::tm before{};
  for (int day = 0; day <= 366; ++day) {
    std::tm after{};
    if (!local_time(static_cast<std::time_t>(start + day * 86400LL), after)) break;
    if (day > 0 && after.tm_isdst != before.tm_isdst) {
      for (const long long t : {start + (day - 1) * 86400LL, start + day * 86400LL}) {
        if (span.holds(t)) times.push_back(static_cast<std::time_t>(t));
      }
    }
    before = after;
  }
  return times;
}

// Local times of capture times.
std::vector<std::tm> local_times(const std::vector<std::time_t>& times) {
  std::vector<std::tm> out;
  for (const std::time_t t : times) {
    std::tm tm{};
    if (local_time(t, tm)) out.push_back(tm);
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

// What one conversion gives at each capture time.
struct measurement {
  bool defined = false;
  bool fits = true;                  // false: some text empty, or wider than any room a check takes
  std::vector<std::size_t> lengths;  // one per capture time
  std::string refused;
  std::string always;
};

// Where strftime writes the texts of one measurement: a text stays until
// the next conversion, and the area grows as rooms do.
class work_area {
 public:
  // The text of one conversion. strftime gives 0 both for an empty text and
  // for one that does not fit (a width can more than double the text, as
  // %z's does): the room grows until the text fits or the room would pass
  // the largest size a check takes; *fits is then false.
  std::string_view convert(const char* format, const std::tm& tm, std::size_t room = 512,
                           bool* fits = nullptr) {
    for (;;) {
      if (room > size_) {
        bytes_.reset(new char[room]);
        size_ = room;
      }
      const std::size_t n = std::strftime(bytes_.get(), room, format, &tm);
      if (n > 0 || room > largest_room) {
        if (fits != nullptr) *fits = n > 0 || room <= largest_room;
        return {bytes_.get(), n};
      }
      room *= 4;
    }
  }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
};

class oracle {
 public:
  static oracle& get() {
    static oracle instance;
    return instance;
  }

  const strftime_reading& read(std::string_view conversion) {
    const auto found = readings_.find(conversion);
    if (found != readings_.end()) return found->second;
    if (readings_.size() >= cache_limit) readings_.clear();  // widths without end: bounded memory
    return readings_.emplace(std::string(conversion), measure(conversion)).first->second;
  }

  // A flag is a byte that, repeated, leaves a four-digit year as it is:
  // each byte is probed when first asked about.
  bool flag(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (flag_probed_[byte]) return flag_[byte];
    flag_probed_[byte] = true;
    if (c == '\0' || (c >= '1' && c <= '9') || c == 'E' || c == 'O' || c == '%') return false;
    if (!year_text_) {
      local_time(static_cast<std::time_t>(days_from_civil(2023, 1, 15) * 86400 + 43200),
                 year_2023_);
      year_text_ = std::string(work_area().convert("%Y", year_2023_));
    }
    const char probe[] = {'%', c, c, 'Y', '\0'};
    flag_[byte] = work_area().convert(probe, year_2023_) == *year_text_;
    return flag_[byte];
  }

  // The width of a conversion: the digits after its flags.
  std::size_t width_of(std::string_view conversion) {
    std::size_t i = 1;
    while (i < conversion.size() && flag(conversion[i])) ++i;
    // The C library stops a width at INT_MAX.
    constexpr std::size_t widest = INT_MAX;
    std::size_t width = 0;
    for (; i < conversion.size() && conversion[i] >= '0' && conversion[i] <= '9'; ++i) {
      const auto digit = static_cast<std::size_t>(conversion[i] - '0');
      width = width > (widest - digit) / 10 ? widest : width * 10 + digit;  // no wrap on 32 bits
    }
    return width;
  }

  // Asked only when a code's text completes a conversion: measured then.
  const std::string& any_refused() {
    if (!any_refused_) {
      std::string all;
      for (int c = 1; c < 256; ++c) {
        const char conversion[] = {'%', static_cast<char>(c), '\0'};
        const strftime_reading r = measure(conversion);
        if (r.defined) add_refused(all, r.refused);
      }
      any_refused_ = std::move(all);
    }
    return *any_refused_;
  }

  const std::string& sample(std::string_view conversion) {
    const auto found = samples_.find(conversion);
    if (found != samples_.end()) return found->second;
    if (!afternoon_) {
      afternoon_.emplace();
      local_time(static_cast<std::time_t>(days_from_civil(2023, 11, 14) * 86400 + 15 * 3600),
                 *afternoon_);
    }
    if (samples_.size() >= cache_limit) samples_.clear();
    std::string format(conversion);
    std::string text(work_area().convert(format.c_str(), *afternoon_));
    return samples_.emplace(std::move(format), std::move(text)).first->second;
  }

 private:
  oracle() = default;

  // The widest capture times, found when a conversion is first measured.
  const std::vector<std::time_t>& widest() {
    if (!widest_) {
      span_ = span_now();
      widest_ = widest_times(span_);
    }
    return *widest_;
  }

  // %Z and %z over the zone's history, the others over the widest times.
  const std::vector<std::tm>& times_for(const std::string& probe) {
    const char last = probe.empty() ? '\0' : probe.back();
    if (last == 'Z' || last == 'z') {
      if (!zone_times_) {
        const std::vector<std::time_t>& widest_first = widest();  // span_ too
        zone_times_ = local_times(zone_history(span_, widest_first));
      }
      return *zone_times_;
    }
    if (!times_) times_ = local_times(widest());
    return *times_;
  }

  // lengths_only: the lengths and whether each fits, nothing else.
  measurement measure_each(const std::string& probe, std::size_t width, bool lengths_only = false) {
    measurement m;
    const std::vector<std::tm>& times = times_for(probe);
    m.lengths.reserve(times.size());
    work_area area;
    bool first = true;
    for (const std::tm& tm : times) {
      bool fits = true;
      const std::string_view out = area.convert(probe.c_str(), tm, 4 * width + 512, &fits);
      m.fits = m.fits && fits;
      m.lengths.push_back(out.size());
      if (lengths_only) continue;
      const std::string here = refused_in(out);
      add_refused(m.refused, here);
      m.always = first ? here : common_characters(m.always, here);
      first = false;
      // What strftime does not define it copies as it stands, padded to
      // the width.
      const bool copied = out.size() >= probe.size() &&
                          out.compare(out.size() - probe.size(), probe.size(), probe) == 0 &&
                          out.find_first_not_of(" 0", 0) == out.size() - probe.size();
      if (!copied) m.defined = true;
    }
    return m;
  }

  // The conversion with its width digits replaced by those of width.
  std::string with_width(std::string_view conversion, std::size_t width) {
    std::size_t i = 1;
    while (i < conversion.size() && flag(conversion[i])) ++i;
    std::size_t digits = i;
    while (digits < conversion.size() && conversion[digits] >= '0' && conversion[digits] <= '9') {
      ++digits;
    }
    return std::string(conversion.substr(0, i)) + std::to_string(width) +
           std::string(conversion.substr(digits));
  }

  strftime_reading measure(std::string_view conversion) {
    strftime_reading r;
    const std::size_t width = width_of(conversion);
    if (width <= measured_width) {
      const measurement m = measure_each(std::string(conversion), width);
      r.defined = m.defined;
      r.unbounded = !m.fits;
      r.refused = m.refused;
      r.always = m.always;
      for (const std::size_t n : m.lengths) r.longest = std::max(r.longest, n);
      return r;
    }
    // Wider than measured: at each capture time the text grows by the same
    // bytes for each unit of width at the last three widths measured, and
    // so on to the width the C library takes; padding holds no refused
    // character. A growth that is not even is not carried on: at least
    // the width, then.
    const measurement a =
        measure_each(with_width(conversion, measured_width - 2), measured_width, true);
    const measurement b =
        measure_each(with_width(conversion, measured_width - 1), measured_width, true);
    const measurement c = measure_each(with_width(conversion, measured_width), measured_width);
    r.defined = c.defined;
    r.refused = c.refused;
    r.always = c.always;
    for (std::size_t k = 0; k < c.lengths.size(); ++k) {
      const std::size_t growth = c.lengths[k] - b.lengths[k];
      if (!a.fits || !b.fits || !c.fits || b.lengths[k] < a.lengths[k] ||
          c.lengths[k] < b.lengths[k] || b.lengths[k] - a.lengths[k] != growth) {
        r.unbounded = true;
        r.longest = std::max({r.longest, c.lengths[k], width});
        continue;
      }
      const std::size_t more = width - measured_width;
      if (growth != 0 && more > (SIZE_MAX - c.lengths[k]) / growth) {
        r.unbounded = true;  // beyond the largest size_t
        r.longest = SIZE_MAX;
        continue;
      }
      r.longest = std::max(r.longest, c.lengths[k] + growth * more);
    }
    return r;
  }

  // Each filled on first use.
  convertible_span span_{};
  std::optional<std::vector<std::time_t>> widest_;
  std::optional<std::vector<std::tm>> times_;
  std::optional<std::vector<std::tm>> zone_times_;
  std::optional<std::tm> afternoon_;
  std::tm year_2023_{};
  std::optional<std::string> year_text_;  // "%Y" in 2023
  std::array<bool, 256> flag_probed_{};
  std::array<bool, 256> flag_{};
  std::optional<std::string> any_refused_;
  std::map<std::string, strftime_reading, std::less<>> readings_;
  std::map<std::string, std::string, std::less<>> samples_;  // afternoon texts
};

}  // namespace

strftime_reading read_conversion(std::string_view conversion) {
  return oracle::get().read(conversion);
}

bool is_strftime_flag(char c) { return oracle::get().flag(c); }

std::size_t conversion_width(std::string_view conversion) {
  return oracle::get().width_of(conversion);
}

std::string afternoon_text(std::string_view conversion) { return oracle::get().sample(conversion); }

const std::string& refused_from_any_conversion() { return oracle::get().any_refused(); }

}  // namespace quillmark_tool
