// SPDX-License-Identifier: MIT
#include "end_pass_messages.hpp"

#include <algorithm>
#include <map>

#include "refused.hpp"
#include "strftime_codes.hpp"

namespace quillmark_tool {
namespace {

// Pieces that the end pass reads as one conversion, for their meanings.
struct conversion_span {
  std::size_t first;  // pieces it reads
  std::size_t last;
  std::string conversion;  // as the end pass reads it, or as the template spells it
  std::string description;
  bool joined;      // across pieces that are not literal text
  bool some_texts;  // read so only for some texts of the codes in it
};

class teller {
 public:
  teller(std::vector<check_piece>& pieces, const std::vector<work_item>& items,
         const end_pass_ways& ways, message_list& messages)
      : pieces_(pieces), items_(items), ways_(ways), messages_(messages) {}

  void tell() {
    warn_refused_bytes();
    say_what_is_read();
    join_pieces();
  }

 private:
  const check_piece& piece_of(std::size_t item) const { return pieces_[items_[item].piece]; }

  // Each refused template byte that the end pass copies as text.
  void warn_refused_bytes() {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const work_item& item = items_[i];
      const auto c = static_cast<unsigned char>(item.byte);
      if (item.from_code || !ways_.copied[i] || !refused_character(c)) continue;
      const check_piece& piece = piece_of(i);
      if (piece.type == check_piece::kind::literal) {
        messages_.add(finding::refused_character, piece.start, piece.end,
                      "the character " + shown(c) + " is refused by many file systems");
      } else {
        messages_.add(finding::refused_character, piece.start, piece.end,
                      piece.text + " gives '" + shown(c) + "', which many file systems refuse");
      }
    }
  }

  // Items from first to last with texts of several forms.
  std::vector<std::size_t> codes_with_forms(std::size_t first, std::size_t last) const {
    std::vector<std::size_t> codes;
    for (std::size_t i = first; i <= last; ++i) {
      if (items_[i].from_code && !items_[i].forms.empty()) codes.push_back(i);
    }
    return codes;
  }

  // "%-, %f and x": the pieces from first to last.
  std::string across(std::size_t first, std::size_t last) const {
    std::string text;
    for (std::size_t p = first; p <= last; ++p) {
      text += (p == first ? "" : p == last ? " and " : ", ") + pieces_[p].text;
    }
    return text;
  }

  // What the end pass reads, conversion by conversion: each "%" whose
  // conversion holds a code's text, or more than one piece, is said.
  void say_what_is_read() {
    std::map<std::size_t, std::vector<const conversion_read*>> by_start;
    for (const conversion_read& r : ways_.reads) by_start[r.start].push_back(&r);
    for (const auto& [start, reads] : by_start) {
      const auto by_text = std::find_if(reads.begin(), reads.end(),
                                        [](const conversion_read* r) { return r->by_any_text; });
      if (by_text != reads.end()) {
        say_completed_by_code(**by_text);
      } else if (std::any_of(reads.begin(), reads.end(), [&](const conversion_read* r) {
                   return !codes_with_forms(r->start, r->last).empty();
                 })) {
        say_read_with_forms(reads);
      } else {
        for (const conversion_read* r : reads) say_read(*r);
      }
    }
  }

