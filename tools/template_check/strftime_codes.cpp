// SPDX-License-Identifier: MIT
// What "%" conversions show, in words: strftime's own table of meanings, and
// each conversion described with its flags and width as the C library
// applies them (tools/template_check/strftime_oracle.cpp measures them).
#include "strftime_codes.hpp"

#include <cctype>
#include <string>

#include "strftime_oracle.hpp"

namespace quillmark_tool {
namespace {

struct meaning {
  // The letter alone: flags, width and an E or O modifier are read apart from the table.
  char conversion;
  const char* shows;
  const char* range;  // the numbers it gives, as padded; nullptr for none
};

// Only wording comes from here. Whether a conversion exists is asked of read_conversion, so a
// missing row costs the description, not the verdict.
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
  // True at the start of the range and after each blank, where padding can stand.
  bool number_start = true;
  for (std::size_t i = 0; i < range.size(); ++i) {
    const char c = range[i];
    // A digit must follow for a character to count as padding, so the last zero of a number stays:
    // "00 to 23" becomes "0 to 23", and "001 to 366" becomes "1 to 366".
    const bool more_digits = i + 1 < range.size() && range[i + 1] >= '0' && range[i + 1] <= '9';
    if (number_start && (c == ' ' || c == '0') && more_digits) continue;
    number_start = c == ' ';
    out += c;
  }
  return out;
}

std::string cased(std::string text, int (*to)(int)) {
  // Through unsigned char, since toupper and tolower are undefined for negative values other than
  // EOF.
  for (char& c : text) c = static_cast<char>(to(static_cast<unsigned char>(c)));
  return text;
}

// What "#" does to this conversion, as strftime shows it: upper case for
// the names of days and months, lower case for %Z and %p, nothing for most.
std::string hash_case(std::string_view conversion) {
  // Rebuilds the conversion without any "#" but with its other flags, width and modifier, so the
  // two texts can differ only by what "#" does.
  std::string plain = "%";
  std::size_t i = 1;
  for (; i < conversion.size() && is_strftime_flag(conversion[i]); ++i) {
    if (conversion[i] != '#') plain += conversion[i];
  }
  plain += conversion.substr(i);
  // An afternoon time makes %p give PM: "%#p" then gives pm, which is reported as lower case.
  const std::string before = afternoon_text(plain);
  const std::string after = afternoon_text(conversion);
  // Tested first, because a text without letters, such as a number, equals both its upper and its
  // lower case.
  if (after == before) return ", the # changes nothing here";
  if (after == cased(before, std::toupper)) return ", in upper case";
  if (after == cased(before, std::tolower)) return ", in lower case";
  return ", in the opposite case";
}

}  // namespace

std::string_view strftime_meaning(char conversion) {
  // The view points into the static table, so it stays valid after the call.
  const meaning* m = find_meaning(conversion);
  return m == nullptr ? std::string_view{} : std::string_view(m->shows);
}

std::string describe_conversion(std::string_view conversion) {
  // The conversion is expected to start with "%", as the reading below begins at index 1. For an
  // undefined one, padding is mentioned only when the width exceeds the copied text: "%5" and one
  // more byte is 3 long, so 2 bytes are filled.
  if (!read_conversion(conversion).defined) {
    return "not a conversion: copied as it stands" +
           std::string(conversion_width(conversion) > conversion.size() ? ", padded to its width"
                                                                        : "");
  }
  // From here i moves over flags, width digits and modifier in the order strftime reads them, and
  // ends on the conversion letter.
  std::size_t i = 1;
  std::string flags;
  while (i < conversion.size() && is_strftime_flag(conversion[i])) flags += conversion[i++];
  // The value is taken here; the loop after it only steps over the digits.
  const std::size_t width = conversion_width(conversion);
  while (i < conversion.size() && conversion[i] >= '0' && conversion[i] <= '9') ++i;
  char modifier = 0;
  // E or O is a modifier only when another byte follows it.
  if (i + 1 < conversion.size() && (conversion[i] == 'E' || conversion[i] == 'O')) {
    modifier = conversion[i++];
  }
  const meaning* m = i < conversion.size() ? find_meaning(conversion[i]) : nullptr;
  // The C library defines it, but the table has no words for it.
  if (m == nullptr) return "a conversion of the C library";
  std::string text = m->shows;
  // A flag that pads otherwise, or none, leaves the range without the
  // padding it names ("%_d" is " 1" to "31", not "01").
  const bool repadded = flags.find_first_of("-_") != std::string::npos;
  if (m->range != nullptr) {
    // A range that starts with a blank belongs to a blank-padded conversion such as %e.
    const bool blanks = m->range[0] == ' ';
    // "%d" gives "01 to 31" and "%-d" gives "1 to 31". "%e" always loses the blank from its range,
    // and the words after it name the padding instead.
    text += ", " + (repadded || blanks ? unpadded(m->range) : std::string(m->range));
    // Left out when a flag sets the padding, since the loop below describes that flag.
    if (blanks && flags.find_first_of("-_0") == std::string::npos) text += ", blank-padded";
  }
  std::string seen;
  for (const char f : flags) {
    // A repeated flag is described once, at its first place.
    if (seen.find(f) != std::string::npos) continue;
    seen += f;
    if (f == '-') text += ", no padding";
    if (f == '_') text += ", padded with blanks";
    if (f == '0') text += ", padded with zeros";
    if (f == '^') text += ", in upper case";
    // Takes the whole conversion, because the effect is measured on its text.
    if (f == '#') text += hash_case(conversion);
    if (f == '+') text += ", with a sign before wide years";
  }
  // A width of 0 means that none was given, or one that pads nothing.
  if (width > 0) text += ", at least " + std::to_string(width) + " characters";
  if (modifier == 'E') text += ", in the locale's alternative era form";
  if (modifier == 'O') text += ", with the locale's alternative digits";
  return text;
}

}  // namespace quillmark_tool
