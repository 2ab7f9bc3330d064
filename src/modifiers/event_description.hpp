// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

// The parts of the event description (#E) that its tests reach: the event
// word table, its loading from the event description list, and the check
// that a description template asks only for the arguments it is given.
namespace qm {

// One word of the event description list and the text loaded for it.
struct event_word {
  const char* word;
  char* description;  // owned; nullptr: absent
};

// Rows 0-5, the value half, hold the texts of the state words (group
// "EVENT_VALUES"); rows 6-11, the kind half, the description templates of
// the kinds of event ("EVENT_DESCRIPTIONS"). Process-wide and unguarded:
// every description is absent between two compositions.
inline constexpr std::size_t event_half = 6;
extern event_word event_words[2 * event_half];

// The description of the first of the count rows whose word is word, or
// nullptr when that description is absent or no row matches.
const char* lookup_event_word(const char* word, const event_word* rows, std::size_t count);

// Reads the entries of the open description list: each entry of group
// whose name is the word of one of the count rows gives that row a copy of
// its value (a later entry replaces an earlier one). Closes the list.
void load_event_words(const char* group, event_word* rows, std::size_t count);

// The type of one argument given to a description template.
enum class argument_type { text, number };

// True when every conversion of the template takes the next of the count
// arguments with its type: a text takes "s", a number "d", "i", "u", "o",
// "x" or "X", each after any flags, a decimal width and a decimal precision
// of at most max_field_width; "%%" is one "%". Everything else ("*", length
// modifiers, "%n", more conversions than arguments, ...) makes it false.
inline constexpr unsigned max_field_width = 999;
bool template_matches(const char* description, const argument_type* arguments, std::size_t count);

}  // namespace qm
