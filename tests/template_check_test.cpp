// SPDX-License-Identifier: MIT
// quillmark check: the pieces and warnings that the expander's own scanner
// gives for a template.
#include "template_check.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/paths.hpp"
#include "support/scoped_path.hpp"
#include "support/temp_dir.hpp"
#include "utf8.hpp"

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
        warning_case{"clean", "cam_%Y%m%d_%H%M%S_%f_#s.jpg", true, {}},
        warning_case{
            "colon_and_typo", "cam_%T_#q.jpg", true, {"5:%T gives ':'", "8:#q has no handler"}},
        warning_case{"text_from_outside", "#e", true, {"1:#e is a text from outside"}},
        warning_case{"file_name_colon_and_slash",
                     "#f",
                     true,
                     {"1:#f is a text from outside", "1:#f gives ':' and '/' always"}},
        warning_case{"video_source_question_mark",
                     "#v#V",
                     true,
                     {"1:#v gives '?' for a video source from 10 on",
                      "3:#V gives '?' for a video source from 100 on"}},
        warning_case{
            "withheld_without_handler", "#op", true, {"1:#op is withheld and has no handler"}},
        warning_case{"withheld_served", "#JF", true, {"1:#JF is withheld", "1:when the image"}},
        warning_case{"image_scale_invalid", "#JX", true, {"1:#JX: the scale is C or F"}},
        warning_case{"image_scale_then_conversion",
                     "#J%Y",
                     true,
                     {"1:#J%: the scale is C or F; #J shows nothing, and the % then starts %Y"}},
        warning_case{"not_served_now",
                     "#av#lv#U1",
                     false,
                     {"1:this camera cannot serve #av", "4:this camera cannot serve #lv",
                      "7:#U1 is a text from outside", "7:this camera cannot serve #U1"}},
        warning_case{"served_now", "#av#lv#TC2", true, {}},
        warning_case{"sensor_selector",
                     "#ax",
                     true,
                     {"1:#a takes no selector here (v, l or h): it shows nothing, and the x is "
                      "copied as text"}},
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
                     "%q%Ek",
                     true,
                     {"1:%q is not a conversion", "3:%Ek is not a conversion"}},
        warning_case{"strftime_flags_are_fine", "%-d%_5H%EY%Od%Ez", true, {}},
        warning_case{"alternative_forms_the_library_accepts", "%OT", true, {"1:%OT gives ':'"}},
        warning_case{"flag_completed_by_percent_pair",
                     "%-%Y",
                     true,
                     {"1:the end pass reads \"%-%\" as one conversion, across %- and %Y"}},
        warning_case{"flags_across_the_escape",
                     "%###Y",
                     true,
                     {"1:the end pass reads \"%##Y\" as one conversion, across %#, ## and Y"}},
        warning_case{"copied_pair_read_into_a_conversion",
                     "%_#5x",
                     true,
                     {"1:the end pass reads \"%_#5x\" as one conversion, across %_, #5 and x",
                      "1:%_#5x gives '/'",
                      "3:#5 has no handler and is copied as it stands; the end pass then reads it "
                      "into \"%_#5x\""}},
        warning_case{"copied_pair_starts_a_conversion",
                     "#%e",
                     true,
                     {"1:#% is copied as it stands; the end pass then reads \"%e\""}},
        warning_case{"width_from_a_code",
                     "%_#sd",
                     true,
                     {"1:the end pass reads \"%_\" and the text of #s as one conversion"}},
        warning_case{"width_from_the_hundredths",
                     "%_%fY",
                     true,
                     {"1:the end pass reads \"%_\" and the hundredths of %f"}},
        warning_case{"undefined_but_padded",
                     "%9",
                     true,
                     {"1:%9 is not a conversion that strftime defines: it is copied as it stands, "
                      "padded"}},
        warning_case{"blank_before_the_number",
                     "#TC 12x",
                     true,
                     {"1:#TC: the number starts with ' '; the expander reads 12 and consumes 2 "
                      "character(s), \" 1\"; \"2\" is then copied as text"}},
        warning_case{
            "sign_swallows_text",
            "#U-1abc",
            true,
            {"1:#U-1abc is a text from outside", "1:this camera cannot serve #U4294967295",
             "1:#U: the number starts with '-'; the expander reads 4294967295 and consumes 5 "
             "character(s), \"-1abc\", which swallows the text \"abc\""}},
        warning_case{"invalid_utf8",
                     "a\xc3(\xe2\x82\xac"
                     "b",
                     true,
                     {"2:invalid UTF-8: the byte 0xc3"}},
        warning_case{
            "selector_then_code",
            "#a#e",
            true,
            {"1:#a takes no selector here (v, l or h): it shows nothing, and the # then starts "
             "#e",
             "3:#e is a text from outside"}},
        warning_case{"slash_and_controls",
                     "%D%n#hv",
                     true,
                     {"1:%D gives '/'", "3:%n gives a control character", "5:#hv gives '/'"}},
        warning_case{
            "refused_in_a_copied_pair", "#:", true, {"1:#: has no handler", "1:#: gives ':'"}},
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
  // "#s" 5 + "_" 1 + "%m" 2 = 8 characters after the pass and before it.
  EXPECT_TRUE(check_template("#s_%m", everything, 10).warnings.empty());
  const auto tight = check_template("#s_%m", everything, 9);
  ASSERT_EQ(tight.warnings.size(), 1u);
  EXPECT_NE(tight.warnings[0].message.find("the longest name is 8 characters"), std::string::npos);
  const auto open = check_template("#e", everything, 64);
  ASSERT_EQ(open.warnings.size(), 2u);
  EXPECT_NE(open.warnings[1].message.find("at least"), std::string::npos);
}

