// SPDX-License-Identifier: MIT
// The template check: a second consumer of the expander's own scanner and
// dispatch table, so that it always sees the pieces the expander sees, and
// a model of the end pass, which runs strftime once over the whole work
// text: template bytes and the texts of codes together.
#include "template_check.hpp"

#include <brindle.h>
#include <quillmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "code_reference.hpp"
#include "expand/catalogue.hpp"
#include "expand/scanner.hpp"
#include "modifiers/event_description.hpp"
#include "modifiers/modifiers.hpp"
#include "modifiers/suffixes.hpp"
#include "name_fit.hpp"
#include "platform/paths.hpp"
#include "strftime_codes.hpp"
#include "utf8.hpp"

namespace quillmark_tool {
namespace {

// How a code reads the characters after its letter.
enum class suffix {
  none,
  sensor_selector,  // #a #g #G #h: v, l or h, consumed only when a reading is shown
  optics_selector,  // #l: v or n, always consumed
  temperature,      // #T: scale letter and sensor number
  image_scale,      // #J: scale letter, consumed only when a reading is shown
  fan_number,       // #U: fan number
};

// What the check knows of each code that has a handler: how it reads its
// suffix, how long its text gets before the end pass, whether that text
// comes from outside (any byte, a "%" included), and the refused
// characters a fixed-form text gives.
struct code_rule {
  char letter;
  suffix reads;
  std::size_t width;  // longest text; for outside texts only what is sure to fit
  bool outside;       // the text comes from outside: any character, unbounded
  const char* refused = "";
  const char* refused_when = "";
};

constexpr code_rule rules[] = {
    {'f', suffix::none, 0, true, ":/", "always (the name starts with SECONDS:MICROSECONDS)"},
    {'e', suffix::none, 0, true},
    {'t', suffix::none, 0, true, "/\\", "in many triggers (as M1/1)"},
    {'w', suffix::none, 0, true},
    {'u', suffix::none, 0, true},
    {'N', suffix::none, 0, true},
    {'s', suffix::none, 5, false},
    {'S', suffix::none, 10, false},
    {'v', suffix::none, 1, false, "?", "for a video source from 10 on"},
    {'V', suffix::none, 2, false, "?", "for a video source from 100 on"},
    {'c', suffix::none, 3, false},
    {'F', suffix::none, 5, false},
    {'r', suffix::none, 5, false},
    {'R', suffix::none, 3, false},
    {'b', suffix::none, 6, false},
    {'B', suffix::none, 5, false},
    {'E', suffix::none, 0, true},
    {'n', suffix::none, 0, true},
    {'i', suffix::none, 45, false, ":", "for an IPv6 address"},
    {'M', suffix::none, 17, false, ":", "always"},
    {'m', suffix::none, 8, false, ":", "always"},
    {'x', suffix::none, 15, false},
    {'y', suffix::none, 15, false},
    {'Z', suffix::none, 15, false},
    {'z', suffix::none, 10, false},
    {'p', suffix::none, 10, false},
    {'P', suffix::none, 0, true},
    {'L', suffix::none, 0, true},
    {'T', suffix::temperature, 15, false},
    {'J', suffix::image_scale, 4, false},
    {'U', suffix::fan_number, 0, true},
    {'D', suffix::none, 0, true},
    {'a', suffix::sensor_selector, qm::reading_room - 1, false},
    {'g', suffix::sensor_selector, qm::reading_room - 1, false},
    {'G', suffix::sensor_selector, qm::reading_room - 1, false},
    {'h', suffix::sensor_selector, qm::reading_room - 1, false, "/", "always (1/...)"},
    {'l', suffix::optics_selector, qm::optics_room - 1, false},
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

std::string shown(unsigned char c) {
  if (c >= 0x20 && c < 0x7f) return std::string(1, static_cast<char>(c));
  static const char hex[] = "0123456789abcdef";
  return std::string("\\x") + hex[c >> 4] + hex[c & 15];
}

// Template bytes as a message shows them: well-formed characters as they
// are, every other byte (as one of a character that a code cuts) as \xNN,
// so that messages are valid UTF-8 whatever the template holds.
std::string readable(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const std::size_t n = utf8_sequence(text);
    out += n == 0 ? shown(static_cast<unsigned char>(text[0])) : std::string(text.substr(0, n));
    text.remove_prefix(n == 0 ? 1 : n);
  }
  return out;
}

// The bytes of the character that starts at p: 1 where none starts.
std::size_t character_length(const char* p) {
  return std::max<std::size_t>(1, utf8_sequence({p, std::strlen(p)}));
}

// The character that starts at p, as it stands, or its first byte as \xNN.
std::string character_at(const char* p) {
  const std::size_t n = utf8_sequence({p, std::strlen(p)});
  return n > 1 ? std::string(p, n) : shown(static_cast<unsigned char>(*p));
}

// Every refused character: what a text from outside may hold.
const std::string& every_refused() {
  static const std::string all = [] {
    std::string s;
    for (int c = 1; c < 256; ++c) {
      if (refused_character(static_cast<unsigned char>(c))) s += static_cast<char>(c);
    }
    return s;
  }();
  return all;
}

// "':'", "':' and '/'", "a control character", ...
std::string listed(std::string_view chars) {
  std::vector<std::string> names;
  bool control = false;
  for (const char c : chars) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      control = true;
    } else {
      names.push_back("'" + shown(u) + "'");
    }
  }
  if (control) names.emplace_back("a control character");
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

void add_refused(std::string& into, std::string_view chars) {
  for (const char c : chars) {
    if (into.find(c) == std::string::npos) into += c;
  }
}

// Lengths stop at the largest size_t: widths reach INT_MAX, and a 32-bit
// size_t holds few of them.
void add_saturating(std::size_t& total, std::size_t n) {
  total = n > SIZE_MAX - total ? SIZE_MAX : total + n;
}

// One byte of the work text that the scan builds, or the text of a code.
struct work_item {
  std::size_t piece;        // the piece it comes from
  char byte = 0;            // a template byte that reaches the work text
  bool from_code = false;   // the text of a code (or of "%f") instead
  std::size_t longest = 0;  // longest such text
  bool outside = false;     // that text may hold anything
};

// The fans and temperature sensors that camera_now() lists, from 1.
constexpr uint32_t listed_numbers = 16;

class checker {
 public:
  // live: the camera is this one, asked now; fans and temperature sensors
  // beyond those it lists are then asked one by one.
  checker(const char* format, const camera_view& camera, bool live, bool with_context)
      : format_(format), camera_(camera), live_(live), with_context_(with_context) {}