  // A conversion of template bytes alone.
  void say_read(const conversion_read& c) {
    const std::size_t first = items_[c.start].piece;
    const std::size_t last = items_[c.last].piece;
    const check_piece& start = pieces_[first];
    const std::string description = describe_conversion(c.conversion);
    bool joined = false;  // pieces after the first that are not plain literal text
    for (std::size_t p = first + 1; p <= last; ++p) {
      if (pieces_[p].type != check_piece::kind::literal) joined = true;
    }
    const std::size_t span_end = pieces_[last].end;
    if (start.type != check_piece::kind::strftime_code) {
      messages_.add(finding::end_pass_join, start.start, span_end,
                    start.text + " is copied as it stands; the end pass then reads \"" +
                        c.conversion + "\" as a conversion: " + description);
      spans_.push_back({first, last, c.conversion, description, false, false});
    } else if (joined) {
      std::string message = "the end pass reads \"" + c.conversion +
                            "\" as one conversion, across " + across(first, last) + ": " +
                            description;
      if (c.last + 1 < items_.size() && items_[c.last + 1].piece == last) {
        message += "; the rest of " + pieces_[last].text + " is then copied as text";
      }
      messages_.add(finding::end_pass_join, start.start, span_end, message);
      for (std::size_t p = first + 1; p <= last; ++p) read_into(pieces_[p], c.conversion);
      spans_.push_back({first, last, c.conversion, description, true, false});
    } else {
      spans_.push_back({first, last, c.conversion, description, false, false});
    }
    if (!c.reading.defined) {
      messages_.add(
          finding::no_such_conversion, start.start, span_end,
          c.conversion +
              " is not a conversion that strftime defines: it is copied as it "
              "stands" +
              std::string(c.reading.longest > c.conversion.size() ? ", padded to its width" : ""));
    }
    if (!c.reading.refused.empty()) {
      messages_.add(finding::refused_character, start.start, span_end,
                    c.conversion + " gives " + listed(c.reading.refused) +
                        ", which many file systems refuse");
    }
  }

  // A pair copied for want of a handler that the end pass then reads into a
  // conversion ("#5" in "%_#5x") is no typo: its message says what follows.
  void read_into(const check_piece& pair, const std::string& conversion) {
    if (pair.type != check_piece::kind::copied_pair) return;
    messages_.amend(pair.start, " (a typo?)",
                    "; the end pass then reads it into \"" + conversion + "\"",
                    finding::end_pass_join);
  }

  // What a code with forms gives, as the end pass reads it: "#p gives
  // nothing or digits, which become flags or a width".
  std::string what_forms_give(std::size_t item) const {
    bool nothing = false;
    bool digits = false;
    std::string other;
    for (const std::string_view form : items_[item].forms) {
      if (form.empty()) {
        nothing = true;
      } else if (form.find_first_not_of("0123456789") == std::string_view::npos) {
        digits = true;
      } else {
        other += (other.empty() ? "\"" : " or \"") + std::string(form) + "\"";
      }
    }
    std::vector<std::string> gives;
    if (nothing) gives.emplace_back("nothing");
    if (digits) gives.emplace_back("digits, which become flags or a width");
    if (!other.empty()) gives.push_back(other + ", which ends the conversion");
    std::string text = piece_of(item).text + " gives ";
    for (std::size_t i = 0; i < gives.size(); ++i) {
      text += (i == 0 ? "" : i + 1 == gives.size() ? " or " : ", ") + gives[i];
    }
    return text;
  }

  // A conversion that reads the text of codes that give digits or nothing:
  // every way it is read, the longest and what it may give.
  void say_read_with_forms(const std::vector<const conversion_read*>& reads) {
    std::vector<const conversion_read*> ways(reads);
    std::stable_sort(ways.begin(), ways.end(), [](const auto* a, const auto* b) {
      return a->reading.longest < b->reading.longest;
    });
    const std::size_t first = items_[ways.front()->start].piece;
    std::size_t last_item = 0;
    std::size_t longest = 0;
    bool unbounded = false;
    std::string refused;
    for (const conversion_read* r : ways) {
      last_item = std::max(last_item, r->last);
      longest = std::max(longest, r->reading.longest);
      unbounded = unbounded || r->reading.unbounded;
      add_refused(refused, r->reading.refused);
    }
    const std::size_t last = items_[last_item].piece;
    // Not empty: some read of this start has a code with forms in its pieces.
    const std::vector<std::size_t> codes = codes_with_forms(ways.front()->start, last_item);
    if (codes.empty()) return;
    std::string gives;
    for (const std::size_t code : codes) {
      gives += (gives.empty() ? "" : "; ") + what_forms_give(code);
    }
    std::string listed_ways;
    for (std::size_t i = 0; i < ways.size(); ++i) {
      if (ways.size() > 3 && i > 0 && i + 1 < ways.size()) {
        if (i == 1) listed_ways += ", ...";
        continue;
      }
      listed_ways += (i == 0 ? "\"" : ", \"") + ways[i]->conversion + "\"";
    }
    std::string spelled;
    for (std::size_t p = first; p <= last; ++p) spelled += pieces_[p].text;
    std::string message = "the end pass reads \"" + spelled + "\" as one conversion, across " +
                          across(first, last) + ": " + gives + " (" + listed_ways + "), " +
                          (unbounded ? "at least " : "at most ") + std::to_string(longest) +
                          " bytes";
    if (!refused.empty()) {
      message += "; it may give " + listed(refused) + ", which many file systems refuse";
    }
    messages_.add(finding::end_pass_join, pieces_[first].start, pieces_[last].end, message);
    const check_piece& code = piece_of(codes.front());
    const std::string description =
        (code.type == check_piece::kind::hundredths ? "read with the hundredths of "
                                                    : "read with the text of ") +
        code.text + " as one conversion in the end pass";
    spans_.push_back({first, last, spelled, description, true, ways.size() > 1});
  }