// The widths come from the C library: a width pads what it does not
// define, %z takes a width of its own way, and years reach past 9999 where
// the capture time can.
TEST(template_check, widths_are_the_c_library_s) {
  EXPECT_EQ(check_template("[%50q]", everything, {}).longest_converted, 52u);
  std::tm tm{};
  const std::time_t t = 1700000000;
  ASSERT_NE(localtime_r(&t, &tm), nullptr);
  char zone[64];
  const std::string twelve = "%12z";  // not a literal: the compiler frowns on its width
  const std::size_t z = std::strftime(zone, sizeof zone, twelve.c_str(), &tm);
  EXPECT_GE(check_template("%12z", everything, {}).longest_converted, z);
  EXPECT_GT(z, 12u);
  // A width too large to measure: at least that wide, as the C library
  // stops it at INT_MAX; many of them stop at the largest size_t.
  const auto huge = check_template("%99999999999d", everything, {});
  EXPECT_TRUE(huge.unbounded);
  EXPECT_EQ(huge.longest_converted, static_cast<std::size_t>(INT_MAX));
  std::string many;
  for (int i = 0; i < 4; ++i) many += "%2147483647d";
  const unsigned long long four_widths = std::min<unsigned long long>(SIZE_MAX, 4ULL * INT_MAX);
  EXPECT_EQ(static_cast<unsigned long long>(
                check_template(many.c_str(), everything, {}).longest_converted),
            four_widths);
  if constexpr (sizeof(std::time_t) == 8) {
    EXPECT_GT(check_template("%Y", everything, {}).longest_converted, 4u);
  }
}

TEST(template_check, pieces_cover_the_template_in_bytes) {
  const char* format = "x%-%Y#%e%_#sd\xc3\xa4#TC 12";
  const auto report = check_template(format, everything, {});
  std::size_t at = 0;
  std::string joined;
  for (const check_piece& p : report.pieces) {
    EXPECT_EQ(p.start, at) << p.text;
    EXPECT_EQ(p.position, p.start + 1);
    EXPECT_EQ(p.text, std::string(format + p.start, p.end - p.start));
    joined += p.text;
    at = p.end;
  }
  EXPECT_EQ(joined, format);
}