  check_report take() {
    end_pass();
    join_pieces();
    warn_invalid_utf8();
    std::stable_sort(
        report_.warnings.begin(), report_.warnings.end(),
        [](const check_warning& a, const check_warning& b) { return a.start < b.start; });
    return std::move(report_);
  }

  bool on_literal(const char* at) {
    add(check_piece::kind::literal, at, 1, "literal text");
    byte(at[0]);
    return true;
  }

  bool on_pair(const char* at, qm::pair_kind kind) {
    const std::string text(at, 2);
    switch (kind) {
      case qm::pair_kind::strftime_code:
        add(check_piece::kind::strftime_code, at, 2, "");
        break;
      case qm::pair_kind::passed_through:
        add(check_piece::kind::copied_pair, at, 2, "kept as it stands (pass-through set)");
        break;
      case qm::pair_kind::unhandled:
        add(check_piece::kind::copied_pair, at, 2, "no such code: copied as it stands");
        if (const std::string_view withheld = withheld_code_at(at); !withheld.empty()) {
          warn(
              at, withheld.size(),
              std::string(withheld) + " is withheld and has no handler: it is copied as it stands");
        } else if (at[1] != '%') {  // "#%": the end pass tells what follows
          warn(at, 2, text + " has no handler and is copied as it stands (a typo?)");
        }
        break;
    }
    byte(at[0]);
    byte(at[1]);
    return true;
  }

  bool on_hundredths(const char* at) {
    add(check_piece::kind::hundredths, at, 2, meaning_of("%f"));
    code_item(2, false);
    return true;
  }

  bool on_hash_escape(const char* at) {
    add(check_piece::kind::escape, at, 2, "one #");
    byte('#');
    return true;
  }

  const char* on_modifier(const char* at, const qm::dispatch_row&) {
    const char* letter = at + 1;
    const code_rule* rule = find_rule(*letter);
    if (rule == nullptr) {  // a handler the check does not know: see unchecked_letters()
      add(check_piece::kind::code, at, 2, "");
      code_item(0, true);
      return letter + 1;
    }
    switch (rule->reads) {
      case suffix::none:
        return plain_code(at, *rule);
      case suffix::sensor_selector:
        return sensor_code(at, *rule);
      case suffix::optics_selector:
        return optics_code(at, *rule);
      case suffix::temperature:
        return temperature_code(at, *rule);
      case suffix::image_scale:
        return image_temperature_code(at, *rule);
      case suffix::fan_number:
        return fan_code(at, *rule);
    }
    return letter + 1;
  }

  void on_end(const char* at) {
    if (*at == '%' || *at == '#') {
      const std::string lone(1, *at);
      add(check_piece::kind::template_end, at, 1, "a lone " + lone + " at the end: dropped");
      warn(at, 1, "a lone " + lone + " at the end of the template is dropped");
    }
  }

 private:
  std::size_t offset(const char* at) const { return static_cast<std::size_t>(at - format_); }

