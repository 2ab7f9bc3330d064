// SPDX-License-Identifier: MIT
#include "check_engine.hpp"

#include "code_reference.hpp"
#include "template_check.hpp"

namespace quillmark_cgi {
namespace {

namespace engine = quillmark_tool;

// The result is a string literal, so checked_piece can keep the bare pointer after the engine's
// report is gone. Several engine kinds share a word: hundredths is reported as "strftime" just
// like strftime_code.
const char* kind_name(engine::check_piece::kind kind) {
  using k = engine::check_piece::kind;
  switch (kind) {
    case k::literal:
      return "literal";
    case k::strftime_code:
    case k::hundredths:
      return "strftime";
    case k::escape:
      return "escape";
    case k::code:
      return "code";
    case k::copied_pair:
      return "copied";
    case k::template_end:
      return "ends";
  }
  return "literal";
}

}  // namespace

checked_template check_template(const std::string& text, std::optional<std::size_t> size) {
  // What this camera serves as the handlers see it, asked anew per request.
  const engine::check_report report = engine::check_template(text.c_str(), size);
  checked_template out;
  // Clamps an offset to the template's length, so that no span built here reaches past the text.
  const auto within = [&text](std::size_t offset) {
    return offset < text.size() ? offset : text.size();
  };
  for (const engine::check_piece& p : report.pieces) {
    // Engine positions count from 1, spans from 0: a two-byte piece at position 3 becomes begin 2,
    // end 4.
    const std::size_t begin = within(p.position - 1);
    out.pieces.push_back(
        {kind_name(p.type), p.text, p.meaning, begin, within(begin + p.text.size())});
  }
  for (const engine::check_warning& w : report.warnings) {
    checked_warning& c = out.warnings.emplace_back();
    c.message = w.message;
    c.severity = w.severity;
    // Unlike a piece's position, these ranges are copied without subtracting 1.
    for (const engine::byte_range& at : w.positions) {
      c.positions.push_back({within(at.start), within(at.end)});
    }
    // A warning without a place gets the empty span 0 to 0, which marks it as about the whole
    // template and keeps front() below valid.
    if (c.positions.empty()) c.positions.push_back({0, 0});
    c.begin = c.positions.front().begin;
    c.end = c.positions.front().end;
  }
  out.longest = report.longest_converted;
  out.longest_before_strftime = report.longest_scan;
  out.unbounded = report.unbounded;
  return out;
}

std::string_view shows_of(std::string_view code) { return engine::shows_of(code); }

}  // namespace quillmark_cgi
