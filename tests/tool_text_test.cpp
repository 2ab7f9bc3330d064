// SPDX-License-Identifier: MIT
// What the quillmark tool and quillmark.cgi write for any bytes: JSON text
// that every reader accepts, templates counted in UTF-8 characters, and
// whether a name fits its buffer.
#include <gtest/gtest.h>
#include <quillmark.h>
#include <sys/time.h>

#include <string>
#include <vector>

#include "json_text.hpp"
#include "name_fit.hpp"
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

// What a terminal may be shown: no control character (C0, DEL or C1) and
// no byte outside a character reaches it, one \xNN per byte; characters
// and the printable ASCII stand as they are.
TEST(tool_text, printable_text_escapes_controls_and_stray_bytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"Gate_1 %Y", "Gate_1 %Y"},
      {"a\x1b[31mb", "a\\x1b[31mb"},
      {std::string("\x00\t\x7f", 3), "\\x00\\x09\\x7f"},
      {"\xc2\x9b\x32J", "\\xc2\\x9b2J"},  // U+009B, a C1 control, then "2J"
      {"\xc2\xa0\xc3\x84\xe2\x82\xac", "\xc2\xa0\xc3\x84\xe2\x82\xac"},  // NBSP, Ä, €
      {"\xff\xc3", "\\xff\\xc3"},
      {"back\\slash", "back\\slash"},
  };
  for (const auto& [bytes, shown] : cases) {
    EXPECT_EQ(quillmark_tool::printable_text(bytes), shown) << json_string(bytes);
  }
}

// What the library returns and leaves decides, and larger buffers where it
// leaves nothing: an empty name fits, a first piece too large for the
// buffer does not, even where twice the buffer still cannot convert it.
TEST(tool_text, a_name_fits_by_what_the_library_returned_and_left) {
  struct fit_case {
    const char* format;
    std::size_t size;
    bool fits;
  };
  const fit_case cases[] = {
      {"#e-#s", 256, true},   {"#e-#s", 6, false},     {"#e-#s", 0, false},    {"#w", 256, true},
      {"#w", 1, true},        {"#w", 0, false},        {"#S%4104Y", 9, false}, {"%12#Sd", 2, false},
      {"%4104Y", 4200, true}, {"%4104Y", 4104, false}, {"#e%Y", 4, false},
  };
  quillmark_ctx* ctx = quillmark_new("Gate", nullptr, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  const struct timeval tv { 0, 0 };
  for (const fit_case& c : cases) {
    const auto into = [&](char* dst, std::size_t size) {
      return formatstring_full(dst, size, c.format, ctx, &tv, nullptr);
    };
    std::vector<char> dst(c.size + 1, '\0');
    const int result = into(dst.data(), c.size);
    EXPECT_EQ(quillmark_tool::name_fits(c.size, result, dst.data(), into), c.fits)
        << c.format << " in " << c.size << " bytes";
  }
  quillmark_free(ctx);
}

}  // namespace
