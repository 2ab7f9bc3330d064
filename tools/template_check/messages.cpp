// SPDX-License-Identifier: MIT
#include "messages.hpp"

#include <algorithm>
#include <utility>

#include "utf8.hpp"

namespace quillmark_tool {

// There is no default label, so GCC and Clang can report a kind that has no case (-Wswitch).
check_severity severity_of(finding kind) {
  switch (kind) {
    case finding::no_such_code:
    case finding::no_such_conversion:
    case finding::bad_suffix:
      return check_severity::error;
    case finding::refused_character:
    case finding::not_served:
    case finding::may_not_fit:
    case finding::end_pass_join:
    case finding::number_read_otherwise:
    case finding::invalid_utf8:
      return check_severity::warning;
    case finding::text_from_outside:
    case finding::no_fixed_length:
    case finding::refused_for_some_values:
    case finding::withheld_but_served:
    case finding::not_offered_but_served:
    case finding::shows_nothing_at_times:
      return check_severity::note;
  }
  // Reached only by a value that is none of the enumerators.
  return check_severity::warning;
}

std::string shown(unsigned char c) { return printable_text(std::string(1, static_cast<char>(c))); }

// Control characters are gathered into one phrase at the end, wherever they stand: a colon, a
// newline and a slash give "':', '/' and a control character". Other characters are not merged, so
// one given twice is listed twice. Empty input gives an empty text.
std::string listed(std::string_view chars) {
  std::vector<std::string> names;
  bool control = false;
  for (const char c : chars) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      control = true;
    } else {
      std::string name(1, '\'');  // appended, not joined: GCC 12 at -O3 warns (-Wrestrict)
      name += shown(u);
      name += '\'';
      names.push_back(std::move(name));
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

void message_list::add(finding kind, std::size_t start, std::size_t end, std::string message) {
  // The note on a cut character is added after the escaping, so the whole character appears in it
  // as it is.
  found_.push_back({kind, {start, end}, printable_text(message) + cut_character(start, end)});
}

void message_list::add_about_values(finding kind, std::size_t start, std::size_t end,
                                    std::string message, std::string shown_by) {
  add(kind, start, end, std::move(message));
  // Relies on add having just put this message last.
  found_.back().about_values = true;
  found_.back().shown_by = std::move(shown_by);
}

void message_list::add_whole(finding kind, std::string message, bool about_values) {
  // The empty range {0, 0} marks the whole template; amend and take recognise it by its end.
  found_.push_back({kind, {0, 0}, printable_text(message), about_values});
}

void message_list::amend(std::size_t start, std::string_view suffix, const std::string& replacement,
                         finding kind) {
  for (found_message& m : found_) {
    // The range test leaves out messages about the whole template, which also start at 0. The
    // suffix must still be the last text, so amend has to run before judge_values adds its own
    // ending.
    if (m.at.start == start && m.at.end > m.at.start && m.message.ends_with(suffix)) {
      m.message.resize(m.message.size() - suffix.size());
      m.message += printable_text(replacement);
      m.kind = kind;
    }
  }
}

void message_list::judge_values(const std::function<bool(const found_message&)>& shown) {
  // Meant for one call: a second would add the ending again to messages whose values are not
  // shown.
  for (found_message& m : found_) {
    if (!m.about_values) continue;
    if (shown(m)) {
      m.shown = true;
    } else {
      m.message += " (for other values)";
    }
  }
}

// Where the bytes from start to end stop inside a character of the
// template, which bytes of which character they take.
std::string message_list::cut_character(std::size_t start, std::size_t end) const {
  // Steps back from the end over at most four bytes, the longest UTF-8 sequence, to the lead byte
  // of the last character.
  for (std::size_t lead = end; lead > start && end - lead < 4;) {
    --lead;
    const std::string_view rest = format_.substr(lead);
    const std::size_t n = utf8_sequence(rest);
    if (n == 0 && (static_cast<unsigned char>(format_[lead]) & 0xc0) == 0x80) continue;
    // The character ends within the range, or the byte starts no valid one.
    if (lead + n <= end) return "";
    // With a three-byte character and a range that stops after its second byte, the lead is two
    // back and taken is 2.
    const std::size_t taken = end - lead;
    return " (" + printable_text(rest.substr(0, taken)) + " is the first " +
           (taken == 1 ? std::string("byte") : std::to_string(taken) + " bytes") + " of " +
           std::string(rest.substr(0, n)) + ")";
  }
  return "";
}

std::vector<check_warning> message_list::take() {
  // The stable sort keeps messages with the same start in the order they were found.
  std::stable_sort(found_.begin(), found_.end(),
                   [](const found_message& a, const found_message& b) {
                     const bool a_whole = a.at.end == 0;
                     const bool b_whole = b.at.end == 0;
                     if (a_whole != b_whole) return b_whole;
                     return a.at.start < b.at.start;
                   });
  std::vector<check_warning> out;
  for (found_message& m : found_) {
    // The severities are ordered note, warning, error, so max lifts a shown note to a warning and
    // leaves an error alone.
    const check_severity severity =
        m.shown ? std::max(severity_of(m.kind), check_severity::warning) : severity_of(m.kind);
    const auto same = std::find_if(out.begin(), out.end(), [&](const check_warning& w) {
      return w.severity == severity && w.message == m.message;
    });
    if (same != out.end()) {
      // Equal starts are neighbours after the sort, so looking at the last position is enough to
      // keep a place from being listed twice.
      if (m.at.start != same->positions.back().start) same->positions.push_back(m.at);
      continue;
    }
    const std::string text(format_.substr(m.at.start, m.at.end - m.at.start));
    out.push_back(
        {m.at.start + 1, text, std::move(m.message), m.at.start, m.at.end, severity, {m.at}});
  }
  // The texts were moved out above, so the list starts empty again.
  found_.clear();
  return out;
}

}  // namespace quillmark_tool
