// SPDX-License-Identifier: MIT
// quillmark check: the pieces and warnings that the expander's own scanner
// gives for a template.
#include "template_check.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quillmark_tool::check_piece;
using quillmark_tool::check_report;
using quillmark_tool::check_template;

// What this camera can serve when everything is present.
const std::set<std::string> everything = {"#av", "#al", "#ah", "#gv", "#gl", "#gh", "#Gv", "#Gl",
                                          "#Gh", "#hv", "#hl", "#hh", "#lv", "#ln", "#U"};
const std::set<std::string> nothing = {};

// "position:first words of the message" for each warning.
std::vector<std::string> warnings_of(const check_report& report) {
  std::vector<std::string> out;
  for (const auto& w : report.warnings) out.push_back(std::to_string(w.position) + ":" + w.message);
  return out;
}

struct warning_case {
  const char* name;
  const char* format;
  bool camera_has_everything;
  std::vector<std::string> warnings;  // "position:start of the message"
};

class warnings : public testing::TestWithParam<warning_case> {};

TEST_P(warnings, name_the_position_and_what_the_expander_does) {
  const warning_case& c = GetParam();
  const auto report = check_template(c.format, c.camera_has_everything ? everything : nothing, {});
  const auto got = warnings_of(report);
  ASSERT_EQ(got.size(), c.warnings.size()) << testing::PrintToString(got);
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].rfind(c.warnings[i], 0), 0u) << got[i] << "\n  wanted: " << c.warnings[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    template_check, warnings,
    testing::Values(
        warning_case{"clean", "#e_%Y%m%d_%H%M%S_%f_#s.jpg", true, {}},
        warning_case{
            "colon_and_typo", "#e_%T_#q.jpg", true, {"4:%T gives ':'", "7:#q has no handler"}},
        warning_case{
            "withheld_without_handler", "#op", true, {"1:#op is withheld and has no handler"}},
        warning_case{"withheld_served", "#JF", true, {"1:#JF is withheld", "1:when the image"}},
        warning_case{"image_scale_invalid", "#JX", true, {"1:#JX: the scale is C or F"}},
        warning_case{"not_served_now",
                     "#av#ln#U1",
                     false,
                     {"1:this camera cannot serve #av", "4:this camera cannot serve #ln",
                      "7:this camera cannot serve #U"}},
        warning_case{"served_now", "#av#ln#U1", true, {}},
        warning_case{"sensor_selector", "#ax", true, {"1:#ax: x is no selector"}},
        warning_case{
            "optics_selector", "#lx", true, {"1:#lx: x is no selector (v or n); all three"}},
        warning_case{"sensor_at_end", "#a", true, {"1:#a needs a suffix"}},
        warning_case{"temperature_without_number", "#TC", true, {"1:#TC without a sensor number"}},
        warning_case{"temperature_zero", "#TC0x", true, {"1:#TC0 needs C or F"}},
        warning_case{"temperature_scale", "#TX1", true, {"1:#TX1 needs C or F"}},
        warning_case{
            "temperature_digits", "#TC01", true, {"1:#TC01 reads number 1 and consumes only 1"}},
        warning_case{"fan_without_number", "#Ux", true, {"1:#Ux needs a fan number"}},
        warning_case{"fan_at_end", "a#U", true, {"2:#U needs a suffix"}},
        warning_case{"unknown_strftime",
                     "%q%Ez",
                     true,
                     {"1:%q is not a conversion", "3:%Ez is not a conversion"}},
        warning_case{"strftime_flags_are_fine", "%-d%_5H%EY%Od", true, {}},
        warning_case{"slash_and_controls",
                     "%D%n#hv",
                     true,
                     {"1:%D gives '/'", "3:%n gives a control character", "5:#hv gives '/'"}},
        warning_case{"refused_literals",
                     "a<b|c\x01",
                     true,
                     {"2:the character <", "4:the character |", "6:the character \\x01"}},
        warning_case{"network_colons",
                     "#i#M#m",
                     true,
                     {"1:#i gives ':' for an IPv6", "3:#M gives ':'", "5:#m gives ':'"}},
        warning_case{"lone_end", "x#", true, {"2:a lone # at the end"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(template_check, pieces_follow_the_expander_scan) {
  const auto report = check_template("a%%#e##%f#TC12x#q", everything, {});
  std::vector<std::string> pieces;
  for (const check_piece& p : report.pieces) pieces.push_back(std::to_string(p.position) + p.text);
  EXPECT_EQ(pieces,
            (std::vector<std::string>{"1a", "2%%", "4#e", "6##", "8%f", "10#TC12", "15x", "16#q"}));
  EXPECT_EQ(report.pieces[7].type, check_piece::kind::copied_pair);
}

TEST(template_check, the_size_check_uses_the_fixed_widths) {
  // "#s" 5 + "_" 1 + "%Y" 4 (2 before the pass) = 10 characters after, 8 before.
  EXPECT_TRUE(check_template("#s_%Y", everything, 12).warnings.empty());
  const auto tight = check_template("#s_%Y", everything, 10);
  ASSERT_EQ(tight.warnings.size(), 1u);
  EXPECT_NE(tight.warnings[0].message.find("the longest name is 10 characters"), std::string::npos);
  const auto open = check_template("#e", everything, 64);
  ASSERT_EQ(open.warnings.size(), 1u);
  EXPECT_NE(open.warnings[0].message.find("at least"), std::string::npos);
}

TEST(template_check, knows_every_code_the_dispatch_table_serves) {
  EXPECT_EQ(quillmark_tool::unchecked_letters(), "");
}

}  // namespace