  void say_completed_by_code(const conversion_read& c) {
    const check_piece& start = piece_of(c.start);
    const check_piece& code = piece_of(c.last);
    const std::string what = code.type == check_piece::kind::hundredths
                                 ? "the hundredths of " + code.text
                                 : "the text of " + code.text;
    messages_.add(finding::end_pass_join, start.start, code.end,
                  "the end pass reads \"" + c.conversion + "\" and " + what +
                      " as one conversion: " + code.text +
                      " completes it, its digits become a width or its text the conversion, so "
                      "the name has no fixed length and may hold what any conversion gives (" +
                      listed(refused_from_any_conversion()) + ")");
    spans_.push_back({items_[c.start].piece, items_[c.last].piece, c.conversion,
                      "completed in the end pass by " + code.text, true, false});
  }

  // Some bytes of the piece are read into a conversion, and some copied.
  bool partly_read(std::size_t piece) const {
    bool read = false;
    bool copied = false;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (items_[i].piece != piece) continue;
      read = read || ways_.read[i];
      copied = copied || ways_.copied[i] || !ways_.read[i];
    }
    return read && copied;
  }

  // Pieces stay the scanner's; a "%" pair takes the literal bytes that its
  // conversion reads, and literal bytes in a row form one piece.
  void join_pieces() {
    std::vector<bool> absorbed(pieces_.size(), false);
    for (const conversion_span& c : spans_) {
      check_piece& first = pieces_[c.first];
      if (first.type == check_piece::kind::strftime_code && first.meaning.empty()) {
        first.meaning = c.description;
      }
      for (std::size_t p = c.first + 1; p <= c.last; ++p) {
        if (!c.joined && first.type == check_piece::kind::strftime_code &&
            pieces_[p].type == check_piece::kind::literal) {
          first.text += pieces_[p].text;
          first.end = pieces_[p].end;
          absorbed[p] = true;
        } else if (pieces_[p].meaning.empty() || pieces_[p].type == check_piece::kind::literal) {
          pieces_[p].meaning =
              !partly_read(p) ? "read by the end pass as part of \"" + c.conversion + "\""
              : c.some_texts  ? "read by the end pass into \"" + c.conversion +
                                   "\" for some texts, else copied as text"
                             : "its first byte ends \"" + c.conversion +
                                   "\" in the end pass; the rest is copied as text";
        }
      }
    }
    std::vector<check_piece> out;
    for (std::size_t p = 0; p < pieces_.size(); ++p) {
      if (absorbed[p]) continue;
      check_piece& piece = pieces_[p];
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
    pieces_ = std::move(out);
  }

  std::vector<check_piece>& pieces_;
  const std::vector<work_item>& items_;
  const end_pass_ways& ways_;
  message_list& messages_;
  std::vector<conversion_span> spans_;
};

}  // namespace

void tell_end_pass(std::vector<check_piece>& pieces, const std::vector<work_item>& items,
                   const end_pass_ways& ways, message_list& messages) {
  teller(pieces, items, ways, messages).tell();
}

}  // namespace quillmark_tool
