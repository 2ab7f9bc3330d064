// SPDX-License-Identifier: MIT
// The C library is the authority on "%" conversions: which forms it
// accepts and how wide each one gets are found by calling strftime over
// capture times chosen to give the widest texts, not kept in a table.
#include "strftime_codes.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <numeric>
#include <vector>

#include "template_check.hpp"

namespace quillmark_tool {
namespace {

// Widths above this are not measured: the text is at least that wide.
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

// The last capture time (searching up or down from 0) that the C library
// still converts to local time: the widest years and seconds since 1970.
std::time_t last_convertible(bool upward) {
  using limits = std::numeric_limits<std::time_t>;
  std::time_t good = 0;
  std::time_t bad = upward ? limits::max() : limits::min();
  std::tm tm{};
  if (local_time(bad, tm)) return bad;
  for (;;) {
    const std::time_t mid = std::midpoint(good, bad);  // no overflow at the ends of time_t
    if (mid == good || mid == bad) return good;
    (local_time(mid, tm) ? good : bad) = mid;
  }
}

// The capture times whose texts are the widest: both ends of what converts,
// years 9999 and 10000, every month and weekday, morning and afternoon, the
// last day of a leap year, and both sides of each daylight-saving change of
// the current zone this year.
std::vector<std::time_t> widest_times() {
  std::vector<std::time_t> times;
  const std::time_t first = last_convertible(false);
  const std::time_t last = last_convertible(true);
  auto add = [&](long long t) {
    if (t >= static_cast<long long>(first) && t <= static_cast<long long>(last)) {
      times.push_back(static_cast<std::time_t>(t));
    }
  };
  add(first);
  add(last);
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
  std::tm now{};
  const std::time_t today = std::time(nullptr);
  if (local_time(today, now)) {
    const long long start = days_from_civil(now.tm_year + 1900LL, 1, 1) * 86400;
    std::tm before{};
    for (int day = 0; day <= 366; ++day) {
      std::tm after{};
      if (!local_time(static_cast<std::time_t>(start + day * 86400LL), after)) break;
      if (day > 0 && after.tm_isdst != before.tm_isdst) {
        add(start + (day - 1) * 86400LL);
        add(start + day * 86400LL);
      }
      before = after;
    }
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

bool in(const std::string& flags, char c) {
  return c != '\0' && flags.find(c) != std::string::npos;
}

// The width of a conversion: the digits after its flags.
std::size_t width_of(std::string_view conversion, const std::string& flags) {
  std::size_t i = 1;
  while (i < conversion.size() && in(flags, conversion[i])) ++i;
  // The C library stops a width at INT_MAX.
  constexpr std::size_t widest = INT_MAX;
  std::size_t width = 0;
  for (; i < conversion.size() && conversion[i] >= '0' && conversion[i] <= '9'; ++i) {
    const auto digit = static_cast<std::size_t>(conversion[i] - '0');
    width = width > (widest - digit) / 10 ? widest : width * 10 + digit;  // no wrap on 32 bits
  }
  return width;
}

// The zone's names and offsets change over its history: the middle of
// winter and of summer of every year from 1900 to 2040, for %Z and %z.
std::vector<std::time_t> zone_history() {
  std::vector<std::time_t> times = widest_times();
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

class oracle {
 public:
  static oracle& get() {
    static oracle instance;
    return instance;
  }

  const strftime_reading& read(std::string_view conversion) {
    const auto found = readings_.find(std::string(conversion));
    if (found != readings_.end()) return found->second;
    if (readings_.size() >= cache_limit) readings_.clear();  // widths without end: bounded memory
    return readings_.emplace(std::string(conversion), measure(conversion)).first->second;
  }

  bool flag(char c) const { return in(flags_, c); }

  std::size_t width(std::string_view conversion) const { return width_of(conversion, flags_); }

  const std::string& any_refused() const { return any_refused_; }

  // What the conversion gives on an afternoon (a "PM" for %p).
  std::string sample(const std::string& conversion) const {
    return convert(conversion.c_str(), afternoon_);
  }

 private:
  oracle() : times_(local_times(widest_times())), zone_times_(local_times(zone_history())) {
    // A flag is a byte that, repeated, leaves a four-digit year as it is.
    std::tm year_2023{};
    local_time(static_cast<std::time_t>(days_from_civil(2023, 1, 15) * 86400 + 43200), year_2023);
    local_time(static_cast<std::time_t>(days_from_civil(2023, 11, 14) * 86400 + 15 * 3600),
               afternoon_);
    for (int c = 1; c < 256; ++c) {
      if ((c >= '1' && c <= '9') || c == 'E' || c == 'O' || c == '%') continue;
      const char probe[] = {'%', static_cast<char>(c), static_cast<char>(c), 'Y', '\0'};
      if (convert(probe, year_2023) == convert("%Y", year_2023)) flags_ += static_cast<char>(c);
    }
    // What a conversion completed by a code's text may give.
    for (int c = 1; c < 256; ++c) {
      const char conversion[] = {'%', static_cast<char>(c), '\0'};
      const strftime_reading r = measure(conversion);
      if (!r.defined) continue;
      for (const char refused : r.refused) {
        if (any_refused_.find(refused) == std::string::npos) any_refused_ += refused;
      }
    }
  }

  // The text of one conversion. strftime gives 0 both for an empty text and
  // for one that does not fit (a width can more than double the text, as
  // %z's does): the room grows until the text fits or the room would pass
  // the largest size a check takes; *fits is then false.
  static std::string convert(const char* format, const std::tm& tm, std::size_t room = 512,
                             bool* fits = nullptr) {
    for (;;) {
      std::string out(room, '\0');
      const std::size_t n = std::strftime(out.data(), out.size(), format, &tm);
      if (n > 0 || room > largest_room) {
        if (fits != nullptr) *fits = n > 0 || room <= largest_room;
        out.resize(n);
        return out;
      }
      room *= 4;
    }
  }

  strftime_reading measure(std::string_view conversion) const {
    strftime_reading r;
    const std::string format(conversion);
    std::size_t width = width_of(conversion, flags_);
    if (width > measured_width) {
      r.unbounded = true;
      width = 0;  // measured without it below, then widened
    }
    std::string probe = format;
    if (r.unbounded) {  // the same conversion without its digits
      std::string stripped = "%";
      std::size_t i = 1;
      while (i < format.size() && flag(format[i])) stripped += format[i++];
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
      probe = stripped + format.substr(i);
    }
    const char last = probe.empty() ? '\0' : probe.back();
    for (const std::tm& tm : last == 'Z' || last == 'z' ? zone_times_ : times_) {
      bool fits = true;
      const std::string out = convert(probe.c_str(), tm, 4 * width + 512, &fits);
      if (!fits) r.unbounded = true;  // empty, or wider than any size a check takes
      if (out.size() > r.longest) r.longest = out.size();
      for (const char c : out) {
        if (refused_character(static_cast<unsigned char>(c)) &&
            r.refused.find(c) == std::string::npos) {
          r.refused += c;
        }
      }
      // What strftime does not define it copies as it stands, padded to
      // the width.
      const bool copied = out.size() >= probe.size() &&
                          out.compare(out.size() - probe.size(), probe.size(), probe) == 0 &&
                          out.find_first_not_of(" 0", 0) == out.size() - probe.size();
      if (!copied) r.defined = true;
    }
    if (r.unbounded) r.longest = std::max(r.longest, width_of(conversion, flags_));
    return r;
  }

  std::vector<std::tm> times_;
  std::vector<std::tm> zone_times_;
  std::tm afternoon_{};
  std::string flags_;
  std::string any_refused_;
  std::map<std::string, strftime_reading, std::less<>> readings_;
};

struct meaning {
  char conversion;
  const char* shows;
  const char* range;  // the numbers it gives, as padded; nullptr for none
};

constexpr meaning meanings[] = {
    {'a', "abbreviated weekday name", nullptr},
    {'A', "full weekday name", nullptr},
    {'b', "abbreviated month name", nullptr},
    {'B', "full month name", nullptr},
    {'c', "date and time, as \"Fri Feb 13 23:31:30 2009\"", nullptr},
    {'C', "century (the year divided by 100)", nullptr},
    {'d', "day of the month", "01 to 31"},
    {'D', "date as %m/%d/%y", nullptr},
    {'e', "day of the month", " 1 to 31"},
    {'F', "date as %Y-%m-%d", nullptr},
    {'g', "ISO week-based year of the century", "00 to 99"},
    {'G', "ISO week-based year", nullptr},
    {'h', "abbreviated month name", nullptr},
    {'H', "hour", "00 to 23"},
    {'I', "hour", "01 to 12"},
    {'j', "day of the year", "001 to 366"},
    {'k', "hour", " 0 to 23"},
    {'l', "hour", " 1 to 12"},
    {'m', "month", "01 to 12"},
    {'M', "minute", "00 to 59"},
    {'n', "a newline", nullptr},
    {'p', "AM or PM", nullptr},
    {'P', "am or pm", nullptr},
    {'r', "time as %I:%M:%S %p", nullptr},
    {'R', "time as %H:%M", nullptr},
    {'s', "seconds since 1970", nullptr},
    {'S', "second", "00 to 60"},
    {'t', "a tab", nullptr},
    {'T', "time as %H:%M:%S", nullptr},
    {'u', "day of the week from Monday", "1 to 7"},
    {'U', "week of the year from Sunday", "00 to 53"},
    {'V', "ISO week of the year", "01 to 53"},
    {'w', "day of the week from Sunday", "0 to 6"},
    {'W', "week of the year from Monday", "00 to 53"},
    {'x', "date as %m/%d/%y", nullptr},
    {'X', "time as %H:%M:%S", nullptr},
    {'y', "year of the century", "00 to 99"},
    {'Y', "year", nullptr},
    {'z', "time zone offset, as +hhmm", nullptr},
    {'Z', "time zone name", nullptr},
    {'%', "one %", nullptr},
};

const meaning* find_meaning(char conversion) {
  for (const meaning& m : meanings) {
    if (m.conversion == conversion) return &m;
  }
  return nullptr;
}

// " 1 to 31" and "01 to 31" without their padding: "1 to 31".
std::string unpadded(std::string_view range) {
  std::string out;
  bool number_start = true;
  for (std::size_t i = 0; i < range.size(); ++i) {
    const char c = range[i];
    const bool more_digits = i + 1 < range.size() && range[i + 1] >= '0' && range[i + 1] <= '9';
    if (number_start && (c == ' ' || c == '0') && more_digits) continue;
    number_start = c == ' ';
    out += c;
  }
  return out;
}

std::string cased(std::string text, int (*to)(int)) {
  for (char& c : text) c = static_cast<char>(to(static_cast<unsigned char>(c)));
  return text;
}

// What "#" does to this conversion, as strftime shows it: upper case for
// the names of days and months, lower case for %Z and %p, nothing for most.
std::string hash_case(std::string_view conversion) {
  std::string plain = "%";
  std::size_t i = 1;
  for (; i < conversion.size() && oracle::get().flag(conversion[i]); ++i) {
    if (conversion[i] != '#') plain += conversion[i];
  }
  plain += conversion.substr(i);
  const std::string before = oracle::get().sample(plain);
  const std::string after = oracle::get().sample(std::string(conversion));
  if (after == before) return ", the # changes nothing here";
  if (after == cased(before, std::toupper)) return ", in upper case";
  if (after == cased(before, std::tolower)) return ", in lower case";
  return ", in the opposite case";
}

}  // namespace

strftime_reading read_conversion(std::string_view conversion) {
  return oracle::get().read(conversion);
}

bool is_strftime_flag(char c) { return oracle::get().flag(c); }

const std::string& refused_from_any_conversion() { return oracle::get().any_refused(); }

std::string_view strftime_meaning(char conversion) {
  const meaning* m = find_meaning(conversion);
  return m == nullptr ? std::string_view{} : std::string_view(m->shows);
}

std::string describe_conversion(std::string_view conversion) {
  if (!read_conversion(conversion).defined) {
    return "not a conversion: copied as it stands" +
           std::string(oracle::get().width(conversion) > conversion.size() ? ", padded to its width"
                                                                           : "");
  }
  std::size_t i = 1;
  std::string flags;
  while (i < conversion.size() && is_strftime_flag(conversion[i])) flags += conversion[i++];
  const std::size_t width = oracle::get().width(conversion);
  while (i < conversion.size() && conversion[i] >= '0' && conversion[i] <= '9') ++i;
  char modifier = 0;
  if (i + 1 < conversion.size() && (conversion[i] == 'E' || conversion[i] == 'O')) {
    modifier = conversion[i++];
  }
  const meaning* m = i < conversion.size() ? find_meaning(conversion[i]) : nullptr;
  if (m == nullptr) return "a conversion of the C library";
  std::string text = m->shows;
  // A flag that pads otherwise, or none, leaves the range without the
  // padding it names ("%_d" is " 1" to "31", not "01").
  const bool repadded = flags.find_first_of("-_") != std::string::npos;
  if (m->range != nullptr) {
    const bool blanks = m->range[0] == ' ';
    text += ", " + (repadded || blanks ? unpadded(m->range) : std::string(m->range));
    if (blanks && flags.find_first_of("-_0") == std::string::npos) text += ", blank-padded";
  }
  std::string seen;
  for (const char f : flags) {
    if (seen.find(f) != std::string::npos) continue;
    seen += f;
    if (f == '-') text += ", no padding";
    if (f == '_') text += ", padded with blanks";
    if (f == '0') text += ", padded with zeros";
    if (f == '^') text += ", in upper case";
    if (f == '#') text += hash_case(conversion);
    if (f == '+') text += ", with a sign before wide years";
  }
  if (width > 0) text += ", at least " + std::to_string(width) + " characters";
  if (modifier == 'E') text += ", in the locale's alternative era form";
  if (modifier == 'O') text += ", with the locale's alternative digits";
  return text;
}

}  // namespace quillmark_tool
