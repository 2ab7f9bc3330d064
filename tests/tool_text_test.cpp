// SPDX-License-Identifier: MIT
// What the quillmark tool and quillmark.cgi write for any bytes: JSON text
// that every reader accepts, and templates counted in UTF-8 characters.
#include <gtest/gtest.h>

#include <string>

#include "json_text.hpp"
#include "utf8.hpp"

namespace {

using quillmark_tool::json_string;
using quillmark_tool::utf8_characters;
using quillmark_tool::valid_utf8;

struct text_case {
  const char* name;
  std::string bytes;
  std::string json;        // json_string(bytes)
  std::size_t characters;  // utf8_characters(bytes)
  bool valid;              // valid_utf8(bytes)
};

class any_bytes : public testing::TestWithParam<text_case> {};

TEST_P(any_bytes, are_json_text_and_characters) {
  const text_case& c = GetParam();
  EXPECT_EQ(json_string(c.bytes), c.json);
  EXPECT_EQ(utf8_characters(c.bytes), c.characters);
  EXPECT_EQ(valid_utf8(c.bytes), c.valid);
}

const text_case text_cases[] = {
    {"empty", "", R"("")", 0, true},
    {"ascii", "Gate_1 %Y", R"("Gate_1 %Y")", 9, true},
    {"quote_and_backslash", R"(a"b\c)", R"("a\"b\\c")", 5, true},
    {"control_characters_and_del", std::string("\x00\x01\t\n\x1f\x7f", 6),
     R"("\u0000\u0001\u0009\u000a\u001f\u007f")", 6, true},
    {"two_three_and_four_bytes", "\xc3\x84\xe2\x82\xac\xf0\x9f\x98\x80",
     "\"\xc3\x84\xe2\x82\xac\xf0\x9f\x98\x80\"", 3, true},
    {"highest_code_point", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\"", 1, true},
    {"lone_lead_byte", "\xc4", R"("\u00c4")", 1, false},
    {"stray_continuation", "a\x80z", R"("a\u0080z")", 3, false},
    {"cut_short_before_ascii", "\xe2\x82z", R"("\u00e2\u0082z")", 3, false},
    {"cut_short_at_the_end", "\xf0\x9f\x98", R"("\u00f0\u009f\u0098")", 3, false},
    {"overlong_two_bytes", "\xc0\xaf", R"("\u00c0\u00af")", 2, false},
    {"overlong_three_bytes", "\xe0\x80\xaf", R"("\u00e0\u0080\u00af")", 3, false},
    {"overlong_four_bytes", "\xf0\x80\x80\xaf", R"("\u00f0\u0080\u0080\u00af")", 4, false},
    {"surrogate", "\xed\xa0\x80", R"("\u00ed\u00a0\u0080")", 3, false},
    {"above_u10ffff", "\xf4\x90\x80\x80", R"("\u00f4\u0090\u0080\u0080")", 4, false},
    {"no_lead_byte_f5_to_ff", "\xf5\xff", R"("\u00f5\u00ff")", 2, false},
    {"valid_after_invalid", "\xff\xc3\x84", "\"\\u00ff\xc3\x84\"", 2, false},
};

INSTANTIATE_TEST_SUITE_P(tool_text, any_bytes, testing::ValuesIn(text_cases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
