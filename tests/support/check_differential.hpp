// SPDX-License-Identifier: MIT
#pragma once

// The template check held against the expander: what formatstring_full
// really gives for a template must be what the check claimed. Shared by the
// differential test and its fuzz target; header-only, so that the fuzz build
// takes it without the test suite.

#include <quillmark.h>
#include <sys/time.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "template_check.hpp"

namespace qm::test {

// The pieces templates are made of.
inline const std::vector<std::string>& template_tokens() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> t = {
        "#f",    "#e",    "#t",   "#w",  "#u",   "#N",   "#s",       "#S",
        "#v",    "#V",    "#c",   "#F",  "#r",   "#R",   "#b",       "#B",
        "#E",    "#n",    "#i",   "#M",  "#m",   "#x",   "#y",       "#Z",
        "#z",    "#p",    "#P",   "#L",  "#TC1", "#TF2", "#TC",      "#TC01",
        "#TC 3", "#TC+1", "#TX1", "#JC", "#JF",  "#JX",  "#U1",      "#U2",
        "#U-1",  "#U 1",  "#Ux",  "#D",  "#av",  "#al",  "#ah",      "#gv",
        "#Gl",   "#hv",   "#hh",  "#ax", "#lv",  "#ln",  "#lx",      "#op",
        "#q",    "#1",    "#{",   "#:",  "#%",   "##",   "%%",       "%f",
        "%",     "#",     "_",    "-",   ".",    "/",    ":",        "?",
        "\\",    "|",     "\t",   " ",   "0",    "5",    "12",       "300",
        "Y",     "d",     "e",    "x",   "q",    "z",    "\xc3\xa4", "\xe2\x82\xac",
        "\xc3",  "\x80",
    };
    // Every strftime conversion byte, with and without E/O, and flags.
    for (const char* c = "aAbBcCdDeFgGhHIjklmMnpPrRsStTuUVwWxXyYzZ+%q"; *c != '\0'; ++c) {
      t.push_back(std::string("%") + *c);
      t.push_back(std::string("%E") + *c);
      t.push_back(std::string("%O") + *c);
    }
    for (const char* flag : {"%-", "%_", "%0", "%^", "%#", "%+", "%E", "%O", "%1", "%9"}) {
      t.emplace_back(flag);
    }
    return t;
  }();
  return all;
}

inline std::string random_template(std::mt19937& random) {
  const auto& t = template_tokens();
  std::uniform_int_distribution<std::size_t> pick(0, t.size() - 1);
  std::uniform_int_distribution<int> length(1, 8);
  std::string format;
  for (int n = length(random); n > 0; --n) format += t[pick(random)];
  return format;
}

// The template with a token put in at a place, both drawn at random.
inline std::string spliced(const std::string& format, std::mt19937& random) {
  const auto& t = template_tokens();
  const std::size_t at = std::uniform_int_distribution<std::size_t>(0, format.size())(random);
  const std::string& token = t[std::uniform_int_distribution<std::size_t>(0, t.size() - 1)(random)];
  return format.substr(0, at) + token + format.substr(at);
}

// The pieces of a report, in order, cover the template byte for byte.
inline std::string pieces_fault(const char* format, const quillmark_tool::check_report& report) {
  std::size_t at = 0;
  for (const quillmark_tool::check_piece& p : report.pieces) {
    if (p.start != at || p.end < p.start || p.position != p.start + 1) {
      return "piece \"" + p.text + "\" starts at byte " + std::to_string(p.start) + ", not " +
             std::to_string(at);
    }
    if (p.text != std::string(format + p.start, p.end - p.start)) {
      return "piece \"" + p.text + "\" is not the template's bytes there";
    }
    at = p.end;
  }
  if (at != std::strlen(format)) {
    return "the pieces end at byte " + std::to_string(at) + " of " +
           std::to_string(std::strlen(format));
  }
  return "";
}

// A name as a message shows it: cut after 100 bytes.
inline std::string shown_name(const std::string& name) {
  return "\"" + (name.size() > 100 ? name.substr(0, 100) + "...\"" : name + "\"");
}

inline bool has_size_warning(const quillmark_tool::check_report& report) {
  for (const quillmark_tool::check_warning& w : report.warnings) {
    if (w.start == 0 && w.end == 0 && w.message.find("may not fit") != std::string::npos) {
      return true;
    }
  }
  return false;
}

struct expansion {
  std::string text;
  int result;
};

inline expansion expand(const char* format, std::size_t size, quillmark_ctx* ctx,
                        const struct timeval* tv) {
  std::vector<char> buffer(size + 1, '\0');
  const int result = formatstring_full(buffer.data(), size, format, ctx, tv, nullptr);
  return {std::string(buffer.data()), result};
}

// What the expander gives for the template with this context and capture
// time, against what the check (run with this size) claimed: no name longer
// than a bound it calls exact, a size warning whenever the name does not
// fit, and every refused character of a name warned about; the whole name
// is the one that full_size bytes hold. Empty when all holds, else what
// failed.
inline std::string differential_fault(const char* format, std::size_t size, quillmark_ctx* ctx,
                                      const struct timeval* tv,
                                      const quillmark_tool::check_report& report,
                                      std::size_t full_size = 1 << 16) {
  const expansion full = expand(format, full_size, ctx, tv);
  const expansion sized = expand(format, size, ctx, tv);
  const std::string when = std::string(tv != nullptr ? "with" : "without") + " a capture time";
  if (!report.unbounded) {
    const std::size_t bound = tv != nullptr ? report.longest_converted : report.longest_scan;
    if (full.result == 0 && !full.text.empty() && bound < full_size - 1) {
      return "the name did not fit in " + std::to_string(full_size) +
             " bytes although the check called it at most " + std::to_string(bound) + " " + when;
    }
    if (full.text.size() > bound) {
      return "the name " + shown_name(full.text) + " has " + std::to_string(full.text.size()) +
             " characters " + when + "; the check said at most " + std::to_string(bound);
    }
  }
  const bool empty_name = full.result == 0 && full.text.empty();
  const bool fits = sized.result != 0 || empty_name;
  if (!fits && !has_size_warning(report)) {
    return "the name " + shown_name(full.text) + " does not fit in " + std::to_string(size) +
           " bytes " + when + " and the check did not warn";
  }
  for (const std::string* text : {&full.text, &sized.text}) {
    for (const char c : *text) {
      if (quillmark_tool::refused_character(static_cast<unsigned char>(c)) &&
          report.refused.find(c) == std::string::npos) {
        return "the name " + shown_name(*text) + " " + when + " holds the refused byte " +
               std::to_string(static_cast<unsigned char>(c)) + " that the check did not warn about";
      }
    }
  }
  return "";
}

}  // namespace qm::test
