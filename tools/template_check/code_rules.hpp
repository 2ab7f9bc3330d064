// SPDX-License-Identifier: MIT
#pragma once

// What the check knows of each code that has a handler: how it reads the
// characters after its letter, how long its text gets before the end pass,
// whether that text comes from outside, which refused characters it gives
// and when, and, for texts of digits or nothing, what the end pass can make
// of them.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "messages.hpp"

namespace quillmark_tool {

// How a code reads the characters after its letter.
enum class suffix {
  none,
  sensor_selector,  // #a #g #G #h: v, l or h, consumed only when a reading is shown
  optics_selector,  // #l: v or n, always consumed
  temperature,      // #T: scale letter and sensor number
  image_scale,      // #J: scale letter, consumed only when a reading is shown
  fan_number,       // #U: fan number
};

// The refused characters a code's text gives.
struct refused_claim {
  const char* chars = "";
  // When: empty for every text the code shows; otherwise the values that
  // give them (a claim about values from outside the template).
  const char* when = "";
  finding kind = finding::refused_character;
};

struct code_rule {
  char letter;
  suffix reads;
  std::size_t width;  // longest text; for outside texts only what is sure to fit
  bool outside;       // the text comes from outside: any character, unbounded
  refused_claim refused = {};
  // Texts that stand for every text the code gives, in the end pass: each
  // text it gives reads as one of them does, none longer (all nines for
  // digits, all zeros for the flags they become, "" where it may give
  // nothing). Empty: any text.
  std::span<const std::string_view> forms = {};
  // The longest text as the C library gives it, measured, in place of width.
  std::size_t (*widest)() = nullptr;
};

const code_rule* find_rule(char letter);

// The longest text of a code.
std::size_t longest_text(const code_rule& rule);

// The texts that stand for the two digits of "%f".
std::span<const std::string_view> hundredths_forms();

// The one form of a code that shows nothing.
std::span<const std::string_view> nothing_shown();

}  // namespace quillmark_tool
