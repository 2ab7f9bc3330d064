// SPDX-License-Identifier: MIT
// The editor's request parser: the query is split, decoded and checked once,
// before anything acts on it.
#include "request.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <limits>
#include <utility>

#include "utf8.hpp"

namespace quillmark_cgi {
namespace {

struct operation_name {
  std::string_view name;
  operation op;
};

constexpr std::array operations{
    operation_name{"codes", operation::codes},
    operation_name{"preview", operation::preview},
    operation_name{"sequence", operation::sequence},
};

// The operations a parameter belongs to, one bit each.
constexpr unsigned bit(operation op) { return 1U << static_cast<unsigned>(op); }
constexpr unsigned any_op =
    bit(operation::codes) | bit(operation::preview) | bit(operation::sequence);
// The example values of a naming context: a preview's name and the
// catalogue's examples are made with them.
constexpr unsigned with_context = bit(operation::codes) | bit(operation::preview);

// Where each parameter goes.
enum class field {
  op,
  template_text,
  event,
  event_id,
  trigger,
  window,
  video_source,
  user_string,
  time,
  size,
};

struct parameter {
  std::string_view name;
  field target;
  unsigned takes;  // the operations that take it
  unsigned needs;  // the operations that cannot go without it
  bool example;    // an example value of the naming context
};

constexpr unsigned preview_op = bit(operation::preview);
constexpr unsigned sequence_op = bit(operation::sequence);

constexpr std::array parameters{
    parameter{"op", field::op, any_op, any_op, false},
    parameter{"template", field::template_text, preview_op, preview_op, false},
    parameter{"event", field::event, with_context, 0, true},
    parameter{"event_id", field::event_id, with_context | sequence_op, sequence_op, true},
    parameter{"trigger", field::trigger, with_context, 0, true},
    parameter{"window", field::window, with_context, 0, true},
    parameter{"video_source", field::video_source, with_context, 0, true},
    parameter{"user_string", field::user_string, with_context, 0, true},
    parameter{"time", field::time, with_context, 0, true},
    parameter{"size", field::size, preview_op, 0, false},
};

const parameter* find_parameter(std::string_view name) {
  for (const parameter& p : parameters) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// "codes, preview or sequence", each name after the prefix.
std::string operation_names(std::string_view prefix) {
  std::string out;
  for (std::size_t i = 0; i < operations.size(); ++i) {
    out += i == 0 ? "" : i + 1 == operations.size() ? " or " : ", ";
    out += std::string(prefix) + std::string(operations[i].name);
  }
  return out;
}

std::string_view name_of(operation op) {
  for (const operation_name& o : operations) {
    if (o.op == op) return o.name;
  }
  return {};
}

refusal bad(std::string message) { return {400, std::move(message), {}}; }

// A refusal of one parameter's value.
refusal bad_value(std::string_view parameter, std::string message) {
  return {400, std::move(message), std::string(parameter)};
}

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

// SECONDS[:MICROSECONDS] as the quillmark tool's --time takes it: any 64-bit
// number of seconds.
struct given_time {
  long long seconds;
  std::uint64_t micros;
};

std::optional<given_time> time_value(std::string_view text) {
  const std::size_t colon = text.find(':');
  const std::string_view seconds = text.substr(0, colon);
  long long s = 0;
  const char* end = seconds.data() + seconds.size();
  const auto [stop, error] = std::from_chars(seconds.data(), end, s);
  if (seconds.empty() || error != std::errc{} || stop != end) return std::nullopt;
  std::uint64_t micros = 0;
  if (colon != std::string_view::npos) {
    const auto us = unsigned_number(text.substr(colon + 1), 999999);
    if (!us) return std::nullopt;
    micros = *us;
  }
  return given_time{s, micros};
}

// The capture time, when this camera's time_t holds it and the C library
// converts it to local time (what the end pass needs); nothing otherwise.
std::optional<struct timeval> capture_time(const given_time& given) {
  if (!std::in_range<time_t>(given.seconds)) return std::nullopt;
  const auto seconds = static_cast<time_t>(given.seconds);
  tzset();
  struct tm local {};
  if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
  struct timeval tv {};
  tv.tv_sec = seconds;
  tv.tv_usec = static_cast<suseconds_t>(given.micros);
  return tv;
}

// An event id the library can name a sequence file with.
std::optional<refusal> check_event_id(std::string_view value) {
  // The library refuses these too; say so before a context is tried.
  if (value.empty() || value == "." || value == ".." || value.find('/') != std::string::npos) {
    return bad_value(
        "event_id", "event_id names a file: it must not be empty, \".\" or \"..\", nor hold \"/\"");
  }
  if (value.size() > max_event_id_bytes) {
    return bad_value("event_id", "event_id names a file: it may hold at most " +
                                     std::to_string(max_event_id_bytes) + " bytes");
  }
  return std::nullopt;
}

// Puts one decoded value where its parameter goes.
std::optional<refusal> store(request& r, const parameter& p, std::string value) {
  switch (p.target) {
    case field::op:
      for (const operation_name& o : operations) {
        if (o.name == value) {
          r.op = o.op;
          return std::nullopt;
        }
      }
      return bad_value(p.name, "unknown op: expected " + operation_names(""));
    case field::template_text:
      r.template_text = std::move(value);
      break;
    case field::event:
      r.event = std::move(value);
      break;
    case field::event_id:
      if (auto refused = check_event_id(value)) return refused;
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
        return bad_value(p.name, "video_source needs a whole number from 0 to 4294967295");
      }
      r.video_source = std::move(value);
      break;
    case field::user_string:
      r.user_string = std::move(value);
      break;
    case field::time: {
      const auto given = time_value(value);
      if (!given) {
        return bad_value(p.name, "time needs SECONDS[:MICROSECONDS] (microseconds 0 to 999999)");
      }
      r.time = capture_time(*given);
      if (!r.time) return bad_value(p.name, "the capture time cannot be converted to local time");
      break;
    }
    case field::size: {
      const auto n = unsigned_number(value, max_buffer_size);
      if (!n) return bad_value(p.name, "size needs a whole number from 0 to 65536");
      r.size = static_cast<std::size_t>(*n);
      r.size_given = true;
      break;
    }
  }
  r.context_given = r.context_given || p.example;
  return std::nullopt;
}

std::string unknown_parameter(const std::string& name) {
  // Only a short, printable name is repeated; the answer quotes it as JSON.
  bool printable = name.size() <= 32;
  for (const char c : name) printable = printable && c > 0x20 && c < 0x7f;
  if (!printable) return "unknown parameter";
  return "unknown parameter: " + name;
}

// After the last parameter: each one belongs to the operation, and the
// operation has what it needs.
std::optional<refusal> check_operation(const request& r,
                                       const std::array<bool, parameters.size()>& seen) {
  const unsigned op = bit(r.op);
  const std::string op_text = "op=" + std::string(name_of(r.op));
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const parameter& p = parameters[i];
    if (seen[i] && (p.takes & op) == 0) {
      return bad_value(p.name, std::string(p.name) + " does not belong to " + op_text);
    }
    if (!seen[i] && (p.needs & op) != 0) {
      const bool vowel = std::string_view("aeiou").find(p.name.front()) != std::string_view::npos;
      return bad("missing " + std::string(p.name) + ": " + op_text + " needs " +
                 (vowel ? "an " : "a ") + std::string(p.name));
    }
  }
  if (r.op == operation::preview && r.template_text.empty()) {
    return bad_value("template", "empty template: " + op_text + " needs a template");
  }
  return std::nullopt;
}

}  // namespace

parsed_request parse_request(std::string_view method, std::string_view query) {
  request r;
  if (method == "HEAD") {
    r.head = true;
  } else if (method != "GET") {
    return refusal{405, "only GET and HEAD are answered", {}};
  }
  if (query.size() > max_query_bytes) return bad("the query is longer than 8 KiB");

  std::array<bool, parameters.size()> seen{};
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
    if (seen[index]) return bad_value(p->name, std::string(p->name) + " is given twice");
    seen[index] = true;
    if (value->find('\0') != std::string::npos) {
      return bad_value(p->name, std::string(p->name) + " holds a NUL character");
    }
    if (!quillmark_tool::valid_utf8(*value)) {
      return bad_value(p->name, std::string(p->name) + " is not valid UTF-8");
    }
    if (auto refused = store(r, *p, std::move(*value))) return *refused;
  }
  if (!seen[0]) return bad("missing op: expected " + operation_names("op="));
  if (auto refused = check_operation(r, seen)) return *refused;
  return r;
}

}  // namespace quillmark_cgi