  void add(check_piece::kind type, const char* at, std::size_t len, std::string meaning) {
    const std::size_t start = offset(at);
    report_.pieces.push_back(
        {type, start + 1, std::string(at, len), readable(meaning), start, start + len});
  }

  void warn_bytes(std::size_t start, std::size_t end, std::string message) {
    report_.warnings.push_back({start + 1,
                                std::string(format_ + start, end - start),
                                readable(message) + cut_character(start, end),
                                start,
                                end,
                                check_severity::warning,
                                {{start, end}}});
  }

  // Where the bytes from start to end stop inside a character of the
  // template, which bytes of which character they take.
  std::string cut_character(std::size_t start, std::size_t end) const {
    for (std::size_t lead = end; lead > start && end - lead < 4;) {
      --lead;
      const std::string_view rest(format_ + lead);
      const std::size_t n = utf8_sequence(rest);
      if (n == 0 && (static_cast<unsigned char>(format_[lead]) & 0xc0) == 0x80) continue;
      if (lead + n <= end) return "";
      const std::size_t taken = end - lead;
      return " (" + readable(rest.substr(0, taken)) + " is the first " +
             (taken == 1 ? std::string("byte") : std::to_string(taken) + " bytes") + " of " +
             std::string(rest.substr(0, n)) + ")";
    }
    return "";
  }

  void warn(const char* at, std::size_t len, std::string message) {
    warn_bytes(offset(at), offset(at) + len, std::move(message));
  }

  // A warning that holds for values other than those of the context given.
  void warn_for_values(const char* at, std::size_t len, std::string message) {
    if (with_context_) message += " (for other values)";
    warn(at, len, std::move(message));
  }

  void byte(char c) {
    items_.push_back({report_.pieces.size() - 1, c});
    add_saturating(scan_, 1);
  }

  void code_item(std::size_t longest, bool outside) {
    work_item item{report_.pieces.size() - 1};
    item.from_code = true;
    item.longest = longest;
    item.outside = outside;
    items_.push_back(item);
    add_saturating(scan_, longest);
    if (outside) report_.unbounded = true;
  }

  // The code's piece and its text in the work text.
  void code_text(const char* at, std::size_t len, const code_rule& rule, std::size_t longest) {
    const std::string code(at, len);
    std::string meaning = meaning_of(code);
    if (meaning.empty()) meaning = meaning_of(std::string(at, 2));
    add(check_piece::kind::code, at, len, meaning);
    code_item(longest, rule.outside);
    if (rule.outside) {
      warn_for_values(at, len,
                      code + " is a text from outside (" + meaning +
                          "): it may contain any character, such as \\ / : * ? \" < > | or a "
                          "control character, which many file systems refuse, and a % in it is "
                          "converted by the end pass, so the name has no fixed length");
      add_refused(report_.refused, every_refused());
    }
    if (*rule.refused != '\0') {
      warn_for_values(at, len,
                      code + " gives " + listed(rule.refused) + " " + rule.refused_when +
                          ", which many file systems refuse");
      add_refused(report_.refused, rule.refused);
    }
    if (catalogue_withholds(code)) {
      warn(at, len, code + " is withheld from user interfaces; the expander serves it");
    }
  }

  // Whether the catalogue offers the code and whether the expander can
  // show it now, and what it does when it cannot.
  void require_served(const char* at, std::size_t len, const std::string& code,
                      const std::string& offered_as, const std::string& needs,
                      const std::string& otherwise) {
    const bool served = serves(code);
    const bool offered = camera_.offered.count(offered_as) != 0;
    if (!served) {
      std::string message =
          "this camera cannot serve " + code + " right now (" + needs + "): " + otherwise;
      if (offered) message += "; the catalogue offers it all the same, by its own test";
      warn(at, len, message);
    } else if (!offered && qm::catalogue_guarded(offered_as)) {
      warn(at, len,
           "the catalogue does not offer " + offered_as +
               " on this camera now, by its own test, but the expander serves " + code);
    }
  }

  bool serves(const std::string& code) const {
    if (camera_.served.count(code) != 0) return true;
    return live_ && numbered_beyond_the_list(code);
  }

  // A fan ("#U17") or temperature sensor ("#T17") that this camera serves
  // although camera_now() did not list it: its handler's own query.
  static bool numbered_beyond_the_list(const std::string& code) {
    if (code.size() < 3 || (code[1] != 'U' && code[1] != 'T')) return false;
    const unsigned long long n = std::strtoull(code.c_str() + 2, nullptr, 10);
    if (n <= listed_numbers || n > UINT32_MAX) return false;
    const auto index = static_cast<uint32_t>(n - 1);
    if (code[1] == 'U') return *qm::get_fan_status(index) != '\0';
    qm::sensor_temperature readings{};
    return qm::query_sensor_temperature(index, readings);
  }

