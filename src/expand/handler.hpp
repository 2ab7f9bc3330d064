// SPDX-License-Identifier: MIT
#pragma once

#include <quillmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "expand/call_state.hpp"
#include "expand/output.hpp"

namespace qm {

// How a handler ended. The driver turns overflow into the overflow result;
// every other outcome lets the scan go on at modifier_call::resume.
enum class outcome { written, absent, overflow, dropped };

// What a handler of a "#" modifier is given. letter points at the modifier
// letter; the handler sets resume past any suffix it consumes (it starts
// right after the letter). A handler that writes moves out.pos past its
// text; one that ends as overflow leaves out.pos where it was.
struct modifier_call {
  const char* letter;
  const char* resume;
  output& out;
  quillmark_ctx* ctx;
  const struct timeval* tv;
  call_state& state;
};

using handler = outcome (*)(modifier_call&);

// Writes a text of len characters whole, or nothing (overflow).
inline outcome write_text(modifier_call& call, const char* text, std::size_t len) noexcept {
  if (!call.out.fits(len)) return outcome::overflow;
  call.out.put(text, len);
  return outcome::written;
}

// Writes a zero-terminated text; an absent or empty text is absent.
inline outcome write_text(modifier_call& call, const char* text) noexcept {
  if (text == nullptr || *text == '\0') return outcome::absent;
  return write_text(call, text, std::strlen(text));
}

// Fixed-width piece of exactly width decimal digits, zero-padded, as
// "%0*u" prints it; value must be below 10 to the power of width.
inline outcome write_digits(modifier_call& call, uint32_t value, std::size_t width) noexcept {
  if (!call.out.fits(width)) return outcome::overflow;
  call.out.put_digits(value, width);
  return outcome::written;
}

}  // namespace qm
