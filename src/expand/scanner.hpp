#pragma once

#include <cstring>

#include "expand/dispatch.hpp"

namespace qm {

// What the scan found at one position of a template.
enum class pair_kind {
  strftime_code,   // "%" and any byte but "f": left for strftime
  passed_through,  // "#" and a byte of the pass-through set: copied unchanged
  unhandled,       // "#" and a byte without a handler: copied unchanged
};

// Where a run of pieces that the scan copies unchanged ends: literal bytes
// and "%" pairs other than "%f". It stops at "#", at "%f", and at the end of
// the template, a lone "%" before it included.
[[nodiscard]] inline const char* end_of_copied_run(const char* p) noexcept {
  for (;;) {
    const char c = *p;
    if (c == '%') {
      if (p[1] == '\0' || p[1] == 'f') return p;
      p += 2;
    } else if (c == '\0' || c == '#') {
      return p;
    } else {
      ++p;
    }
  }
}

// The single scanner of name templates, shared by the expander and by the
// template check. It walks the template once, left to right, and reports
// each piece to the consumer, which decides what the piece becomes:
//
//   bool on_literal(const char* at)                  one literal byte
//   bool on_pair(const char* at, pair_kind kind)     two bytes kept as they are
//   bool on_hundredths(const char* at)               "%f"
//   bool on_hash_escape(const char* at)              "##", one "#"
//   const char* on_modifier(const char* at, const dispatch_row& row)
//                                                    "#" and a served letter;
//                                                    returns where to go on
//   void on_end(const char* at)                      the terminator, or a lone
//                                                    "%" or "#" before it
//
// A consumer returns false (or nullptr) to stop the scan; on_end is then not
// called.
//
// A consumer may also take a whole run of literal bytes and "%" pairs other
// than "%f" at once:
//
//   bool on_copied_run(const char* at, const char* end)
//
// returning false, having written nothing, when the run does not fit whole;
// the scan then reports that run piece by piece as above, so the consumer
// sees exactly the pieces it would have seen without it. Copying a run in
// one go is what keeps the expander near the cost of strftime alone.
template <class Consumer>
void scan_template(const char* p, const char* passthrough, Consumer& consumer) {
  const char* pieces_until = p;  // the end of a run that did not fit whole
  for (;;) {
    if constexpr (requires { consumer.on_copied_run(p, p); }) {
      if (p >= pieces_until) {
        const char* end = end_of_copied_run(p);
        if (end != p) {
          if (consumer.on_copied_run(p, end)) {
            p = end;
          } else {
            pieces_until = end;
          }
        }
      }
    }
    const char c = *p;
    if (c == '\0') {
      consumer.on_end(p);
      return;
    }
    if (c == '%') {
      if (p[1] == '\0') {
        consumer.on_end(p);
        return;
      }
      const bool go_on =
          p[1] == 'f' ? consumer.on_hundredths(p) : consumer.on_pair(p, pair_kind::strftime_code);
      if (!go_on) return;
      p += 2;
      continue;
    }
    if (c == '#') {
      const auto letter = static_cast<unsigned char>(p[1]);
      if (letter == 0) {
        consumer.on_end(p);
        return;
      }
      bool go_on;
      if (passthrough != nullptr && std::strchr(passthrough, letter) != nullptr) {
        go_on = consumer.on_pair(p, pair_kind::passed_through);
      } else if (letter == '#') {
        go_on = consumer.on_hash_escape(p);
      } else if (const dispatch_row* row = find_modifier(letter)) {
        p = consumer.on_modifier(p, *row);
        if (p == nullptr) return;
        continue;
      } else {
        go_on = consumer.on_pair(p, pair_kind::unhandled);
      }
      if (!go_on) return;
      p += 2;
      continue;
    }
    if (!consumer.on_literal(p)) return;
    ++p;
  }
}

}  // namespace qm