// With a context the library itself expands the template: the real name,
// whether it fits and the refused characters it holds; the warnings about
// values stay, for other values.
TEST(template_check, a_context_gives_the_real_name) {
  quillmark_ctx* ctx = quillmark_new("Front", "1", "M1/1", nullptr);
  ASSERT_NE(ctx, nullptr);
  quillmark_tool::check_context context{ctx, timeval{1234567890, 250000}};
  const quillmark_tool::camera_view camera;
  const auto report = check_template("#e_%Y_#t_%f", {}, &context, &camera);
  ASSERT_TRUE(report.expansion.has_value());
  EXPECT_EQ(report.expansion->name, "Front_2009_M1/1_25");
  EXPECT_EQ(report.expansion->result, 18);
  EXPECT_TRUE(report.expansion->fits);
  EXPECT_EQ(report.expansion->refused, "/");
  ASSERT_FALSE(report.warnings.empty());
  EXPECT_NE(report.warnings[0].message.find("(for other values)"), std::string::npos);

  const auto tight = check_template("#e_%Y_#t_%f", 10, &context, &camera);
  ASSERT_TRUE(tight.expansion.has_value());
  EXPECT_FALSE(tight.expansion->fits);
  EXPECT_EQ(tight.expansion->result, 0);
  EXPECT_EQ(tight.expansion->whole, "Front_2009_M1/1_25");
  EXPECT_EQ(tight.expansion->refused, "/");  // of the whole name

  context.time.reset();  // no strftime pass: the conversions stay
  EXPECT_EQ(check_template("%Y#e", {}, &context, &camera).expansion->name, "%YFront");
  context.file = "/path/1234567890:250000.jpg";  // through quillmark(): #f and the time from it
  EXPECT_EQ(check_template("%Y_%f_#f", {}, &context, &camera).expansion->name,
            "2009_25_/path/1234567890:250000.jpg");
  quillmark_free(ctx);
}

// #E needs the description list and a description of some kind of
// trigger in it; the check names the path it looked at.
TEST(template_check, event_description_needs_its_list) {
  qm::test::temp_dir dir;
  const std::string list = dir.file("event_desc.list");
  qm::test::scoped_path path(qm::paths::event_description_list, list);
  auto warnings_about_list = [] {
    std::vector<std::string> found;
    for (const auto& w : check_template("#E", everything, {}).warnings) {
      if (w.message.rfind("#E needs", 0) == 0 || w.message.rfind("#E finds", 0) == 0) {
        found.push_back(w.message);
      }
    }
    return found;
  };
  auto missing = warnings_about_list();
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_NE(missing[0].find(list + " does not exist or cannot be read"), std::string::npos);

  qm::test::write_file(list, "[EVENT_VALUES]\nstart = started\n");
  auto no_kinds = warnings_about_list();
  ASSERT_EQ(no_kinds.size(), 1u);
  EXPECT_NE(no_kinds[0].find("no description of any kind of trigger"), std::string::npos);

  qm::test::write_file(list, "[EVENT_DESCRIPTIONS]\nboot = Camera started\n");
  EXPECT_TRUE(warnings_about_list().empty());
}

// What the expander's handlers can show decides; where the catalogue's
// own test says otherwise, the check says so.
TEST(template_check, serving_follows_the_handlers) {
  struct row {
    quillmark_tool::camera_view camera;
    const char* format;
    std::string warning;  // start of the one warning; empty: none
  };
  const row rows[] = {
      {{{"#av"}, {}},
       "#av",
       "this camera cannot serve #av right now (it needs both the sensor "
       "data and its limits from the device): it shows nothing and the v "
       "is copied as text; the catalogue offers it all the same"},
      {{{}, {"#av"}}, "#av", "the catalogue does not offer #av on this camera now"},
      {{{"#av"}, {"#av"}}, "#av", ""},
      {{{}, {"#TC1"}},
       "#TC2",
       "this camera has no reading of temperature sensor 2 right now: #TC2 shows \"0.0 \""},
      {{{}, {"#T2"}}, "#TF2", ""},
      {{{"#U"}, {"#U1"}}, "#U2", "this camera cannot serve #U2 right now"},
  };
  for (const row& r : rows) {
    std::vector<std::string> found;
    for (const auto& w : check_template(r.format, {}, nullptr, &r.camera).warnings) {
      if (w.message.find("outside") == std::string::npos) found.push_back(w.message);
    }
    if (r.warning.empty()) {
      EXPECT_TRUE(found.empty()) << r.format << ": " << testing::PrintToString(found);
    } else {
      ASSERT_EQ(found.size(), 1u) << r.format << ": " << testing::PrintToString(found);
      EXPECT_EQ(found[0].rfind(r.warning, 0), 0u) << found[0];
    }
  }
}

