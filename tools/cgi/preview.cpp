// SPDX-License-Identifier: MIT
// op=preview: the name a template gives, and what the template check says
// about it, in the units the page's text field counts.
#include "preview.hpp"

#include <quillmark.h>

#include <algorithm>
#include <vector>

#include "check_engine.hpp"
#include "example_context.hpp"
#include "json_text.hpp"
#include "name_fit.hpp"
#include "utf16_positions.hpp"

namespace quillmark_cgi {

using quillmark_tool::json_string;

namespace {

// The images an action program names after the first, each after
// quillmark_nextstring: what #s and #S give the rest of a count.
constexpr int next_images = 3;

struct expansion {
  std::string name;
  int result;
  bool fits;
};

expansion expand(const request& r, quillmark_ctx* ctx, const struct timeval& tv) {
  const char* format = r.template_text.c_str();
  const auto into = [&](char* dst, std::size_t size) {
    return formatstring_full(dst, size, format, ctx, &tv, nullptr);
  };
  std::vector<char> dst(r.size + 1, '\0');  // a spare byte keeps it terminated for size 0
  const int result = into(dst.data(), r.size);
  return {dst.data(), result, quillmark_tool::name_fits(r.size, result, dst.data(), into)};
}

const char* boolean(bool value) { return value ? "true" : "false"; }

std::string pieces_json(const checked_template& check, const utf16_positions& units) {
  std::string out = "[";
  for (const checked_piece& p : check.pieces) {
    if (out.size() > 1) out += ',';
    const bool splits = units.inside_character(p.begin) || units.inside_character(p.end);
    out += "{\"kind\":" + json_string(p.kind) + ",\"code\":" + json_string(p.text) +
           ",\"shows\":" + json_string(p.shows) +
           ",\"start\":" + std::to_string(units.unit(p.begin)) +
           ",\"end\":" + std::to_string(units.unit(p.end)) +
           ",\"splits_character\":" + boolean(splits) + "}";
  }
  return out + "]";
}

std::string warnings_json(const checked_template& check, const utf16_positions& units) {
  std::string out = "[";
  for (const checked_warning& w : check.warnings) {
    if (out.size() > 1) out += ',';
    std::string positions = "[";
    for (const byte_span& at : w.positions) {
      if (positions.size() > 1) positions += ',';
      positions += "{\"start\":" + std::to_string(units.unit(at.begin)) +
                   ",\"end\":" + std::to_string(units.unit(at.end)) + "}";
    }
    out += "{\"start\":" + std::to_string(units.unit(w.begin)) +
           ",\"end\":" + std::to_string(units.unit(w.end)) +
           ",\"message\":" + json_string(w.message) + ",\"severity\":\"" +
           quillmark_tool::severity_name(w.severity) + "\",\"positions\":" + positions + "]}";
  }
  return out + "]";
}

// The longest name in bytes. Where the check gives only a lower bound (a
// text from outside, #D), the name this request gives is one such name; a
// name that did not fit is a cut work text, no name, and bounds nothing.
std::size_t longest_bytes(const checked_template& check, const expansion& e) {
  return check.unbounded && e.fits ? std::max(check.longest, e.name.size()) : check.longest;
}

}  // namespace

answer preview(const request& r) {
  quillmark_ctx* ctx = example_context(r);
  if (ctx == nullptr) return no_context_answer(r);
  const struct timeval tv = capture_time_of(r);
  const expansion e = expand(r, ctx, tv);
  std::string next = "[";
  for (int image = 0; image < next_images; ++image) {
    quillmark_nextstring(ctx);
    if (image != 0) next += ',';  // appended, not joined: GCC 12 at -O3 warns (-Wrestrict)
    next += json_string(expand(r, ctx, tv).name);
  }
  quillmark_free(ctx);  // a preview stores no number

  const checked_template check = check_template(
      r.template_text, r.size_given ? std::optional<std::size_t>(r.size) : std::nullopt);
  const utf16_positions units(r.template_text);
  std::string out = "{\"name\":" + json_string(e.name) + ",\"result\":" + std::to_string(e.result) +
                    ",\"fits\":" + boolean(e.fits) + ",\"next\":" + next + "]" +
                    ",\"size\":" + std::to_string(r.size) +
                    ",\"pieces\":" + pieces_json(check, units) +
                    ",\"warnings\":" + warnings_json(check, units) +
                    ",\"longest\":{\"bytes\":" + std::to_string(longest_bytes(check, e)) +
                    ",\"before_strftime\":" + std::to_string(check.longest_before_strftime) +
                    ",\"unbounded\":" + boolean(check.unbounded) + "}}";
  return {200, std::move(out)};
}

}  // namespace quillmark_cgi
