// SPDX-License-Identifier: MIT
// The template check is a second consumer of the expander's own scanner
// and dispatch table: the walk of a template, piece by piece.
#include "walker.hpp"

#include <brindle.h>
#include <quillmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "code_reference.hpp"
#include "expand/catalogue.hpp"
#include "length_bounds.hpp"
#include "modifiers/event_description.hpp"
#include "platform/paths.hpp"
#include "refused.hpp"
#include "template_walk.hpp"
#include "utf8.hpp"

namespace quillmark_tool {
namespace {

// The whole code must match here, since the caller already knows where it ends; withheld_code_at()
// matches a prefix of the remaining template.
bool catalogue_withholds(std::string_view code) {
  for (const quillmark_modifier& row : quillmark_modifiers) {
    if (row.listed == 0 && code == row.text) return true;
  }
  return false;
}

// The withheld catalogue code that the template spells at this point, as
// "#op", or an empty view.
std::string_view withheld_code_at(const char* at) {
  // strncmp() stops at the template's terminator, so a row longer than what is left is no match
  // and is not read past the end. The view returned points into the catalogue row, not into the
  // template.
  for (const quillmark_modifier& row : quillmark_modifiers) {
    const std::size_t len = std::strlen(row.text);
    if (row.listed == 0 && std::strncmp(at, row.text, len) == 0) return {row.text, len};
  }
  return {};
}

// Every refused character: what a text from outside may hold.
const std::string& every_refused() {
  // Built once, at the first call. The counter is an int because an unsigned char would wrap
  // before 256, and it starts at 1 since a text that ends at a terminator cannot hold a zero byte.
  static const std::string all = [] {
    std::string s;
    for (int c = 1; c < 256; ++c) {
      if (refused_character(static_cast<unsigned char>(c))) s += static_cast<char>(c);
    }
    return s;
  }();
  return all;
}

}  // namespace

// The result is empty for a code without an entry; code_text() relies on that to try a shorter
// code.
std::string meaning_of(std::string_view code) { return std::string(shows_of(code)); }

// The piece is added before its byte, here and in the other handlers, because a work item is tied
// to the last piece in the list.
bool walker::on_literal(const char* at) {
  add(check_piece::kind::literal, at, 1, "literal text");
  byte(at[0]);
  return true;
}

// In all three cases both bytes enter the work text unchanged, as two items of one piece. What a
// "%" pair turns into is settled later, when the end pass reads the items.
bool walker::on_pair(const char* at, qm::pair_kind kind) {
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
      // A withheld code can be longer than the pair. For "#op" the message covers three bytes
      // while the piece covers two, and the "p" is scanned after it.
      if (const std::string_view withheld = withheld_code_at(at); !withheld.empty()) {
        say(finding::no_such_code, at, withheld.size(),
            std::string(withheld) + " is withheld and has no handler: it is copied as it stands");
      } else if (at[1] != '%') {  // "#%": the end pass tells what follows
        say(finding::no_such_code, at, 2,
            text + " has no handler and is copied as it stands (a typo?)");
      }
      break;
  }
  byte(at[0]);
  byte(at[1]);
  return true;
}

// The digits enter the work text as a code's item and not as the bytes "%f", so the end pass meets
// two bytes of text here, not a conversion.
bool walker::on_hundredths(const char* at) {
  add(check_piece::kind::hundredths, at, 2, meaning_of("%f"));
  code_item(2, false, hundredths_forms());
  return true;
}

// The piece is two bytes long but the work text gains one, so lengths in the template and in the
// work text differ from here on.
bool walker::on_hash_escape(const char* at) {
  add(check_piece::kind::escape, at, 2, "one #");
  byte('#');
  return true;
}