  const char* plain_code(const char* at, const code_rule& rule) {
    code_text(at, 2, rule, rule.width);
    if (rule.letter == 'E') check_description_list(at);
    return at + 2;
  }

  // #E needs the description list, and in it the description of a kind of
  // event.
  void check_description_list(const char* at) {
    const char* path = qm::paths::event_description_list;
    std::FILE* list = std::fopen(path, "r");
    if (list == nullptr) {
      warn(at, 2,
           std::string("#E needs the event description list, and ") + path +
               " does not exist or cannot be read: #E shows nothing");
      return;
    }
    std::fclose(list);
    qm::event_word kinds[qm::event_half];
    for (std::size_t i = 0; i < qm::event_half; ++i) {
      kinds[i] = {qm::event_words[qm::event_half + i].word, nullptr};
    }
    if (brindle_opencfg(path) != 0)
      qm::load_event_words("EVENT_DESCRIPTIONS", kinds, qm::event_half);
    bool any = false;
    for (qm::event_word& kind : kinds) {
      any = any || kind.description != nullptr;
      std::free(kind.description);
    }
    if (!any) {
      warn(at, 2,
           std::string("#E finds no description of any kind of trigger (group "
                       "EVENT_DESCRIPTIONS) in ") +
               path + ": #E shows nothing");
    }
  }

  const char* ends_template(const char* at, std::size_t len) {
    const std::string code(at, len);
    add(check_piece::kind::template_end, at, len, code + " at the end: ends the template");
    warn(at, len, code + " needs a suffix; at the end of the template it shows nothing");
    return at + len;
  }

  const char* sensor_code(const char* at, const code_rule& rule) {
    const char selector = at[2];
    if (selector == '\0') return ends_template(at, 2);
    const std::string code(at, 3);
    if (std::strchr("vlh", selector) == nullptr) {
      add(check_piece::kind::code, at, 2, "shows nothing (no such selector)");
      warn(at, 2 + character_length(at + 2),
           std::string(at, 2) + " takes no selector here (v, l or h): it shows nothing, and " +
               what_follows(at + 2));
      return at + 2;
    }
    // Without a reading the selector is scanned as text: one character.
    code_text(at, 3, rule, rule.width);
    require_served(at, 3, code, code,
                   "it needs both the sensor data and its limits from the device",
                   "it shows nothing and the " + std::string(1, selector) + " is copied as text");
    return at + 3;
  }

  // What the scan makes of the byte where a code that shows nothing stops.
  static std::string what_follows(const char* next) {
    const std::string c = character_at(next);
    if ((next[0] == '#' || next[0] == '%') && next[1] != '\0') {
      return "the " + c + " then starts " + std::string(next, 2);
    }
    return "the " + c + " is copied as text";
  }

  const char* optics_code(const char* at, const code_rule& rule) {
    const char selector = at[2];
    if (selector == '\0') return ends_template(at, 2);
    const std::string code(at, 3);
    if (selector != 'v' && selector != 'n') {
      add(check_piece::kind::code, at, 3, "shows nothing (no such selector)");
      warn(at, 3,
           code + ": " + shown(static_cast<unsigned char>(selector)) +
               " is no selector (v or n); all three characters are consumed and nothing is shown");
      return at + 3;
    }
    if (selector == 'n') {
      code_rule lens = rule;
      lens.outside = true;
      code_text(at, 3, lens, 0);
      require_served(at, 3, code, code, "it needs a lens name in the status cache",
                     "it shows nothing");
    } else {
      code_text(at, 3, rule, rule.width);
      require_served(at, 3, code, code, "it needs the optics record from the device",
                     "it shows nothing");
    }
    return at + 3;
  }

  // "#TC+1", "#U 2": the camera's scanf skips blanks and takes a sign, and
  // the expander then consumes as many characters as the number has digits.
  bool warn_signed_number(const char* at, const char* number, const char* resume, unsigned n) {
    if (*number == '\0' || std::strchr(" \t\n\v\f\r+-", *number) == nullptr) return false;
    const char* digits_end = number;
    while (*digits_end != '\0' && std::strchr(" \t\n\v\f\r+-0123456789", *digits_end) != nullptr) {
      ++digits_end;
    }
    const std::string consumed(number, static_cast<std::size_t>(resume - number));
    std::string message =
        std::string(at, static_cast<std::size_t>(number - at)) + ": the number starts with '" +
        shown(static_cast<unsigned char>(*number)) + "'; the expander reads " + std::to_string(n) +
        " and consumes " + std::to_string(resume - number) + " character(s), \"" + consumed + "\"";
    if (resume > digits_end) {
      message += ", which swallows the text \"" +
                 std::string(digits_end, static_cast<std::size_t>(resume - digits_end)) + "\"";
    } else if (resume < digits_end) {
      message += "; \"" + std::string(resume, static_cast<std::size_t>(digits_end - resume)) +
                 "\" is then copied as text";
    }
    warn_bytes(offset(at), offset(resume > digits_end ? resume : digits_end), message);
    return true;
  }

