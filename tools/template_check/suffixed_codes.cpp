// SPDX-License-Identifier: MIT
// The codes that read what follows their letter: the sensor readings and
// their selector, the optics, temperature sensors and fans with their
// numbers (read as the camera's scanf reads them), and the image
// temperature's scale.
#include <algorithm>
#include <cstring>
#include <string>

#include "modifiers/suffixes.hpp"
#include "utf8.hpp"
#include "walker.hpp"

namespace quillmark_tool {
namespace {

// The bytes of the character that starts at p: 1 where none starts.
std::size_t character_length(const char* p) {
  // utf8_sequence() gives 0 for a byte that starts no character. Raising that to 1 makes a message
  // that points at the byte cover at least that byte.
  return std::max<std::size_t>(1, utf8_sequence({p, std::strlen(p)}));
}

// The character that starts at p, as it stands, or its first byte as \xNN.
std::string character_at(const char* p) {
  // A one-byte character and a byte that starts none both go through shown(); only a sequence of
  // two or more bytes is copied whole.
  const std::size_t n = utf8_sequence({p, std::strlen(p)});
  return n > 1 ? std::string(p, n) : shown(static_cast<unsigned char>(*p));
}

// What the scan makes of the byte where a code that shows nothing stops.
std::string what_follows(const char* next) {
  const std::string c = character_at(next);
  // The byte is not consumed, so the scan meets it next: after a code that stops before "#T1", the
  // # opens "#T" and is no plain text. next[1] is tested first because the message takes two bytes
  // from next.
  if ((next[0] == '#' || next[0] == '%') && next[1] != '\0') {
    return "the " + c + " then starts " + std::string(next, 2);
  }
  return "the " + c + " is copied as text";
}

// What a temperature sensor without readings shows.
constexpr std::string_view no_temperature[] = {"0.0 "};

}  // namespace

// Callers come here when at[len] is the terminator, so the pointer returned stands on it and the
// scan finds nothing more. No work item is added: the piece is listed but the work text does not
// grow.
const char* walker::ends_template(const char* at, std::size_t len) {
  const std::string code(at, len);
  add(check_piece::kind::template_end, at, len, code + " at the end: ends the template");
  say(finding::bad_suffix, at, len,
      code + " needs a suffix; at the end of the template it shows nothing");
  return at + len;
}

const char* walker::sensor_code(const char* at, const code_rule& rule) {
  const char selector = at[2];
  // This test must come before the strchr() below, which also finds the terminator of "vlh" and
  // would take '\0' for a valid selector.
  if (selector == '\0') return ends_template(at, 2);
  const std::string code(at, 3);
  if (std::strchr("vlh", selector) == nullptr) {
    add(check_piece::kind::code, at, 2, "shows nothing (no such selector)");
    // The piece covers the two bytes consumed, while the message also covers the whole character
    // that follows, so that its range never cuts a multibyte character in two.
    say(finding::bad_suffix, at, 2 + character_length(at + 2),
        std::string(at, 2) + " takes no selector here (v, l or h): it shows nothing, and " +
            what_follows(at + 2));
    return at + 2;
  }
  // Returning at + 2 on failure leaves the selector to the scan, which adds it as the next piece;
  // returning at + 3 would lose a byte that the expander copies.
  if (!require_served(
          at, 3, code, code, "it needs both the sensor data and its limits from the device",
          "it shows nothing and the " + std::string(1, selector) + " is copied as text")) {
    // Without a reading the selector is scanned as text.
    add(check_piece::kind::code, at, 2,
        "shows nothing on this camera now (no sensor data and limits)");
    return at + 2;
  }
  code_text(at, 3, rule, longest_text(rule));
  return at + 3;
}

// Unlike sensor_code(), a wrong selector is consumed here, so the scan resumes at at + 3 in each
// case but the end of the template.
const char* walker::optics_code(const char* at, const code_rule& rule) {
  const char selector = at[2];
  if (selector == '\0') return ends_template(at, 2);
  const std::string code(at, 3);
  if (selector != 'v' && selector != 'n') {
    add(check_piece::kind::code, at, 3, "shows nothing (no such selector)");
    say(finding::bad_suffix, at, 3,
        code + ": " + shown(static_cast<unsigned char>(selector)) +
            " is no selector (v or n); all three characters are consumed and nothing is shown");
    return at + 3;
  }
  const bool lens = selector == 'n';
  if (!require_served(at, 3, code, code,
                      lens ? "it needs a lens name in the status cache"
                           : "it needs the optics record from the device",
                      "it shows nothing")) {
    shows_nothing(at, 3, lens ? "no lens name" : "no optics record");
    return at + 3;
  }
  if (lens) {
    // Both selectors share one rule, so the lens name gets a changed copy of it. With outside set,
    // the walk becomes unbounded and the length 0 is only a lower bound.
    code_rule lens_name = rule;
    lens_name.outside = true;
    code_text(at, 3, lens_name, 0);
  } else {
    code_text(at, 3, rule, longest_text(rule));
  }
  return at + 3;
}

// "#TC+1", "#U 2": the camera's scanf skips blanks and takes a sign, and
// the expander then consumes as many characters as the number has digits.
bool walker::warn_signed_number(const char* at, const char* number, const char* resume,
                                unsigned n) {
  // False means that the number starts with a digit or is missing; callers then try
  // warn_unread_digits(), so one code gets at most one of the two messages. The terminator is
  // tested apart because strchr() would find it in the list.
  if (*number == '\0' || std::strchr(" \t\n\v\f\r+-", *number) == nullptr) return false;
  const char* digits_end = number;
  // The run of blanks, signs and digits is what a reader takes for the number. In "#TC+1" it is
  // "+1"; the number 1 has one digit, so only "+" is consumed and "1" is left as text.
  while (*digits_end != '\0' && std::strchr(" \t\n\v\f\r+-0123456789", *digits_end) != nullptr) {
    ++digits_end;
  }
  const std::string consumed(number, static_cast<std::size_t>(resume - number));
  std::string message = std::string(at, static_cast<std::size_t>(number - at)) +
                        ": the number starts with '" + shown(static_cast<unsigned char>(*number)) +
                        "'; the expander reads " + std::to_string(n) + " and consumes " +
                        std::to_string(resume - number) + " character(s), \"" + consumed + "\"";
  // The number has more digits than the run has characters, so the count consumed reaches past the
  // run into the text behind it.
  if (resume > digits_end) {
    message += ", which swallows the text \"" +
               std::string(digits_end, static_cast<std::size_t>(resume - digits_end)) + "\"";
  } else if (resume < digits_end) {
    message += "; \"" + std::string(resume, static_cast<std::size_t>(digits_end - resume)) +
               "\" is then copied as text";
  }
  // The range ends at the further of the two places, so it covers both what was consumed and what
  // is left over as text.
  messages_.add(finding::number_read_otherwise, offset(at),
                offset(resume > digits_end ? resume : digits_end), message);
  return true;
}

const char* walker::temperature_code(const char* at, const code_rule& rule) {
  // The library's own reader is given the letter, not the "#". Its resume decides how far the walk
  // moves on, also when the suffix is not valid.
  const qm::numbered_suffix s = qm::read_temperature_suffix(at + 1);
  if (at[2] == '\0') return ends_template(at, 2);
  if (s.resume == at + 2) {  // only "#T" consumed: the scale follows as text
    add(check_piece::kind::code, at, 2, "shows nothing (no sensor number)");
    say(finding::bad_suffix, at, 3,
        std::string(at, 3) + " without a sensor number shows nothing; the " +
            shown(static_cast<unsigned char>(at[2])) + " is copied as text");
    return s.resume;
  }
  const std::size_t len = static_cast<std::size_t>(s.resume - at);
  const std::string consumed(at, len);
  // An invalid suffix can still be consumed, so the piece takes the full length up to resume,
  // though it adds nothing to the work text.
  if (!s.valid) {
    add(check_piece::kind::code, at, len, "shows nothing (no valid scale and sensor number)");
    say(finding::bad_suffix, at, len,
        consumed +
            " needs C or F and a sensor number from 1, as #TC1; it shows nothing and "
            "consumes these " +
            std::to_string(len) + " characters");
    return s.resume;
  }
  add(check_piece::kind::code, at, len,
      meaning_of(std::string(at, 3)) + ", sensor " + std::to_string(s.number));
  // Serving is asked by sensor number without the scale: #TC1 and #TF1 both ask for "#T1".
  if (camera_.serves("#T" + std::to_string(s.number))) {
    code_item(rule.width, false);
  } else {
    // A sensor without a reading still puts four bytes, "0.0 ", into the work text. The item keeps
    // a span over the array, which is why the array is a constant at namespace scope and not a
    // local.
    code_item(no_temperature[0].size(), false, no_temperature);
    say(finding::not_served, at, len,
        "this camera has no reading of temperature sensor " + std::to_string(s.number) +
            " right now: " + std::string(at, 3) + std::to_string(s.number) + " shows \"0.0 \"");
  }
  // Both warnings concern how the number is spelled, so they are given whether or not the sensor
  // has a reading.
  if (!warn_signed_number(at, at + 3, s.resume, s.number))
    warn_unread_digits(at, s.resume, s.number);
  return s.resume;
}

const char* walker::image_temperature_code(const char* at, const code_rule& rule) {
  const char scale = at[2];
  if (scale == '\0') return ends_template(at, 2);
  if (scale != 'C' && scale != 'F') {
    add(check_piece::kind::code, at, 2, "shows nothing (no such scale)");
    say(finding::bad_suffix, at, 2 + character_length(at + 2),
        std::string(at, 2) + character_at(at + 2) +
            ": the scale is C or F; #J shows nothing, and " + what_follows(at + 2));
    return at + 2;
  }
  code_text(at, 3, rule, rule.width);
  // No serving test is made for this code, so the condition is told with each valid #J instead.
  say(finding::shows_nothing_at_times, at, 3,
      "when the image sensor has no reading (or it does not fit), #J shows nothing and the " +
          std::string(1, scale) + " is copied as text");
  return at + 3;
}

const char* walker::fan_code(const char* at, const code_rule& rule) {
  const qm::numbered_suffix s = qm::read_fan_suffix(at + 1);
  if (at[2] == '\0') return ends_template(at, 2);
  const std::size_t len = static_cast<std::size_t>(s.resume - at);
  const std::string consumed(at, len);
  if (!s.valid) {
    add(check_piece::kind::code, at, len, "shows nothing (no fan number)");
    say(finding::bad_suffix, at, len,
        consumed + " needs a fan number from 1, as #U1; it shows nothing and consumes these " +
            std::to_string(len) + " characters");
    return s.resume;
  }
  // The name is rebuilt from the number read, so "#U01" asks for "#U1". The catalogue knows the
  // fans only as "#U", hence the separate name passed as offered.
  const std::string fan = "#U" + std::to_string(s.number);
  if (require_served(at, len, fan, "#U", "the fan has no status", "it shows nothing")) {
    code_text(at, len, rule, 15);
    // code_text() adds exactly one piece, so back() is this code's piece; its meaning is replaced
    // by one that names the fan.
    walk_.pieces.back().meaning = meaning_of("#U") + ", fan " + std::to_string(s.number);
  } else {
    shows_nothing(at, len, "no status of fan " + std::to_string(s.number));
  }
  if (!warn_signed_number(at, at + 2, s.resume, s.number))
    warn_unread_digits(at, s.resume, s.number);
  return s.resume;
}

// "#TC01" reads sensor 1 but consumes one digit only: the rest is text.
void walker::warn_unread_digits(const char* at, const char* resume, unsigned number) {
  // For "#TC01" resume stands on the final "1", end goes one past it, and the message covers all
  // five bytes. When no digit follows resume, nothing was left unread and nothing is said.
  const char* end = resume;
  while (*end >= '0' && *end <= '9') ++end;
  if (end == resume) return;
  const std::size_t len = static_cast<std::size_t>(end - at);
  say(finding::number_read_otherwise, at, len,
      std::string(at, len) + " reads number " + std::to_string(number) + " and consumes only " +
          std::to_string(std::to_string(number).size()) + " digit(s); \"" +
          std::string(resume, end) + "\" is then copied as text");
}

}  // namespace quillmark_tool
