// SPDX-License-Identifier: MIT
#include "code_rules.hpp"

#include <algorithm>

#include "length_bounds.hpp"
#include "modifiers/modifiers.hpp"

namespace quillmark_tool {
namespace {

// Holds what the check knows of each code letter, as one constant table searched by find_rule(). A
// rule gives the length of its text either as a number or as a function that measures it, and
// longest_text() hides which. The arrays of forms stand for the texts a code can give; rules and
// callers hold spans of them, so they must stay static.
constexpr std::string_view nothing[] = {""};
// Both ends are needed: after a "%", zeros are read as flags and nines as a width.
constexpr std::string_view hundredths[] = {"00", "99"};
constexpr std::string_view five_digits[] = {"00000", "99999"};
constexpr std::string_view ten_digits[] = {"0000000000", "9999999999"};
// #v: nothing for video source 0, one digit, "?" from 10 on; #V: two digits.
constexpr std::string_view video_source[] = {"", "9", "?"};
// "09" stands beside "99" because its zero becomes a flag and leaves a width of 9, not 99.
constexpr std::string_view video_source_wide[] = {"", "09", "99", "??"};
// #p: nothing without a preset, else a number from 0 to 2147483647.
constexpr std::string_view preset_number[] = {"", "0", "2147483647"};

constexpr refused_claim file_name{
    ":/", "in the names of images that the action programs pass (/path/SECONDS:MICROSECONDS.jpg)"};
constexpr refused_claim trigger{"/\\", "in many triggers (as M1/1)"};

// Rows are filled by position, so they follow the field order of code_rule; fields left out keep
// their defaults. Widths count separators too: #M has six pairs of digits and five colons, 17 in
// all.
constexpr code_rule rules[] = {
    {'f', suffix::none, 0, true, file_name},
    {'e', suffix::none, 0, true},
    {'t', suffix::none, 0, true, trigger},
    {'w', suffix::none, 0, true},
    {'u', suffix::none, 0, true},
    {'N', suffix::none, 0, true},
    {'s', suffix::none, 5, false, {}, five_digits},
    {'S', suffix::none, 10, false, {}, ten_digits},
    {'v',
     suffix::none,
     1,
     false,
     {"?", "for a video source from 10 on", finding::refused_for_some_values},
     video_source},
    {'V',
     suffix::none,
     2,
     false,
     {"?", "for a video source from 100 on", finding::refused_for_some_values},
     video_source_wide},
    {'c', suffix::none, 3, false},
    {'F', suffix::none, 5, false},
    {'r', suffix::none, 5, false},
    {'R', suffix::none, 3, false},
    {'b', suffix::none, 6, false},
    {'B', suffix::none, 5, false},
    {'E', suffix::none, 0, true},
    {'n', suffix::none, 0, true},
    {'i',
     suffix::none,
     0,
     false,
     {":", "for an IPv6 address", finding::refused_for_some_values},
     {},
     widest_address_text},
    {'M', suffix::none, 17, false, {":"}},
    {'m', suffix::none, 8, false, {":"}},
    {'x', suffix::none, 15, false},
    {'y', suffix::none, 15, false},
    {'Z', suffix::none, 15, false},
    {'z', suffix::none, 10, false},
    {'p', suffix::none, 10, false, {}, preset_number},
    {'P', suffix::none, 0, true},
    {'L', suffix::none, 0, true},
    {'T', suffix::temperature, 15, false},
    {'J', suffix::image_scale, 4, false},
    {'U', suffix::fan_number, 0, true},
    {'D', suffix::none, 0, true},
    {'a', suffix::sensor_selector, qm::reading_room - 1, false},
    {'g', suffix::sensor_selector, qm::reading_room - 1, false},
    {'G', suffix::sensor_selector, qm::reading_room - 1, false},
    {'h', suffix::sensor_selector, qm::reading_room - 1, false, {"/"}},
    {'l', suffix::optics_selector, 0, false, {}, {}, widest_optics_text},
};

}  // namespace

// Case matters, as 's' and 'S' have separate rules. The result is null for a letter without a
// rule, such as 'o'.
const code_rule* find_rule(char letter) {
  for (const code_rule& rule : rules) {
    if (rule.letter == letter) return &rule;
  }
  return nullptr;
}

// For a code whose text comes from outside this is no upper limit: #e gives 0, so callers must
// look at the outside flag as well.
std::size_t longest_text(const code_rule& rule) {
  return rule.widest != nullptr ? rule.widest() : rule.width;
}

std::span<const std::string_view> hundredths_forms() { return hundredths; }

// One empty form is not the same as no forms: an empty span would mean that the code may give any
// text.
std::span<const std::string_view> nothing_shown() { return nothing; }

}  // namespace quillmark_tool