  const char* temperature_code(const char* at, const code_rule& rule) {
    const qm::numbered_suffix s = qm::read_temperature_suffix(at + 1);
    if (at[2] == '\0') return ends_template(at, 2);
    if (s.resume == at + 2) {  // only "#T" consumed: the scale follows as text
      add(check_piece::kind::code, at, 2, "shows nothing (no sensor number)");
      warn(at, 3,
           std::string(at, 3) + " without a sensor number shows nothing; the " +
               shown(static_cast<unsigned char>(at[2])) + " is copied as text");
      return s.resume;
    }
    const std::size_t len = static_cast<std::size_t>(s.resume - at);
    const std::string consumed(at, len);
    if (!s.valid) {
      add(check_piece::kind::code, at, len, "shows nothing (no valid scale and sensor number)");
      warn(at, len,
           consumed +
               " needs C or F and a sensor number from 1, as #TC1; it shows nothing and "
               "consumes these " +
               std::to_string(len) + " characters");
      return s.resume;
    }
    add(check_piece::kind::code, at, len,
        meaning_of(std::string(at, 3)) + ", sensor " + std::to_string(s.number));
    code_item(rule.width, false);
    if (!serves("#T" + std::to_string(s.number))) {
      warn(at, len,
           "this camera has no reading of temperature sensor " + std::to_string(s.number) +
               " right now: " + std::string(at, 3) + std::to_string(s.number) + " shows \"0.0 \"");
    }
    if (!warn_signed_number(at, at + 3, s.resume, s.number))
      warn_unread_digits(at, s.resume, s.number);
    return s.resume;
  }

  const char* image_temperature_code(const char* at, const code_rule& rule) {
    const char scale = at[2];
    if (scale == '\0') return ends_template(at, 2);
    if (scale != 'C' && scale != 'F') {
      add(check_piece::kind::code, at, 2, "shows nothing (no such scale)");
      warn(at, 2 + character_length(at + 2),
           std::string(at, 2) + character_at(at + 2) +
               ": the scale is C or F; #J shows nothing, and " + what_follows(at + 2));
      return at + 2;
    }
    code_text(at, 3, rule, rule.width);
    warn(at, 3,
         "when the image sensor has no reading (or it does not fit), #J shows nothing and the " +
             std::string(1, scale) + " is copied as text");
    return at + 3;
  }

  const char* fan_code(const char* at, const code_rule& rule) {
    const qm::numbered_suffix s = qm::read_fan_suffix(at + 1);
    if (at[2] == '\0') return ends_template(at, 2);
    const std::size_t len = static_cast<std::size_t>(s.resume - at);
    const std::string consumed(at, len);
    if (!s.valid) {
      add(check_piece::kind::code, at, len, "shows nothing (no fan number)");
      warn(at, len,
           consumed + " needs a fan number from 1, as #U1; it shows nothing and consumes these " +
               std::to_string(len) + " characters");
      return s.resume;
    }
    code_text(at, len, rule, 15);
    report_.pieces.back().meaning = meaning_of("#U") + ", fan " + std::to_string(s.number);
    require_served(at, len, "#U" + std::to_string(s.number), "#U", "the fan has no status",
                   "it shows nothing");
    if (!warn_signed_number(at, at + 2, s.resume, s.number))
      warn_unread_digits(at, s.resume, s.number);
    return s.resume;
  }

  // "#TC01" reads sensor 1 but consumes one digit only: the rest is text.
  void warn_unread_digits(const char* at, const char* resume, unsigned number) {
    const char* end = resume;
    while (*end >= '0' && *end <= '9') ++end;
    if (end == resume) return;
    const std::size_t len = static_cast<std::size_t>(end - at);
    warn(at, len,
         std::string(at, len) + " reads number " + std::to_string(number) + " and consumes only " +
             std::to_string(std::to_string(number).size()) + " digit(s); \"" +
             std::string(resume, end) + "\" is then copied as text");
  }

  // --- the end pass -------------------------------------------------------

  const check_piece& piece_of(std::size_t item) const { return report_.pieces[items_[item].piece]; }

  bool known(std::size_t i) const { return i < items_.size() && !items_[i].from_code; }

