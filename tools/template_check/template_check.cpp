// SPDX-License-Identifier: MIT
// The template check: a second consumer of the expander's own scanner and
// dispatch table, so that it always sees the pieces the expander sees.
#include "template_check.hpp"

#include <quillmark.h>

#include <cstring>
#include <string_view>

#include "code_reference.hpp"
#include "expand/scanner.hpp"
#include "modifiers/suffixes.hpp"
#include "strftime_codes.hpp"

namespace quillmark_tool {
namespace {

// How a code reads the characters after its letter.
enum class suffix {
  none,
  sensor_selector,  // #a #g #G #h: v, l or h, shown only when the reading is there
  optics_selector,  // #l: v or n, always consumed
  temperature,      // #T: scale letter and sensor number
  image_scale,      // #J: scale letter, consumed only when a reading is shown
  fan_number,       // #U: fan number
};

// What the check knows of each code that has a handler: how it reads its
// suffix, how wide its text can be, and characters it gives that many file
// systems refuse.
struct code_rule {
  char letter;
  suffix reads;
  std::size_t width;  // longest text
  bool unbounded;     // width is only a lower bound
  const char* refused = "";
  const char* refused_when = "";
};

constexpr code_rule rules[] = {
    {'f', suffix::none, 0, true},
    {'e', suffix::none, 0, true},
    {'t', suffix::none, 0, true},
    {'w', suffix::none, 0, true},
    {'u', suffix::none, 0, true},
    {'N', suffix::none, 0, true},
    {'s', suffix::none, 5, false},
    {'S', suffix::none, 10, false},
    {'v', suffix::none, 1, false},
    {'V', suffix::none, 2, false},
    {'c', suffix::none, 3, false},
    {'F', suffix::none, 5, false},
    {'r', suffix::none, 5, false},
    {'R', suffix::none, 3, false},
    {'b', suffix::none, 6, false},
    {'B', suffix::none, 5, false},
    {'E', suffix::none, 0, true},
    {'n', suffix::none, 255, false},
    {'i', suffix::none, 45, false, ":", "for an IPv6 address"},
    {'M', suffix::none, 17, false, ":", "always"},
    {'m', suffix::none, 8, false, ":", "always"},
    {'x', suffix::none, 15, false},
    {'y', suffix::none, 15, false},
    {'Z', suffix::none, 15, false},
    {'z', suffix::none, 10, false},
    {'p', suffix::none, 10, false},
    {'P', suffix::none, 31, false},
    {'L', suffix::none, 64, false},
    {'T', suffix::temperature, 15, false},
    {'J', suffix::image_scale, 4, false},
    {'U', suffix::fan_number, 15, false},
    {'D', suffix::none, 0, true},
    {'a', suffix::sensor_selector, 9, false},
    {'g', suffix::sensor_selector, 9, false},
    {'G', suffix::sensor_selector, 9, false},
    {'h', suffix::sensor_selector, 9, false, "/", "always (1/...)"},
    {'l', suffix::optics_selector, 63, false},
};

const code_rule* find_rule(char letter) {
  for (const code_rule& rule : rules) {
    if (rule.letter == letter) return &rule;
  }
  return nullptr;
}

std::string meaning_of(std::string_view code) { return std::string(shows_of(code)); }

bool catalogue_withholds(std::string_view code) {
  for (const quillmark_modifier& row : quillmark_modifiers) {
    if (row.listed == 0 && code == row.text) return true;
  }
  return false;
}

// The withheld catalogue code that the template spells at this point, as
// "#op", or an empty view.
std::string_view withheld_code_at(const char* at) {
  for (const quillmark_modifier& row : quillmark_modifiers) {
    const std::size_t len = std::strlen(row.text);
    if (row.listed == 0 && std::strncmp(at, row.text, len) == 0) return {row.text, len};
  }
  return {};
}

// Characters that many file systems refuse in a name.
bool refused_character(unsigned char c) {
  return c < 0x20 || c == 0x7f || std::strchr("\\:*?\"<>|", c) != nullptr;
}

std::string shown(unsigned char c) {
  if (c >= 0x20 && c < 0x7f) return std::string(1, static_cast<char>(c));
  static const char hex[] = "0123456789abcdef";
  return std::string("\\x") + hex[c >> 4] + hex[c & 15];
}

class checker {
 public:
  checker(const char* format, const std::set<std::string>& offered)
      : format_(format), offered_(offered) {}

  check_report take() { return std::move(report_); }

  bool on_literal(const char* at) {
    const auto c = static_cast<unsigned char>(*at);
    if (at < conversion_end_) return true;  // part of the strftime code before it
    add_literal(at);
    if (refused_character(c)) {
      warn(at, shown(c), "the character " + shown(c) + " is refused by many file systems");
    }
    grow(1, 1);
    return true;
  }

