// SPDX-License-Identifier: MIT
// The oracle of "%" conversions: strftime itself, called over capture times
// chosen to give the widest texts, not a table.
#include "strftime_oracle.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "capture_times.hpp"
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
      to_local_time(static_cast<std::time_t>(days_from_civil(2023, 1, 15) * 86400 + 43200),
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
      to_local_time(static_cast<std::time_t>(days_from_civil(2023, 11, 14) * 86400 + 15 * 3600),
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
      span_ = convertible_now();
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