  // Reads the work text as strftime will, from left to right.
  void end_pass() {
    std::size_t converted = 0;
    consumed_.assign(items_.size(), false);
    for (std::size_t i = 0; i < items_.size();) {
      const work_item& item = items_[i];
      if (item.from_code) {
        add_saturating(converted, item.longest);
        ++i;
        continue;
      }
      if (item.byte != '%') {
        text_byte(i);
        add_saturating(converted, 1);
        ++i;
        continue;
      }
      std::string conversion = "%";
      std::size_t j = i + 1;
      while (known(j) && is_strftime_flag(items_[j].byte)) conversion += items_[j++].byte;
      while (known(j) && items_[j].byte >= '0' && items_[j].byte <= '9') {
        conversion += items_[j++].byte;
      }
      if (known(j) && (items_[j].byte == 'E' || items_[j].byte == 'O'))
        conversion += items_[j++].byte;
      if (j < items_.size() && items_[j].from_code) {
        completed_by_code(i, j, conversion);
        add_saturating(converted, conversion.size());
        add_saturating(converted, items_[j].longest);
        i = j + 1;
        continue;
      }
      if (j < items_.size()) conversion += items_[j++].byte;
      add_saturating(converted, conversion_read(i, j, conversion));
      i = j;
    }
    report_.longest_converted = converted;
    report_.longest_scan = scan_;
  }

  // A template byte that the end pass copies as text.
  void text_byte(std::size_t i) {
    const auto c = static_cast<unsigned char>(items_[i].byte);
    if (!refused_character(c)) return;
    add_refused(report_.refused, std::string(1, static_cast<char>(c)));
    const check_piece& piece = piece_of(i);
    if (piece.type == check_piece::kind::literal) {
      warn_bytes(piece.start, piece.end,
                 "the character " + shown(c) + " is refused by many file systems");
    } else {
      warn_bytes(piece.start, piece.end,
                 piece.text + " gives '" + shown(c) + "', which many file systems refuse");
    }
  }

  // The conversion that starts with the "%" of item i and ends before item
  // j, all of it from the template.
  std::size_t conversion_read(std::size_t i, std::size_t j, const std::string& conversion) {
    const strftime_reading r = read_conversion(conversion);
    if (r.unbounded) report_.unbounded = true;
    for (std::size_t k = i; k < j; ++k) consumed_[k] = true;
    const std::size_t first = items_[i].piece;
    const std::size_t last = items_[j - 1].piece;
    const check_piece& start = report_.pieces[first];
    const std::string description = describe_conversion(conversion);
    // Pieces after the first that are not plain literal text: the end pass
    // joins them.
    bool joined = false;
    for (std::size_t p = first + 1; p <= last; ++p) {
      if (report_.pieces[p].type != check_piece::kind::literal) joined = true;
    }
    if (start.type != check_piece::kind::strftime_code) {
      warn_bytes(start.start, report_.pieces[last].end,
                 start.text + " is copied as it stands; the end pass then reads \"" + conversion +
                     "\" as a conversion: " + description);
      conversions_.push_back({first, last, conversion, description, false});
    } else if (joined) {
      std::string across;
      for (std::size_t p = first; p <= last; ++p) {
        across += (p == first ? "" : p == last ? " and " : ", ") + report_.pieces[p].text;
      }
      std::string message = "the end pass reads \"" + conversion + "\" as one conversion, across " +
                            across + ": " + description;
      if (j < items_.size() && items_[j].piece == last) {
        message += "; the rest of " + report_.pieces[last].text + " is then copied as text";
      }
      warn_bytes(start.start, report_.pieces[last].end, message);
      for (std::size_t p = first + 1; p <= last; ++p) read_into(report_.pieces[p], conversion);
      conversions_.push_back({first, last, conversion, description, true});
    } else {
      conversions_.push_back({first, last, conversion, description, false});
    }
    if (!r.defined) {
      warn_bytes(start.start, report_.pieces[last].end,
                 conversion +
                     " is not a conversion that strftime defines: it is copied as it "
                     "stands" +
                     std::string(r.longest > conversion.size() ? ", padded to its width" : ""));
    }
    if (!r.refused.empty()) {
      warn_bytes(start.start, report_.pieces[last].end,
                 conversion + " gives " + listed(r.refused) + ", which many file systems refuse");
      add_refused(report_.refused, r.refused);
    }
    return r.longest;
  }

  // A pair copied for want of a handler that the end pass then reads into a
  // conversion ("#5" in "%_#5x") is no typo: its warning says what follows.
  void read_into(const check_piece& pair, const std::string& conversion) {
    if (pair.type != check_piece::kind::copied_pair) return;
    const std::string typo = " (a typo?)";
    for (check_warning& w : report_.warnings) {
      if (w.start != pair.start || w.message.size() < typo.size() ||
          w.message.compare(w.message.size() - typo.size(), typo.size(), typo) != 0) {
        continue;
      }
      w.message.resize(w.message.size() - typo.size());
      w.message += "; the end pass then reads it into \"" + readable(conversion) + "\"";
    }
  }