  bool on_pair(const char* at, qm::pair_kind kind) {
    const std::string text(at, 2);
    switch (kind) {
      case qm::pair_kind::strftime_code:
        on_strftime(at);
        break;
      case qm::pair_kind::passed_through:
        add(check_piece::kind::copied_pair, at, text, "kept as it stands (pass-through set)");
        grow(2, 2);
        break;
      case qm::pair_kind::unhandled:
        add(check_piece::kind::copied_pair, at, text, "no such code: copied as it stands");
        if (const std::string_view withheld = withheld_code_at(at); !withheld.empty()) {
          warn(
              at, std::string(withheld),
              std::string(withheld) + " is withheld and has no handler: it is copied as it stands");
        } else {
          warn(at, text, text + " has no handler and is copied as it stands (a typo?)");
        }
        grow(2, 2);
        break;
    }
    return true;
  }

  bool on_hundredths(const char* at) {
    add(check_piece::kind::hundredths, at, "%f", meaning_of("%f"));
    grow(2, 2);
    return true;
  }

  bool on_hash_escape(const char* at) {
    add(check_piece::kind::escape, at, "##", "one #");
    grow(1, 1);
    return true;
  }

  const char* on_modifier(const char* at, const qm::dispatch_row&) {
    const char* letter = at + 1;
    const code_rule* rule = find_rule(*letter);
    if (rule == nullptr) {  // a handler the check does not know: see unchecked_letters()
      add(check_piece::kind::code, at, std::string(at, 2), "");
      unbounded();
      return letter + 1;
    }
    const char* resume = letter + 1;
    switch (rule->reads) {
      case suffix::none:
        resume = plain_code(at, *rule);
        break;
      case suffix::sensor_selector:
        resume = sensor_code(at, *rule);
        break;
      case suffix::optics_selector:
        resume = optics_code(at, *rule);
        break;
      case suffix::temperature:
        resume = temperature_code(at, *rule);
        break;
      case suffix::image_scale:
        resume = image_temperature_code(at, *rule);
        break;
      case suffix::fan_number:
        resume = fan_code(at, *rule);
        break;
    }
    return resume;
  }

  void on_end(const char* at) {
    if (*at == '%' || *at == '#') {
      add(check_piece::kind::template_end, at, std::string(1, *at),
          "a lone " + std::string(1, *at) + " at the end: dropped");
      warn(at, std::string(1, *at),
           "a lone " + std::string(1, *at) + " at the end of the template is dropped");
    }
  }

 private:
  std::size_t position(const char* at) const { return static_cast<std::size_t>(at - format_) + 1; }

  void add(check_piece::kind type, const char* at, std::string text, std::string meaning) {
    report_.pieces.push_back({type, position(at), std::move(text), std::move(meaning)});
  }

  void add_literal(const char* at) {
    auto& pieces = report_.pieces;
    if (!pieces.empty() && pieces.back().type == check_piece::kind::literal &&
        pieces.back().position + pieces.back().text.size() == position(at)) {
      pieces.back().text += *at;
      return;
    }
    add(check_piece::kind::literal, at, std::string(1, *at), "literal text");
  }

  void warn(const char* at, std::string text, std::string message) {
    report_.warnings.push_back({position(at), std::move(text), std::move(message)});
  }

  void grow(std::size_t scan, std::size_t converted) {
    report_.longest_scan += scan;
    report_.longest_converted += converted;
  }

  void unbounded() { report_.unbounded = true; }

  void code_text(const char* at, std::size_t len, const code_rule& rule) {
    const std::string code(at, len);
    std::string meaning = meaning_of(code);
    if (meaning.empty()) meaning = meaning_of(std::string(at, 2));
    add(check_piece::kind::code, at, code, meaning);
    grow(rule.width, rule.width);
    if (rule.unbounded) unbounded();
    if (*rule.refused != '\0') {
      warn(at, code,
           code + " gives '" + rule.refused + "' " + rule.refused_when +
               ", which many file systems refuse");
    }
    if (catalogue_withholds(code)) {
      warn(at, code, code + " is withheld from user interfaces; the expander serves it");
    }
  }

  // A code the catalogue offers only when the camera can serve it now.
  void require_offered(const char* at, const std::string& code, const std::string& otherwise) {
    bool guarded = false;
    for (const quillmark_modifier& row : quillmark_modifiers) {
      if (row.listed != 0 && code == row.text) guarded = true;
    }
    if (guarded && offered_.count(code) == 0) {
      warn(at, code, "this camera cannot serve " + code + " right now: " + otherwise);
    }
  }

  const char* plain_code(const char* at, const code_rule& rule) {
    code_text(at, 2, rule);
    return at + 2;
  }

