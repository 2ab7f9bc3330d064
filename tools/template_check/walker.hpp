// SPDX-License-Identifier: MIT
#pragma once

// The consumer of the expander's scanner that the template check's walk
// is: each piece becomes a piece of the report, a part of the work text the
// scan builds, and what the check says of it. The codes that read a suffix
// (#T #U #J and the sensor and optics codes) are in suffixed_codes.cpp, the
// rest in walker.cpp.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "camera_state.hpp"
#include "check_report.hpp"
#include "code_rules.hpp"
#include "end_pass.hpp"
#include "expand/scanner.hpp"
#include "messages.hpp"
#include "template_walk.hpp"

namespace quillmark_tool {

// What a code, as a template spells it, shows.
std::string meaning_of(std::string_view code);

class walker {
 public:
  walker(const char* format, const camera_serving& camera, message_list& messages)
      : format_(format), camera_(camera), messages_(messages) {}

  template_walk take() {
    warn_invalid_utf8();
    return std::move(walk_);
  }

  bool on_literal(const char* at);
  bool on_pair(const char* at, qm::pair_kind kind);
  bool on_hundredths(const char* at);
  bool on_hash_escape(const char* at);
  const char* on_modifier(const char* at, const qm::dispatch_row&);
  void on_end(const char* at);

 private:
  std::size_t offset(const char* at) const { return static_cast<std::size_t>(at - format_); }

  void add(check_piece::kind type, const char* at, std::size_t len, const std::string& meaning);
  void say(finding kind, const char* at, std::size_t len, std::string message);
  void byte(char c);
  void grow(std::size_t n);
  work_item& code_item(std::size_t longest, bool outside,
                       std::span<const std::string_view> forms = {});

  // The code's piece and its text in the work text, with what the check
  // says of any text it gives.
  void code_text(const char* at, std::size_t len, const code_rule& rule, std::size_t longest);

  // The piece of a code that this camera cannot serve now: it shows nothing.
  void shows_nothing(const char* at, std::size_t len, const std::string& why);

  // Whether the catalogue offers the code and whether the expander can
  // show it now, and what it does when it cannot; true when it can.
  bool require_served(const char* at, std::size_t len, const std::string& code,
                      const std::string& offered_as, const std::string& needs,
                      const std::string& otherwise);
  const char* plain_code(const char* at, const code_rule& rule);

  // #E needs the description list, and in it the description of a kind of
  // event.
  void check_description_list(const char* at);
  const char* ends_template(const char* at, std::size_t len);
  const char* sensor_code(const char* at, const code_rule& rule);
  const char* optics_code(const char* at, const code_rule& rule);

  // "#TC+1", "#U 2": the camera's scanf skips blanks and takes a sign, and
  // the expander then consumes as many characters as the number has digits.
  bool warn_signed_number(const char* at, const char* number, const char* resume, unsigned n);
  const char* temperature_code(const char* at, const code_rule& rule);
  const char* image_temperature_code(const char* at, const code_rule& rule);
  const char* fan_code(const char* at, const code_rule& rule);

  // "#TC01" reads sensor 1 but consumes one digit only: the rest is text.
  void warn_unread_digits(const char* at, const char* resume, unsigned number);

  // Each byte that belongs to no well-formed character, as JSON output and
  // the character positions count it: one message each.
  void warn_invalid_utf8();

  const char* format_;
  const camera_serving& camera_;
  message_list& messages_;
  template_walk walk_;
};

}  // namespace quillmark_tool
