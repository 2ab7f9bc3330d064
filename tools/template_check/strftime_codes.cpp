// SPDX-License-Identifier: MIT
#include "strftime_codes.hpp"

#include <cstring>

namespace quillmark_tool {
namespace {

constexpr strftime_code codes[] = {
    {'a', "abbreviated weekday name", 3, false},
    {'A', "full weekday name", 9, false},
    {'b', "abbreviated month name", 3, false},
    {'B', "full month name", 9, false},
    {'c', "date and time, as \"Fri Feb 13 23:31:30 2009\"", 24, false},
    {'C', "century, two digits", 2, false},
    {'d', "day of the month, 01 to 31", 2, false},
    {'D', "date as %m/%d/%y", 8, false},
    {'e', "day of the month, blank-padded", 2, false},
    {'F', "date as %Y-%m-%d", 10, false},
    {'g', "ISO week-based year, two digits", 2, false},
    {'G', "ISO week-based year", 4, false},
    {'h', "abbreviated month name", 3, false},
    {'H', "hour, 00 to 23", 2, false},
    {'I', "hour, 01 to 12", 2, false},
    {'j', "day of the year, 001 to 366", 3, false},
    {'k', "hour, blank-padded, 0 to 23", 2, false},
    {'l', "hour, blank-padded, 1 to 12", 2, false},
    {'m', "month, 01 to 12", 2, false},
    {'M', "minute, 00 to 59", 2, false},
    {'n', "a newline", 1, false},
    {'p', "AM or PM", 2, false},
    {'P', "am or pm", 2, false},
    {'r', "time as %I:%M:%S %p", 11, false},
    {'R', "time as %H:%M", 5, false},
    {'s', "seconds since 1970", 11, true},
    {'S', "second, 00 to 60", 2, false},
    {'t', "a tab", 1, false},
    {'T', "time as %H:%M:%S", 8, false},
    {'u', "day of the week, 1 (Monday) to 7", 1, false},
    {'U', "week of the year from Sunday, 00 to 53", 2, false},
    {'V', "ISO week of the year, 01 to 53", 2, false},
    {'w', "day of the week, 0 (Sunday) to 6", 1, false},
    {'W', "week of the year from Monday, 00 to 53", 2, false},
    {'x', "date as %m/%d/%y", 8, false},
    {'X', "time as %H:%M:%S", 8, false},
    {'y', "year, two digits", 2, false},
    {'Y', "year", 4, false},
    {'z', "time zone offset, as +hhmm", 5, false},
    {'Z', "time zone name", 3, true},
    {'%', "one %", 1, false},
};

}  // namespace

const strftime_code* find_strftime_code(char conversion) {
  for (const strftime_code& code : codes) {
    if (code.conversion == conversion) return &code;
  }
  return nullptr;
}

bool takes_alternative_form(char modifier, char conversion) {
  if (conversion == '\0') return false;
  if (modifier == 'E') return std::strchr("cCxXyY", conversion) != nullptr;
  if (modifier == 'O') return std::strchr("bBdehHImMSuUVwWy", conversion) != nullptr;
  return false;
}

}  // namespace quillmark_tool