  const char* ends_template(const char* at, std::size_t len) {
    const std::string code(at, len);
    add(check_piece::kind::template_end, at, code, code + " at the end: ends the template");
    warn(at, code, code + " needs a suffix; at the end of the template it shows nothing");
    return at + len;
  }

  const char* sensor_code(const char* at, const code_rule& rule) {
    const char selector = at[2];
    if (selector == '\0') return ends_template(at, 2);
    const std::string code(at, 3);
    if (std::strchr("vlh", selector) == nullptr) {
      add(check_piece::kind::code, at, std::string(at, 2), "shows nothing (no such selector)");
      warn(at, code,
           code + ": " + shown(static_cast<unsigned char>(selector)) +
               " is no selector (v, l or h); " + std::string(at, 2) + " shows nothing and the " +
               shown(static_cast<unsigned char>(selector)) + " is copied as text");
      return at + 2;
    }
    code_text(at, 3, rule);
    require_offered(at, code,
                    "it shows nothing and the " + std::string(1, selector) + " is copied as text");
    return at + 3;
  }

  const char* optics_code(const char* at, const code_rule& rule) {
    const char selector = at[2];
    if (selector == '\0') return ends_template(at, 2);
    const std::string code(at, 3);
    if (selector != 'v' && selector != 'n') {
      add(check_piece::kind::code, at, code, "shows nothing (no such selector)");
      warn(at, code,
           code + ": " + shown(static_cast<unsigned char>(selector)) +
               " is no selector (v or n); all three characters are consumed and nothing is shown");
      return at + 3;
    }
    code_text(at, 3, rule);
    require_offered(at, code, "it shows nothing");
    return at + 3;
  }

  const char* temperature_code(const char* at, const code_rule& rule) {
    const qm::numbered_suffix s = qm::read_temperature_suffix(at + 1);
    if (at[2] == '\0') return ends_template(at, 2);
    if (s.resume == at + 2) {  // only "#T" consumed: the scale follows as text
      add(check_piece::kind::code, at, "#T", "shows nothing (no sensor number)");
      warn(at, std::string(at, 3),
           std::string(at, 3) + " without a sensor number shows nothing; the " +
               shown(static_cast<unsigned char>(at[2])) + " is copied as text");
      return s.resume;
    }
    const std::string consumed(at, static_cast<std::size_t>(s.resume - at));
    if (!s.valid) {
      add(check_piece::kind::code, at, consumed,
          "shows nothing (no valid scale and sensor number)");
      warn(at, consumed,
           consumed +
               " needs C or F and a sensor number from 1, as #TC1; it shows nothing and "
               "consumes these four characters");
      return s.resume;
    }
    add(check_piece::kind::code, at, consumed,
        meaning_of(std::string(at, 3)) + ", sensor " + std::to_string(s.number));
    grow(rule.width, rule.width);
    warn_unread_digits(at, s.resume, s.number);
    return s.resume;
  }

  const char* image_temperature_code(const char* at, const code_rule& rule) {
    const char scale = at[2];
    if (scale == '\0') return ends_template(at, 2);
    if (scale != 'C' && scale != 'F') {
      add(check_piece::kind::code, at, "#J", "shows nothing (no such scale)");
      warn(at, std::string(at, 3),
           std::string(at, 3) + ": the scale is C or F; #J shows nothing and the " +
               shown(static_cast<unsigned char>(scale)) + " is copied as text");
      return at + 2;
    }
    code_text(at, 3, rule);
    warn(at, std::string(at, 3),
         "when the image sensor has no reading (or it does not fit), #J shows nothing and the " +
             std::string(1, scale) + " is copied as text");
    return at + 3;
  }

  const char* fan_code(const char* at, const code_rule& rule) {
    const qm::numbered_suffix s = qm::read_fan_suffix(at + 1);
    if (at[2] == '\0') return ends_template(at, 2);
    const std::string consumed(at, static_cast<std::size_t>(s.resume - at));
    if (!s.valid) {
      add(check_piece::kind::code, at, consumed, "shows nothing (no fan number)");
      warn(at, consumed,
           consumed +
               " needs a fan number from 1, as #U1; it shows nothing and consumes these "
               "three characters");
      return s.resume;
    }
    add(check_piece::kind::code, at, consumed,
        meaning_of("#U") + ", fan " + std::to_string(s.number));
    grow(rule.width, rule.width);
    require_offered(at, "#U", "it shows nothing");
    warn_unread_digits(at, s.resume, s.number);
    return s.resume;
  }

  // "#TC01" reads sensor 1 but consumes one digit only: the rest is text.
  void warn_unread_digits(const char* at, const char* resume, unsigned number) {
    const char* end = resume;
    while (*end >= '0' && *end <= '9') ++end;
    if (end == resume) return;
    const std::string code(at, static_cast<std::size_t>(end - at));
    warn(at, code,
         code + " reads number " + std::to_string(number) + " and consumes only " +
             std::to_string(std::to_string(number).size()) + " digit(s); \"" +
             std::string(resume, end) + "\" is then copied as text");
  }

