// SPDX-License-Identifier: MIT
// Fuzzes quillmark.cgi's request parser over arbitrary queries and methods:
// it answers every input, a refusal with 400 or 405 and a message, a
// request only with valid UTF-8 texts free of NUL and numbers in range;
// a template it accepts, percent-encoded again, parses to itself, and its
// offsets in UTF-16 units are those of the browser; and the
// JSON text of any bytes is valid UTF-8 without raw control characters.
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <variant>

#include "json_text.hpp"
#include "request.hpp"
#include "support/fuzz_input.hpp"
#include "utf16_positions.hpp"

namespace {

using qm::fuzz::violated;

// UTF-8 by its code points, apart from the tools' own reading, which the
// parser and the JSON text writer use: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = c < 0x80   ? 1
                               : c < 0xc0 ? 0
                               : c < 0xe0 ? 2
                               : c < 0xf0 ? 3
                               : c < 0xf8 ? 4
                                          : 0;
    if (length == 0 || text.size() - i < length) return false;
    std::uint32_t point = length == 1 ? c : c & (0x7fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0u) != 0x80u) return false;
      point = (point << 6) | (next & 0x3fu);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < least[length] || (point >= 0xd800 && point <= 0xdfff) || point > 0x10ffff) {
      return false;
    }
    i += length;
  }
  return true;
}

void check_text(const std::string& text) {
  if (!valid_utf8(text)) violated("a text is not valid UTF-8");
  if (text.find('\0') != std::string::npos) violated("a text holds NUL");
}

void check_optional(const std::optional<std::string>& text) {
  if (text) check_text(*text);
}

std::string percent_encoded(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

void check_json(std::string_view bytes) {
  const std::string json = quillmark_tool::json_string(bytes);
  if (!valid_utf8(json)) violated("JSON text is not valid UTF-8");
  for (const char c : json) {
    if (static_cast<unsigned char>(c) < 0x20) violated("raw control character in JSON");
  }
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') violated("JSON unquoted");
}

// The offsets of an accepted template in UTF-16 units: from 0, never
// decreasing, every continuation byte inside a character and given at its
// start, and as many units in all as the text has in UTF-16.
void check_positions(const std::string& text) {
  const quillmark_cgi::utf16_positions units(text);
  std::size_t expected = 0;
  std::size_t character = 0;  // units before the character that holds the byte
  for (std::size_t byte = 0; byte < text.size(); ++byte) {
    const auto c = static_cast<unsigned char>(text[byte]);
    const bool continuation = (c & 0xc0u) == 0x80u;
    if (!continuation) {
      character = expected;
      expected += c >= 0xf0 ? 2 : 1;
    }
    if (units.inside_character(byte) != continuation) violated("inside a character");
    if (units.unit(byte) != character) violated("unit of a byte");
  }
  if (units.unit(text.size()) != expected) violated("units in all");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static constexpr std::string_view methods[] = {"GET", "HEAD", "POST", ""};
  if (size == 0) return 0;
  const std::string_view method = methods[data[0] % 4];
  const std::string_view query(reinterpret_cast<const char*>(data + 1), size - 1);
  check_json(query);

  const auto parsed = quillmark_cgi::parse_request(method, query);
  if (const auto* refused = std::get_if<quillmark_cgi::refusal>(&parsed)) {
    if (refused->status != 400 && refused->status != 405) violated("refused with another status");
    if (refused->message.empty()) violated("refusal without a message");
    check_text(refused->message);
    static constexpr std::string_view known[] = {
        "",       "op",   "template",     "event",       "event_id", "trigger",
        "window", "time", "video_source", "user_string", "size"};
    if (std::find(std::begin(known), std::end(known), refused->parameter) == std::end(known)) {
      violated("a refusal names no parameter of the editor");
    }
    return 0;
  }
  const auto& r = std::get<quillmark_cgi::request>(parsed);
  if (method != "GET" && method != "HEAD") violated("accepted a method other than GET and HEAD");
  if (query.size() > quillmark_cgi::max_query_bytes) violated("accepted a query over 8 KiB");
  if (r.size > quillmark_cgi::max_buffer_size) violated("size out of range");
  if (r.time && (r.time->tv_usec < 0 || r.time->tv_usec > 999999)) violated("microseconds");
  struct tm local {};
  if (r.time && localtime_r(&r.time->tv_sec, &local) == nullptr) violated("no local time");
  if (r.event_id && r.event_id->size() > quillmark_cgi::max_event_id_bytes) violated("event_id");
  for (const auto* text :
       {&r.event, &r.event_id, &r.trigger, &r.window, &r.video_source, &r.user_string}) {
    check_optional(*text);
  }
  if (r.op == quillmark_cgi::operation::sequence) {
    // The id names a file of the sequence folder, and nothing else.
    if (!r.event_id || r.event_id->empty() || *r.event_id == "." || *r.event_id == ".." ||
        r.event_id->find('/') != std::string::npos) {
      violated("op=sequence with an id that names no event file");
    }
    if (r.event || r.trigger || r.window || r.video_source || r.user_string || r.time) {
      violated("op=sequence with a parameter of a preview");
    }
  }
  if (r.op != quillmark_cgi::operation::preview) return 0;
  check_text(r.template_text);
  if (r.template_text.empty()) violated("accepted an empty template");
  check_positions(r.template_text);
  const std::string again = "op=preview&template=" + percent_encoded(r.template_text);
  if (again.size() <= quillmark_cgi::max_query_bytes) {
    const auto reparsed = quillmark_cgi::parse_request("GET", again);
    const auto* same = std::get_if<quillmark_cgi::request>(&reparsed);
    if (same == nullptr || same->template_text != r.template_text) {
      violated("a template does not survive percent-encoding");
    }
  }
  return 0;
}
