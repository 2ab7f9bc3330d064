// SPDX-License-Identifier: MIT
#pragma once

// The check's messages: what each kind of finding weighs, how template
// bytes stand in a message, and the list that gathers the messages as the
// check finds them and hands them out merged, in template order.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "check_report.hpp"
#include "severity.hpp"

namespace quillmark_tool {

// What a message is about. Each kind has one severity (severity_of).
enum class finding {
  // errors: the piece cannot work
  no_such_code,        // a "#" pair without a handler
  no_such_conversion,  // a "%" conversion that strftime does not define
  bad_suffix,          // a selector, scale or number that the code cannot read, or none
  // warnings: a real risk in this template
  refused_character,      // a literal, a conversion or a code gives one
  not_served,             // this camera cannot serve the code now
  may_not_fit,            // the longest name is longer than the buffer holds
  end_pass_join,          // the end pass reads pieces, or a code's text, into one conversion
  number_read_otherwise,  // a number after #T or #U that is not read as it stands
  invalid_utf8,
  // notes: true of every value from outside, or worth knowing
  text_from_outside,        // any character, no fixed length
  no_fixed_length,          // the name has no fixed length and may not fit
  refused_for_some_values,  // a code gives a refused character for some values only
  withheld_but_served,      // the catalogue withholds a code that the expander serves
  not_offered_but_served,   // the catalogue's own test leaves out a code that is served
  shows_nothing_at_times,   // a code that shows nothing when its reading is missing
};

check_severity severity_of(finding kind);

// A byte as a message shows it: printable ASCII as it is, else \xNN.
std::string shown(unsigned char c);

// "':'", "':' and '/'", "a control character", ...
std::string listed(std::string_view chars);

// A message as the check finds it.
struct found_message {
  finding kind;
  byte_range at;  // {0, 0}: about the whole template
  std::string message;
  // About values from outside the template: with a context, a message that
  // its values show (shown_by holds a character that the code's text there
  // holds; for the whole template, the name does not fit) weighs at least
  // a warning, and the others hold for other values.
  bool about_values = false;
  std::string shown_by{};
  bool shown = false;  // the context's values show it
};

class message_list {
 public:
  explicit message_list(std::string_view format) : format_(format) {}

  // A message about the bytes from start to end of the template.
  void add(finding kind, std::size_t start, std::size_t end, std::string message);
  void add_about_values(finding kind, std::size_t start, std::size_t end, std::string message,
                        std::string shown_by);
  // A message about the whole template.
  void add_whole(finding kind, std::string message, bool about_values);

  // The message at start that ends with suffix ends with replacement
  // instead, and is about kind.
  void amend(std::size_t start, std::string_view suffix, const std::string& replacement,
             finding kind);

  // With a context: shown tells whether its values show a message.
  void judge_values(const std::function<bool(const found_message&)>& shown);

  // The messages, a message found at several places once with all of them,
  // in the order of their first place; those about the whole template last.
  std::vector<check_warning> take();

 private:
  std::string cut_character(std::size_t start, std::size_t end) const;

  std::string_view format_;
  std::vector<found_message> found_;
};

}  // namespace quillmark_tool