  // The scanner hands over "%" and the next byte; strftime reads flags, a
  // width and an E or O modifier before the conversion, so look ahead in
  // the literal text that follows.
  void on_strftime(const char* at) {
    const char* p = at + 1;
    std::size_t field = 0;
    while (*p != '\0' && std::strchr("_-0^#", *p) != nullptr) ++p;
    while (*p >= '0' && *p <= '9') field = field * 10 + static_cast<std::size_t>(*p++ - '0');
    char modifier = 0;
    if (*p == 'E' || *p == 'O') modifier = *p++;
    const char conversion = *p;
    const strftime_code* code = find_strftime_code(conversion);
    const bool pair_only = p == at + 1;
    const char* end = conversion == '\0' ? p : p + 1;
    std::string text(at, static_cast<std::size_t>(end - at));
    // Only the literal bytes after the pair belong to the conversion; a
    // "%" or "#" there starts a piece of its own.
    for (const char* q = at + 2; q < end; ++q) {
      if (*q == '%' || *q == '#') {
        add(check_piece::kind::strftime_code, at, std::string(at, 2), "an incomplete % code");
        warn(at, std::string(at, 2),
             std::string(at, 2) + " is not followed by a conversion that strftime defines");
        grow(2, 2);
        return;
      }
    }
    if (code == nullptr || (modifier != 0 && !takes_alternative_form(modifier, conversion))) {
      add(check_piece::kind::strftime_code, at, text, "not a strftime conversion");
      warn(at, text, text + " is not a conversion that strftime defines");
      grow(text.size(), text.size());
    } else {
      add(check_piece::kind::strftime_code, at, text, std::string(code->meaning));
      const std::size_t width = field > code->width ? field : code->width;
      grow(text.size(), width);
      if (code->unbounded) unbounded();
      warn_refused_output(at, text, conversion);
    }
    if (!pair_only) conversion_end_ = end;
  }

  void warn_refused_output(const char* at, const std::string& text, char conversion) {
    const char* gives = nullptr;
    switch (conversion) {
      case 'T':
      case 'R':
      case 'r':
      case 'c':
      case 'X':
        gives = "':'";
        break;
      case 'D':
      case 'x':
        gives = "'/'";
        break;
      case 'n':
      case 't':
        gives = "a control character";
        break;
      default:
        return;
    }
    warn(at, text, text + " gives " + gives + ", which many file systems refuse");
  }

  const char* format_;
  const std::set<std::string>& offered_;
  const char* conversion_end_ = nullptr;
  check_report report_;
};

void warn_size(check_report& report, std::size_t size) {
  const std::size_t scan_room = size >= 2 ? size - 2 : 0;
  const std::size_t converted_room = size >= 1 ? size - 1 : 0;
  if (report.longest_scan <= scan_room && report.longest_converted <= converted_room &&
      !report.unbounded) {
    return;
  }
  const std::string prefix = report.unbounded ? "at least " : "";
  if (report.longest_scan > scan_room || report.longest_converted > converted_room) {
    report.warnings.push_back(
        {1, "",
         "the longest name is " + prefix + std::to_string(report.longest_converted) +
             " characters (" + prefix + std::to_string(report.longest_scan) +
             " before the strftime pass) and may not fit in " + std::to_string(size) +
             " bytes, which hold " + std::to_string(converted_room) + " (" +
             std::to_string(scan_room) + " before the pass)"});
  } else {
    report.warnings.push_back(
        {1, "",
         "the template holds a code of unbounded length: the name is at least " +
             std::to_string(report.longest_converted) + " characters and may not fit in " +
             std::to_string(size) + " bytes"});
  }
}

}  // namespace

std::set<std::string> offered_codes() {
  std::set<std::string> offered;
  quillmark_modifier* list = quillmark_get_modifiers();
  if (list == nullptr) return offered;
  for (const quillmark_modifier* row = list; row->listed != 0; ++row) offered.insert(row->text);
  quillmark_release_modifiers(list);
  return offered;
}

check_report check_template(const char* format, const std::set<std::string>& offered,
                            std::optional<std::size_t> size) {
  checker check(format, offered);
  qm::scan_template(format, nullptr, check);
  check_report report = check.take();
  if (size) warn_size(report, *size);
  return report;
}

std::string unchecked_letters() {
  std::string mismatched;
  for (unsigned letter = 1; letter < qm::dispatch_size; ++letter) {
    const bool handled = qm::find_modifier(static_cast<unsigned char>(letter)) != nullptr;
    const bool known = find_rule(static_cast<char>(letter)) != nullptr;
    if (handled != known) mismatched += static_cast<char>(letter);
  }
  return mismatched;
}

}  // namespace quillmark_tool
