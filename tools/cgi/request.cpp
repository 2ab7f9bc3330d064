// SPDX-License-Identifier: MIT
// The editor's request parser: the query is split, decoded and checked once,
// before anything acts on it.
#include "request.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

#include "utf8.hpp"

namespace quillmark_cgi {
namespace {

// The parameters of a preview, and where each one goes.
enum class field {
  op,
  template_text,
  event,
  event_id,
  trigger,
  window,
  video_source,
  user_string,
  size,
  time,
};

struct parameter {
  std::string_view name;
  field target;
};

constexpr std::array parameters{
    parameter{"op", field::op},
    parameter{"template", field::template_text},
    parameter{"event", field::event},
    parameter{"event_id", field::event_id},
    parameter{"trigger", field::trigger},
    parameter{"window", field::window},
    parameter{"video_source", field::video_source},
    parameter{"user_string", field::user_string},
    parameter{"size", field::size},
    parameter{"time", field::time},
};

const parameter* find_parameter(std::string_view name) {
  for (const parameter& p : parameters) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

refusal bad(std::string message) { return {400, std::move(message)}; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding as a form sends it ("+" is a blank); nullopt when a "%"
// is not followed by two hexadecimal digits.
std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else {
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return out;
}

// A whole decimal number without sign in [0, max].
std::optional<std::uint64_t> unsigned_number(std::string_view text, std::uint64_t max) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || stop != end || value > max) return std::nullopt;
  return value;
}

// SECONDS[:MICROSECONDS], seconds as the camera's time_t holds them.
std::optional<struct timeval> capture_time(std::string_view text) {
  const std::size_t colon = text.find(':');
  const std::string_view seconds = text.substr(0, colon);
  long long s = 0;
  const char* end = seconds.data() + seconds.size();
  const auto [stop, error] = std::from_chars(seconds.data(), end, s);
  if (seconds.empty() || error != std::errc{} || stop != end) return std::nullopt;
  if (s < std::numeric_limits<time_t>::min() || s > std::numeric_limits<time_t>::max()) {
    return std::nullopt;
  }
  std::uint64_t micros = 0;
  if (colon != std::string_view::npos) {
    const auto us = unsigned_number(text.substr(colon + 1), 999999);
    if (!us) return std::nullopt;
    micros = *us;
  }
  struct timeval tv {};
  tv.tv_sec = static_cast<time_t>(s);
  tv.tv_usec = static_cast<suseconds_t>(micros);
  return tv;
}

// Puts one decoded value where its parameter goes.
std::optional<refusal> store(request& r, field target, std::string value) {
  switch (target) {
    case field::op:
      if (value == "codes") {
        r.op = operation::codes;
      } else if (value == "preview") {
        r.op = operation::preview;
      } else if (value == "sequence") {
        r.op = operation::sequence;
      } else {
        return bad("unknown op: expected codes, preview or sequence");
      }
      break;
    case field::template_text:
      r.template_text = std::move(value);
      break;
    case field::event:
      r.event = std::move(value);
      break;
    case field::event_id:
      // The library refuses these too; say so before a context is tried.
      if (value.empty() || value == "." || value == ".." || value.find('/') != std::string::npos) {
        return bad("event_id names a file: it must not be empty, \".\" or \"..\", nor hold \"/\"");
      }
      r.event_id = std::move(value);
      break;
    case field::trigger:
      r.trigger = std::move(value);
      break;
    case field::window:
      r.window = std::move(value);
      break;
    case field::video_source:
      if (!unsigned_number(value, std::numeric_limits<std::uint32_t>::max())) {
        return bad("video_source needs a whole number from 0 to 4294967295");
      }
      r.video_source = std::move(value);
      break;
    case field::user_string:
      r.user_string = std::move(value);
      break;
    case field::size: {
      const auto n = unsigned_number(value, max_buffer_size);
      if (!n) return bad("size needs a whole number from 0 to 65536");
      r.size = static_cast<std::size_t>(*n);
      r.size_given = true;
      break;
    }
    case field::time: {
      const auto tv = capture_time(value);
      if (!tv) return bad("time needs SECONDS[:MICROSECONDS] (microseconds 0 to 999999)");
      r.time = tv;
      break;
    }
  }
  return std::nullopt;
}

std::string unknown_parameter(const std::string& name) {
  // Only a short, printable name is repeated; the answer quotes it as JSON.
  bool printable = name.size() <= 32;
  for (const char c : name) printable = printable && c > 0x20 && c < 0x7f;
  if (!printable) return "unknown parameter";
  return "unknown parameter: " + name;
}

}  // namespace

parsed_request parse_request(std::string_view method, std::string_view query) {
  request r;
  if (method == "HEAD") {
    r.head = true;
  } else if (method != "GET") {
    return refusal{405, "only GET and HEAD are answered"};
  }
  if (query.size() > max_query_bytes) return bad("the query is longer than 8 KiB");

  std::array<bool, parameters.size()> seen{};  // by index: op, then template
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.empty()) continue;  // "a=1&&b=2"
    const std::size_t eq = pair.find('=');
    const auto name = percent_decoded(pair.substr(0, eq));
    const auto value =
        percent_decoded(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
    if (!name || !value) return bad("bad percent-encoding: % must be followed by two hex digits");
    const parameter* p = find_parameter(*name);
    if (p == nullptr) return bad(unknown_parameter(*name));
    const auto index = static_cast<std::size_t>(p - parameters.data());
    if (seen[index]) return bad(std::string(p->name) + " is given twice");
    seen[index] = true;
    if (value->find('\0') != std::string::npos) {
      return bad(std::string(p->name) + " holds a NUL character");
    }
    if (!quillmark_tool::valid_utf8(*value))
      return bad(std::string(p->name) + " is not valid UTF-8");
    if (const auto refused = store(r, p->target, std::move(*value))) return *refused;
  }

  if (!seen[0]) return bad("missing op: expected op=codes, op=preview or op=sequence");
  if (r.op == operation::codes) {
    for (std::size_t i = 1; i < seen.size(); ++i) {
      if (seen[i]) return bad(std::string(parameters[i].name) + " does not belong to op=codes");
    }
    return r;
  }
  if (r.op == operation::sequence) {
    for (std::size_t i = 1; i < seen.size(); ++i) {
      if (seen[i] && parameters[i].target != field::event_id) {
        return bad(std::string(parameters[i].name) + " does not belong to op=sequence");
      }
    }
    if (!r.event_id) return bad("missing event_id: op=sequence needs an event_id");
    return r;
  }
  if (!seen[1]) return bad("missing template: op=preview needs a template");
  if (r.template_text.empty()) return bad("empty template: op=preview needs a template");
  return r;
}

}  // namespace quillmark_cgi