  // A conversion whose flags, width or conversion byte come from a code's
  // text: what the code gives decides what the end pass makes of it.
  void completed_by_code(std::size_t i, std::size_t j, const std::string& conversion) {
    for (std::size_t k = i; k < j; ++k) consumed_[k] = true;
    report_.unbounded = true;
    add_refused(report_.refused, refused_from_any_conversion());
    const check_piece& start = piece_of(i);
    const check_piece& code = piece_of(j);
    const std::string what = code.type == check_piece::kind::hundredths
                                 ? "the hundredths of " + code.text
                                 : "the text of " + code.text;
    warn_bytes(start.start, code.end,
               "the end pass reads \"" + conversion + "\" and " + what +
                   " as one conversion: " + code.text +
                   " completes it, its digits become a width or its text the conversion, so the "
                   "name has no fixed length and may hold what any conversion gives (" +
                   listed(refused_from_any_conversion()) + ")");
    conversions_.push_back({items_[i].piece, items_[j - 1].piece, conversion,
                            "completed in the end pass by " + code.text, true});
  }

  // Pieces stay the scanner's; a "%" pair takes the literal bytes that its
  // conversion reads, and literal bytes in a row form one piece.
  void join_pieces() {
    std::vector<check_piece>& pieces = report_.pieces;
    std::vector<bool> absorbed(pieces.size(), false);
    for (const conversion_span& c : conversions_) {
      check_piece& first = pieces[c.first];
      if (first.type == check_piece::kind::strftime_code && first.meaning.empty()) {
        first.meaning = c.description;
      }
      for (std::size_t p = c.first + 1; p <= c.last; ++p) {
        if (!c.joined && first.type == check_piece::kind::strftime_code &&
            pieces[p].type == check_piece::kind::literal) {
          first.text += pieces[p].text;
          first.end = pieces[p].end;
          absorbed[p] = true;
        } else if (pieces[p].meaning.empty() || pieces[p].type == check_piece::kind::literal) {
          pieces[p].meaning = partly_consumed(p)
                                  ? "its first byte ends \"" + c.conversion +
                                        "\" in the end pass; the rest is copied as text"
                                  : "read by the end pass as part of \"" + c.conversion + "\"";
        }
      }
    }
    std::vector<check_piece> out;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      if (absorbed[p]) continue;
      check_piece& piece = pieces[p];
      if (piece.meaning.empty())
        piece.meaning = "read by the end pass as part of the conversion before it";
      if (!out.empty() && piece.type == check_piece::kind::literal &&
          out.back().type == check_piece::kind::literal && out.back().end == piece.start &&
          out.back().meaning == piece.meaning) {
        out.back().text += piece.text;
        out.back().end = piece.end;
        continue;
      }
      out.push_back(std::move(piece));
    }
    pieces = std::move(out);
  }

  // Some bytes of the piece belong to a conversion before it, the rest not.
  bool partly_consumed(std::size_t piece) const {
    bool some = false;
    bool all = true;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (items_[i].piece != piece) continue;
      some = some || consumed_[i];
      all = all && consumed_[i];
    }
    return some && !all;
  }

  // Each byte that belongs to no well-formed character, as JSON output and
  // the character positions count it: one warning each.
  void warn_invalid_utf8() {
    const std::string_view text(format_);
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t n = utf8_sequence(text.substr(i));
      if (n == 0) {
        warn_bytes(i, i + 1,
                   "invalid UTF-8: the byte 0x" +
                       shown(static_cast<unsigned char>(text[i])).substr(2) +
                       " starts no valid character; the expander copies the bytes as they stand");
      }
      i += n == 0 ? 1 : n;
    }
  }

  struct conversion_span {
    std::size_t first;  // pieces it reads
    std::size_t last;
    std::string conversion;
    std::string description;
    bool joined;  // across pieces that are not literal text
  };

  const char* format_;
  const camera_view& camera_;
  bool live_;
  bool with_context_;
  std::vector<work_item> items_;
  std::vector<bool> consumed_;
  std::vector<conversion_span> conversions_;
  std::size_t scan_ = 0;
  check_report report_;
};

void warn_size(check_report& report, std::size_t size, bool with_context) {
  const std::size_t scan_room = size >= 2 ? size - 2 : 0;
  const std::size_t converted_room = size >= 1 ? size - 1 : 0;
  if (report.longest_scan <= scan_room && report.longest_converted <= converted_room &&
      !report.unbounded) {
    return;
  }
  const std::string prefix = report.unbounded ? "at least " : "";
  const std::string other = with_context ? " (for other values)" : "";
  if (report.longest_scan > scan_room || report.longest_converted > converted_room) {
    report.warnings.push_back(
        {1,
         "",
         "the longest name is " + prefix + std::to_string(report.longest_converted) +
             " characters (" + prefix + std::to_string(report.longest_scan) +
             " before the strftime pass) and may not fit in " + std::to_string(size) +
             " bytes, which hold " + std::to_string(converted_room) + " (" +
             std::to_string(scan_room) + " before the pass)" + other,
         0,
         0,
         check_severity::warning,
         {{0, 0}}});
  } else {
    report.warnings.push_back({1,
                               "",
                               "the name has no fixed length: it is at least " +
                                   std::to_string(report.longest_converted) +
                                   " characters and may not fit in " + std::to_string(size) +
                                   " bytes" + other,
                               0,
                               0,
                               check_severity::warning,
                               {{0, 0}}});
  }
}