// The dispatch row is ignored: the check's own rule for the letter chooses the method. The pointer
// returned is where the scan goes on, so each method must consume exactly what the expander does.
const char* walker::on_modifier(const char* at, const qm::dispatch_row&) {
  const char* letter = at + 1;
  const code_rule* rule = find_rule(*letter);
  // Marking the item as outside makes the walk unbounded, so a code of unknown width cannot make
  // the name look shorter than it may be.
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

// The dropped character gets a piece but no work item, so it does not count towards the length.
void walker::on_end(const char* at) {
  if (*at == '%' || *at == '#') {
    const std::string lone(1, *at);
    add(check_piece::kind::template_end, at, 1, "a lone " + lone + " at the end: dropped");
    say(finding::bad_suffix, at, 1, "a lone " + lone + " at the end of the template is dropped");
  }
}

void walker::add(check_piece::kind type, const char* at, std::size_t len,
                 const std::string& meaning) {
  // The position shown to people counts from 1, the range from 0 with its end excluded: a
  // three-byte code at offset 4 has position 5 and range 4 to 7.
  const std::size_t start = offset(at);
  walk_.pieces.push_back(
      {type, start + 1, std::string(at, len), printable_text(meaning), start, start + len});
}

// The length may differ from that of the piece, as a message often also covers the character after
// the code.
void walker::say(finding kind, const char* at, std::size_t len, std::string message) {
  messages_.add(kind, offset(at), offset(at) + len, std::move(message));
}

// Needs a piece added before it: with an empty list the index size() - 1 would wrap round.
void walker::byte(char c) {
  walk_.items.push_back({walk_.pieces.size() - 1, c});
  grow(1);
}

// When the sum no longer fits, the walk is marked unbounded and longest_scan is left as a lower
// bound.
void walker::grow(std::size_t n) {
  if (!add_saturating(walk_.longest_scan, n)) walk_.unbounded = true;
}

// Ties a code's text to the last piece. The reference returned holds only until the next item is
// pushed, and forms is a span that is not copied, so its array must outlive the walk.
work_item& walker::code_item(std::size_t longest, bool outside,
                             std::span<const std::string_view> forms) {
  work_item item{walk_.pieces.size() - 1};
  item.from_code = true;
  item.longest = longest;
  item.outside = outside;
  item.forms = forms;
  walk_.items.push_back(std::move(item));
  grow(longest);
  if (outside) walk_.unbounded = true;
  return walk_.items.back();
}

// The code's piece and its text in the work text, with what the check
// says of any text it gives.
void walker::code_text(const char* at, std::size_t len, const code_rule& rule,
                       std::size_t longest) {
  const std::string code(at, len);
  // The full code is looked up first, so a code with a selector can have its own meaning; if it
  // has none, the two characters without the suffix are tried.
  std::string meaning = meaning_of(code);
  if (meaning.empty()) meaning = meaning_of(std::string(at, 2));
  add(check_piece::kind::code, at, len, meaning);
  std::size_t widest = longest;
  // A fixed form can be longer than the width passed in, so the larger of them counts.
  for (const std::string_view form : rule.forms) widest = std::max(widest, form.size());
  work_item& item = code_item(widest, rule.outside, rule.forms);
  const std::size_t start = offset(at);
  if (rule.outside) {
    // Whether this happens depends on the value. With a context, check_template() expands the code
    // alone and looks in the result for one of these characters; "%" is among them because the end
    // pass would convert it.
    messages_.add_about_values(
        finding::text_from_outside, start, start + len,
        code + " is a text from outside (" + meaning +
            "): it may contain any character, such as \\ / : * ? \" < > | or a control "
            "character, which many file systems refuse, and a % in it is converted by the "
            "end pass, so the name has no fixed length",
        every_refused() + "%");
    item.refused = every_refused();
  }
  const refused_claim& claim = rule.refused;
  if (*claim.chars != '\0') {
    // An empty condition means that the characters come with every value.
    const bool always = *claim.when == '\0';
    std::string message = code + " gives " + listed(claim.chars);
    if (!always) {
      message += ' ';
      message += claim.when;
    }
    message += ", which many file systems refuse";
    // Only a claim that holds for each value, on a code whose text is not from outside, goes into
    // the item's always set. The others are left to be judged against the real value. Both kinds
    // go into refused, so refused includes always.
    if (always && !rule.outside) {
      messages_.add(claim.kind, start, start + len, std::move(message));
      add_refused(item.always, claim.chars);
    } else {
      messages_.add_about_values(claim.kind, start, start + len, std::move(message), claim.chars);
    }
    add_refused(item.refused, claim.chars);
  }
  if (catalogue_withholds(code)) {
    say(finding::withheld_but_served, at, len,
        code + " is withheld from user interfaces; the expander serves it");
  }
}

// The piece of a code that this camera cannot serve now: it shows nothing.
void walker::shows_nothing(const char* at, std::size_t len, const std::string& why) {
  // The item has width 0 but is still added, so the end pass finds this code between its
  // neighbours as one that gives nothing.
  add(check_piece::kind::code, at, len, "shows nothing on this camera now (" + why + ")");
  code_item(0, false, nothing_shown());
}

// Whether the catalogue offers the code and whether the expander can
// show it now, and what it does when it cannot; true when it can.
bool walker::require_served(const char* at, std::size_t len, const std::string& code,
                            const std::string& offered_as, const std::string& needs,
                            const std::string& otherwise) {
  // Serving and offering are asked under separate names, as "#U2" is served by number but offered
  // as "#U". This method only adds messages; the caller adds the piece.
  const bool served = camera_.serves(code);
  const bool offered = camera_.offers(offered_as);
  if (!served) {
    std::string message =
        "this camera cannot serve " + code + " right now (" + needs + "): " + otherwise;
    if (offered) {
      message += qm::catalogue_guarded(offered_as)
                     ? "; the catalogue offers it all the same, by its own test"
                     : "; the catalogue offers it on every camera";
    }
    // A code that is served but not offered is mentioned only if the catalogue has a test for it;
    // without one there is no test to name as the reason.
    say(finding::not_served, at, len, std::move(message));
  } else if (!offered && qm::catalogue_guarded(offered_as)) {
    say(finding::not_offered_but_served, at, len,
        "the catalogue does not offer " + offered_as +
            " on this camera now, by its own test, but the expander serves " + code);
  }
  return served;
}

const char* walker::plain_code(const char* at, const code_rule& rule) {
  if (rule.letter == 'M' || rule.letter == 'm') {
    const std::string code(at, 2);
    if (!require_served(at, 2, code, code, "eth0 has no hardware address", "it shows nothing")) {
      shows_nothing(at, 2, "no hardware address of eth0");
      return at + 2;
    }
  }
  code_text(at, 2, rule, longest_text(rule));
  // The list is checked after the text is added, so a missing list brings a message but does not
  // lower the longest length.
  if (rule.letter == 'E') check_description_list(at);
  return at + 2;
}

// #E needs the description list, and in it the description of a kind of
// event.
void walker::check_description_list(const char* at) {
  const char* path = qm::paths::event_description_list;
  // Opened only to learn whether the file can be read, which gives that case its own message; the
  // handle is closed before the configuration reader opens the path.
  std::FILE* list = std::fopen(path, "r");
  if (list == nullptr) {
    say(finding::not_served, at, 2,
        std::string("#E needs the event description list, and ") + path +
            " does not exist or cannot be read: #E shows nothing");
    return;
  }
  std::fclose(list);
  // The words come from the second half of event_words. Each description starts as null, so one
  // that is still null after loading was not found, also when the file could not be opened as a
  // configuration.
  qm::event_word kinds[qm::event_half];
  for (std::size_t i = 0; i < qm::event_half; ++i) {
    kinds[i] = {qm::event_words[qm::event_half + i].word, nullptr};
  }
  if (brindle_opencfg(path) != 0) qm::load_event_words("EVENT_DESCRIPTIONS", kinds, qm::event_half);
  bool any = false;
  // The loop does not stop at the first description found, because each loaded one has to be freed
  // here; free() accepts the null ones.
  for (qm::event_word& kind : kinds) {
    any = any || kind.description != nullptr;
    std::free(kind.description);
  }
  if (!any) {
    say(finding::not_served, at, 2,
        std::string("#E finds no description of any kind of trigger (group "
                    "EVENT_DESCRIPTIONS) in ") +
            path + ": #E shows nothing");
  }
}

// Each byte that belongs to no well-formed character, as JSON output and
// the character positions count it: one message each.
void walker::warn_invalid_utf8() {
  const std::string_view text(format_);
  // A valid character is skipped whole, an invalid byte alone: in the bytes C3 28 the C3 gets a
  // message and the "(" after it is read as a character. A step of 0 would never end the loop.
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = utf8_sequence(text.substr(i));
    if (n == 0) {
      messages_.add(finding::invalid_utf8, i, i + 1,
                    "invalid UTF-8: the byte 0x" +
                        shown(static_cast<unsigned char>(text[i])).substr(2) +
                        " starts no valid character; the expander copies the bytes as they stand");
    }
    i += n == 0 ? 1 : n;
  }
}

// The scanner drives the walk by calling the walker's on_ methods in template order. Messages go
// straight into the caller's list, so the result holds only the pieces, the items and the length.
template_walk walk_template(const char* format, const camera_serving& camera,
                            message_list& messages) {
  walker walk(format, camera, messages);
  qm::scan_template(format, nullptr, walk);
  return walk.take();
}

}  // namespace quillmark_tool
