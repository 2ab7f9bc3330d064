// SPDX-License-Identifier: MIT
#pragma once

#include <cstring>

#include "expand/dispatch.hpp"
#include "expand/output.hpp"

namespace qm {

// What the scan found at one position of a template.
enum class pair_kind {
  strftime_code,   // "%" and any byte but "f": left for strftime
  passed_through,  // "#" and a byte of the pass-through set: copied unchanged
  unhandled,       // "#" and a byte without a handler: copied unchanged
};

// Copies the run of pieces that the scan copies unchanged, starting at p:
// literal bytes and "%" pairs other than "%f". The run stops at "#", at
// "%f", and at the end of the template, a lone "%" before it included. Each
// piece is written only when it ends strictly before the end mark, as the
// expander writes any piece. Returns where the run ends, or nullptr when a
// piece did not fit; out.pos then stands where that piece would have begun.
// One walk finds and copies the run, with one bound test per piece.
[[nodiscard]] inline const char* copy_copied_run(const char* p, output& out) noexcept {
  char* w = out.pos;
  char* const last = out.end_mark - 1;  // the write position may reach it, not pass it
  for (;;) {
    const char c = *p;
    if (static_cast<unsigned char>(c) > '%') {
      // the common literal: letters, digits and most punctuation
    } else if (c == '%') {
      if (p[1] == '\0' || p[1] == 'f') break;
      if (w + 2 > last) {  // the pair does not fit
        out.pos = w;
        return nullptr;
      }
      std::memcpy(w, p, 2);
      w += 2;
      p += 2;
      continue;
    } else if (c == '#' || c == '\0') {
      break;
    }
    if (w == last) {  // the literal does not fit
      out.pos = w;
      return nullptr;
    }
    *w++ = c;
    ++p;
  }
  out.pos = w;
  return p;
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
// A consumer that writes into an output may also take each run of literal
// bytes and "%" pairs other than "%f" at once:
//
//   const char* on_copied_run(const char* at)
//
// returning where the run ends, or nullptr to stop the scan; it sees
// neither on_literal nor on_pair for such pieces. copy_copied_run does that
// work, writing each piece under the same bound that on_literal and on_pair
// would apply, so the text and its cut are the ones the pieces would give.
// Copying a run in one walk is what keeps the expander near the cost of
// strftime alone.
template <class Consumer>
void scan_template(const char* p, const char* passthrough, Consumer& consumer) {
  for (;;) {
    if constexpr (requires { consumer.on_copied_run(p); }) {
      p = consumer.on_copied_run(p);
      if (p == nullptr) return;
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