// The refused characters of a text, each once, in order.
std::string refused_in(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (refused_character(static_cast<unsigned char>(c))) add_refused(out, std::string(1, c));
  }
  return out;
}

// The largest buffer an expansion of the check is given.
constexpr std::size_t full_size = 1 << 16;

int expand_into(char* dst, std::size_t size, const char* format, const check_context& context) {
  if (context.file != nullptr) return quillmark(dst, size, format, context.ctx, context.file);
  const struct timeval* tv = context.time ? &*context.time : nullptr;
  return formatstring_full(dst, size, format, context.ctx, tv, nullptr);
}

check_expansion expand_with(const char* format, std::optional<std::size_t> size,
                            const check_context& context) {
  const auto into = [&](char* dst, std::size_t n) { return expand_into(dst, n, format, context); };
  const auto expand = [&](std::size_t n, int& result) {
    std::vector<char> buffer(n + 1, '\0');  // a spare byte keeps it terminated for size 0
    result = into(buffer.data(), n);
    return std::string(buffer.data());
  };
  check_expansion e;
  int full_result = 0;
  const std::string full = expand(full_size, full_result);
  const std::size_t room = size.value_or(full_size);
  if (size) {
    e.name = expand(*size, e.result);
  } else {
    e.name = full;
    e.result = full_result;
  }
  e.fits = name_fits(room, e.result, e.name.c_str(), into);
  e.whole = e.fits ? e.name : full;
  e.refused = refused_in(e.whole);
  return e;
}

}  // namespace

bool refused_character(unsigned char c) {
  return c < 0x20 || c == 0x7f || std::strchr("\\/:*?\"<>|", c) != nullptr;
}

std::set<std::string> offered_codes() {
  std::set<std::string> offered;
  quillmark_modifier* list = quillmark_get_modifiers();
  if (list == nullptr) return offered;
  for (const quillmark_modifier* row = list; row->listed != 0; ++row) offered.insert(row->text);
  quillmark_release_modifiers(list);
  return offered;
}

camera_view camera_now() {
  camera_view camera{offered_codes(), {}};
  // The sensor codes as their handlers see the device: both records.
  for (const char letter : {'a', 'g', 'G', 'h'}) {
    for (const char selector : {'v', 'l', 'h'}) {
      uint8_t data_read = 0;
      uint8_t limits_read = 0;
      sensor_data_record data{};
      sensor_data_limits_record limits{};
      char text[qm::reading_room];
      const int index = letter == 'a' ? 0 : letter == 'g' ? 1 : letter == 'G' ? 2 : 3;
      if (format_camera_info(text, sizeof text, &data_read, &data, &limits_read, &limits, index,
                             selector) > 0) {
        camera.served.insert(std::string{'#', letter, selector});
      }
    }
  }
  for (const char selector : {'v', 'n'}) {
    uint8_t optics_read = 0;
    optics_record optics{};
    char text[qm::optics_room];
    if (format_optic_info(text, sizeof text, &optics_read, &optics, selector) > 0) {
      camera.served.insert(std::string{'#', 'l', selector});
    }
  }
  for (uint32_t n = 1; n <= listed_numbers; ++n) {
    if (*qm::get_fan_status(n - 1) != '\0') camera.served.insert("#U" + std::to_string(n));
    qm::sensor_temperature readings{};
    if (qm::query_sensor_temperature(n - 1, readings))
      camera.served.insert("#T" + std::to_string(n));
  }
  return camera;
}

check_report check_template(const char* format, std::optional<std::size_t> size,
                            const check_context* context, const camera_view* camera) {
  std::optional<camera_view> asked;
  if (camera == nullptr) camera = &asked.emplace(camera_now());
  checker check(format, *camera, asked.has_value(), context != nullptr);
  qm::scan_template(format, nullptr, check);
  check_report report = check.take();
  if (size) warn_size(report, *size, context != nullptr);
  if (context != nullptr) report.expansion = expand_with(format, size, *context);
  return report;
}

check_report check_template(const char* format, const std::set<std::string>& offered,
                            std::optional<std::size_t> size) {
  camera_view camera{offered, offered};
  for (const std::string& code : offered) {
    if (code == "#U") camera.served.insert("#U1");
  }
  for (uint32_t n = 1; n <= 16; ++n) {  // temperature sensors 1 to 16 read
    camera.served.insert("#T" + std::to_string(n));
  }
  return check_template(format, size, nullptr, &camera);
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