// A conversion is described with its flags and width as strftime applies
// them.
TEST(template_check, conversions_are_described_with_their_flags) {
  const std::pair<const char*, const char*> rows[] = {
      {"%d", "day of the month, 01 to 31"},
      {"%-d", "day of the month, 1 to 31, no padding"},
      {"%_d", "day of the month, 1 to 31, padded with blanks"},
      {"%_H", "hour, 0 to 23, padded with blanks"},
      {"%e", "day of the month, 1 to 31, blank-padded"},
      {"%0e", "day of the month, 1 to 31, padded with zeros"},
      {"%^a", "abbreviated weekday name, in upper case"},
      {"%#Z", "time zone name, in lower case"},
      {"%#a", "abbreviated weekday name, in upper case"},
      {"%#d", "day of the month, 01 to 31, the # changes nothing here"},
      {"%10H", "hour, 00 to 23, at least 10 characters"},
      {"%Oy", "year of the century, 00 to 99, with the locale's alternative digits"},
      {"%q", "not a conversion: copied as it stands"},
      {"%5q", "not a conversion: copied as it stands, padded to its width"},
  };
  for (const auto& [format, meaning] : rows) {
    const auto report = check_template(format, everything, {});
    ASSERT_EQ(report.pieces.size(), 1u) << format;
    EXPECT_EQ(report.pieces[0].meaning, meaning) << format;
  }
}

// A code that ends inside a character of the template ("#TC" and the first
// byte of "Ä") is named by its bytes in a readable form; the messages stay
// valid UTF-8, and a whole character after a code is shown as it stands.
TEST(template_check, messages_name_a_cut_character_by_its_bytes) {
  const std::pair<const char*, const char*> rows[] = {
      {"#TC\xc3\x84", "#TC\\xc3 needs C or F"},
      {"#U\xe2\x82\xac", "#U\\xe2 needs a fan number"},
      {"x#\xc3\xa4", "#\\xc3 has no handler"},
      {"#l\xc3\xa4", "#l\\xc3: \\xc3 is no selector"},
      {"%\xc3\xa4", "%\\xc3 is not a conversion"},
      {"#a\xc3\xa4",
       "#a takes no selector here (v, l or h): it shows nothing, and the \xc3\xa4 is "
       "copied as text"},
      {"#J\xc3\xa4",
       "#J\xc3\xa4: the scale is C or F; #J shows nothing, and the \xc3\xa4 is copied"},
  };
  for (const auto& [format, wanted] : rows) {
    const auto report = check_template(format, everything, {});
    ASSERT_FALSE(report.warnings.empty()) << format;
    const std::string& message = report.warnings[0].message;
    EXPECT_TRUE(quillmark_tool::valid_utf8(message)) << message;
    EXPECT_NE(message.find(wanted), std::string::npos) << message << "\n  wanted: " << wanted;
    // Only a code that ends inside a character says which bytes it takes.
    EXPECT_EQ(message.find(" is the first ") != std::string::npos,
              std::string(wanted).find("\\x") != std::string::npos)
        << message;
  }
}

TEST(template_check, knows_every_code_the_dispatch_table_serves) {
  EXPECT_EQ(quillmark_tool::unchecked_letters(), "");
}

}  // namespace
