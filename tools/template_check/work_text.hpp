// SPDX-License-Identifier: MIT
#pragma once

// The work text as the scan builds it, byte by byte and code by code: what
// the end pass reads.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace quillmark_tool {

// One byte of the work text that the scan builds, or the text of a code.
struct work_item {
  std::size_t piece;        // the piece it comes from
  char byte = 0;            // a template byte that reaches the work text
  bool from_code = false;   // the text of a code (or of "%f") instead
  std::size_t longest = 0;  // longest such text
  bool outside = false;     // that text may hold anything
  // Texts that stand for every text the code gives (code_rule::forms);
  // empty: any text.
  std::span<const std::string_view> forms = {};
  std::string refused{};  // without forms: the refused characters the text may hold
  std::string always{};   // those it holds whenever it shows
};

}  // namespace quillmark_tool
