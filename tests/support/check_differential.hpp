// SPDX-License-Identifier: MIT
#pragma once

// The template check held against the expander: what formatstring_full
// really gives for a template must be what the check claimed. Shared by the
// differential test and its fuzz target; header-only, so that the fuzz build
// takes it without the test suite.

#include <quillmark.h>
#include <sys/time.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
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
        "\xc3",  "\x80",  "4100",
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

// Contexts from the defaults to the extremes (sequence number 4294967295,
// video source 100, value_r NaN and 1e12, texts holding "%c", "/" and
// ":"); each owns its texts.
struct context_values {
  const char* event;
  const char* video_source;
  const char* trigger;
  const char* window;
  const char* user_string;
  const char* file_name;
  uint32_t sequence;
  uint32_t value;  // value_c, value_F and value_b
  double rate;
};

inline const std::vector<context_values>& differential_contexts() {
  static const std::vector<context_values> all = {
      {"Gate", "1", nullptr, nullptr, nullptr, nullptr, 1, 0, 0.0},
      {"%c%c/:", "100", "M1/1\\", "%Ec", "%_50Y", "1234567890:250000.jpg", 4294967295u, 4294967295u,
       std::numeric_limits<double>::quiet_NaN()},
      {"", "10", "I1:%", "a/b", "%", nullptr, 99999, 1023, 1e12},
      {"abc%", "0", "P2", nullptr, ":", "/x/%s", 100000, 1048576, -1e12},
      {"E", "9", "M0", "w", "u", nullptr, 7, 5, -std::numeric_limits<double>::infinity()},
  };
  return all;
}

// A context made from one row, or null when none can be made.
inline quillmark_ctx* make_context(const context_values& v) {
  quillmark_ctx* ctx = quillmark_new(v.event, v.video_source, v.trigger, v.window);
  if (ctx == nullptr) return nullptr;
  if (v.user_string != nullptr) ctx->user_string = strdup(v.user_string);
  ctx->start_timestamp = strdup("2023-11-14T22:13:20");
  ctx->host_name = strdup("cam%c/:");               // the cache of #n, as if looked up
  ctx->file_name = const_cast<char*>(v.file_name);  // borrowed, as quillmark() leaves it
  ctx->sequence_number = v.sequence;
  ctx->value_c = v.value;
  ctx->value_F = v.value;
  ctx->value_b = v.value;
  ctx->value_r = v.rate;
  return ctx;
}

// Capture times: ordinary ones, and the widest the C library converts.
inline std::vector<struct timeval> capture_times() {
  std::vector<struct timeval> times = {{1700000000, 456789}, {0, 0}, {951782400, 999999}};
  std::time_t good = 0;
  std::time_t bad = std::numeric_limits<std::time_t>::max();
  std::tm tm{};
  while (bad - good > 1) {
    const std::time_t mid = good + (bad - good) / 2;
    (localtime_r(&mid, &tm) != nullptr ? good : bad) = mid;
  }
  times.push_back({good, 999999});
  return times;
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
// fit, every refused character of a name warned about, and those it says
// every name holds in the name; the whole name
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
  // What the check says every name holds, a name that the end pass
  // converted holds: a claim that follows the camera's state.
  if (tv != nullptr && full.result != 0) {
    for (const char c : report.refused_always) {
      if (full.text.find(c) == std::string::npos) {
        return "the name " + shown_name(full.text) + " " + when + " lacks the refused byte " +
               std::to_string(static_cast<unsigned char>(c)) +
               " that the check says every name holds";
      }
    }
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
