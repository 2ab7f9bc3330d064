// SPDX-License-Identifier: MIT
// quillmark check: the pieces and warnings that the expander's own scanner
// gives for a template.
#include "template_check.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "platform/paths.hpp"
#include "support/scoped_path.hpp"
#include "support/strftime_calls.hpp"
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

// "severity:position:first words of the message" for each message.
std::vector<std::string> warnings_of(const check_report& report) {
  std::vector<std::string> out;
  for (const auto& w : report.warnings) {
    out.push_back(std::string(quillmark_tool::severity_name(w.severity)) + ":" +
                  std::to_string(w.position) + ":" + w.message);
  }
  return out;
}

struct warning_case {
  const char* name;
  const char* format;
  bool camera_has_everything;
  std::vector<std::string> warnings;  // "severity:position:start of the message"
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

// Errors: what cannot work (no such code or conversion, a bad suffix);
// warnings: a real risk in this template; notes: what is true of every
// value from outside.
INSTANTIATE_TEST_SUITE_P(
    template_check, warnings,
    testing::Values(
        warning_case{"clean", "cam_%Y%m%d_%H%M%S_%f_#s.jpg", true, {}},
        warning_case{"readme_example",
                     "#e_%Y%m%d_%H%M%S_%f_#s.jpg",
                     true,
                     {"note:1:#e is a text from outside (the event name)"}},
        warning_case{"colon_and_typo",
                     "cam_%T_#q.jpg",
                     true,
                     {"warning:5:%T gives ':'", "error:8:#q has no handler"}},
        warning_case{"text_from_outside", "#e", true, {"note:1:#e is a text from outside"}},
        warning_case{"file_name_colon_and_slash",
                     "#f",
                     true,
                     {"note:1:#f is a text from outside",
                      "warning:1:#f gives ':' and '/' in the names of images that the action "
                      "programs pass (/path/SECONDS:MICROSECONDS.jpg)"}},
        warning_case{"video_source_question_mark",
                     "#v#V",
                     true,
                     {"note:1:#v gives '?' for a video source from 10 on",
                      "note:3:#V gives '?' for a video source from 100 on"}},
        warning_case{"withheld_without_handler",
                     "#op",
                     true,
                     {"error:1:#op is withheld and has no handler"}},
        warning_case{
            "withheld_served", "#JF", true, {"note:1:#JF is withheld", "note:1:when the image"}},
        warning_case{"image_scale_invalid", "#JX", true, {"error:1:#JX: the scale is C or F"}},
        warning_case{
            "image_scale_then_conversion",
            "#J%Y",
            true,
            {"error:1:#J%: the scale is C or F; #J shows nothing, and the % then starts %Y"}},
        warning_case{
            "not_served_now",
            "#av#lv#U1",
            false,
            {"warning:1:this camera cannot serve #av", "warning:4:this camera cannot serve #lv",
             "warning:7:this camera cannot serve #U1"}},
        warning_case{"served_now", "#av#lv#TC2", true, {}},
        warning_case{"sensor_selector",
                     "#ax",
                     true,
                     {"error:1:#a takes no selector here (v, l or h): it shows nothing, and the x "
                      "is copied as text"}},
        warning_case{
            "optics_selector", "#lx", true, {"error:1:#lx: x is no selector (v or n); all three"}},
        warning_case{"sensor_at_end", "#a", true, {"error:1:#a needs a suffix"}},
        warning_case{
            "temperature_without_number", "#TC", true, {"error:1:#TC without a sensor number"}},
        warning_case{"temperature_zero", "#TC0x", true, {"error:1:#TC0 needs C or F"}},
        warning_case{"temperature_scale", "#TX1", true, {"error:1:#TX1 needs C or F"}},
        warning_case{"temperature_digits",
                     "#TC01",
                     true,
                     {"warning:1:#TC01 reads number 1 and consumes only 1"}},
        warning_case{"fan_without_number", "#Ux", true, {"error:1:#Ux needs a fan number"}},
        warning_case{"fan_at_end", "a#U", true, {"error:2:#U needs a suffix"}},
        warning_case{"unknown_strftime",
                     "%q%Ek",
                     true,
                     {"error:1:%q is not a conversion", "error:3:%Ek is not a conversion"}},
        warning_case{"strftime_flags_are_fine", "%-d%_5H%EY%Od%Ez", true, {}},
        warning_case{
            "alternative_forms_the_library_accepts", "%OT", true, {"warning:1:%OT gives ':'"}},
        warning_case{"flag_completed_by_percent_pair",
                     "%-%Y",
                     true,
                     {"warning:1:the end pass reads \"%-%\" as one conversion, across %- and %Y"}},
        warning_case{
            "flags_across_the_escape",
            "%###Y",
            true,
            {"warning:1:the end pass reads \"%##Y\" as one conversion, across %#, ## and Y"}},
        warning_case{
            "copied_pair_read_into_a_conversion",
            "%_#5x",
            true,
            {"warning:1:the end pass reads \"%_#5x\" as one conversion, across %_, #5 and x",
             "warning:1:%_#5x gives '/'",
             "warning:3:#5 has no handler and is copied as it stands; the end pass then reads "
             "it into \"%_#5x\""}},
        warning_case{"copied_pair_starts_a_conversion",
                     "#%e",
                     true,
                     {"warning:1:#% is copied as it stands; the end pass then reads \"%e\""}},
        warning_case{"width_from_a_code",
                     "%_#sd",
                     true,
                     {"warning:1:the end pass reads \"%_#sd\" as one conversion, across %_, #s and "
                      "d: #s gives "
                      "digits, which become flags or a width (\"%_00000d\", \"%_99999d\"), at "
                      "most 99999 bytes"}},
        warning_case{"width_from_the_hundredths",
                     "%_%fY",
                     true,
                     {"warning:1:the end pass reads \"%_%fY\" as one conversion, across %_, %f and "
                      "Y: %f gives "
                      "digits, which become flags or a width (\"%_00Y\", \"%_99Y\"), at most 99 "
                      "bytes"}},
        warning_case{"conversion_completed_by_any_text",
                     "%_#e",
                     true,
                     {"warning:1:the end pass reads \"%_\" and the text of #e as one conversion",
                      "note:3:#e is a text from outside"}},
        warning_case{"undefined_but_padded",
                     "%9",
                     true,
                     {"error:1:%9 is not a conversion that strftime defines: it is copied as it "
                      "stands, padded"}},
        warning_case{"blank_before_the_number",
                     "#TC 12x",
                     true,
                     {"warning:1:#TC: the number starts with ' '; the expander reads 12 and "
                      "consumes 2 character(s), \" 1\"; \"2\" is then copied as text"}},
        warning_case{"sign_swallows_text",
                     "#U-1abc",
                     true,
                     {"warning:1:this camera cannot serve #U4294967295",
                      "warning:1:#U: the number starts with '-'; the expander reads 4294967295 "
                      "and consumes 5 character(s), \"-1abc\", which swallows the text \"abc\""}},
        warning_case{"invalid_utf8",
                     "a\xc3(\xe2\x82\xac"
                     "b",
                     true,
                     {"warning:2:invalid UTF-8: the byte 0xc3"}},
        warning_case{"selector_then_code",
                     "#a#e",
                     true,
                     {"error:1:#a takes no selector here (v, l or h): it shows nothing, and the # "
                      "then starts #e",
                      "note:3:#e is a text from outside"}},
        warning_case{"slash_and_controls",
                     "%D%n#hv",
                     true,
                     {"warning:1:%D gives '/'", "warning:3:%n gives a control character",
                      "warning:5:#hv gives '/'"}},
        warning_case{"refused_in_a_copied_pair",
                     "#:",
                     true,
                     {"error:1:#: has no handler", "warning:1:#: gives ':'"}},
        warning_case{"refused_literals",
                     "a<b|c\x01",
                     true,
                     {"warning:2:the character <", "warning:4:the character |",
                      "warning:6:the character \\x01"}},
        warning_case{"network_colons",
                     "#i#M#m",
                     true,
                     {"note:1:#i gives ':' for an IPv6", "warning:3:#M gives ':'",
                      "warning:5:#m gives ':'"}},
        warning_case{"lone_end", "x#", true, {"error:2:a lone # at the end"}}),
    [](const auto& row) { return std::string(row.param.name); });

// One message for one code at several places is one message with all of
// them, in order; a message about the whole template comes last.
TEST(template_check, repeats_are_one_message_with_every_place) {
  const auto report = check_template("#e_#e/x/#q#q", everything, 64);
  const auto got = warnings_of(report);
  ASSERT_EQ(got.size(), 4u) << testing::PrintToString(got);
  EXPECT_EQ(got[0].rfind("note:1:#e is a text from outside", 0), 0u);
  EXPECT_EQ(got[1].rfind("warning:6:the character / is refused", 0), 0u);
  EXPECT_EQ(got[2].rfind("error:9:#q has no handler", 0), 0u);
  EXPECT_EQ(got[3].rfind("note:1:the name has no fixed length", 0), 0u);
  const auto places = [](const quillmark_tool::check_warning& w) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (const auto& at : w.positions) out.emplace_back(at.start, at.end);
    return out;
  };
  using spans = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(places(report.warnings[0]), (spans{{0, 2}, {3, 5}}));
  EXPECT_EQ(places(report.warnings[1]), (spans{{5, 6}, {7, 8}}));
  EXPECT_EQ(places(report.warnings[2]), (spans{{8, 10}, {10, 12}}));
  EXPECT_EQ(places(report.warnings[3]), (spans{{0, 0}}));
  EXPECT_EQ(report.warnings[1].start, 5u);  // the first place
  EXPECT_EQ(report.warnings[1].end, 6u);
}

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
  EXPECT_EQ(tight.warnings[0].message.rfind("the longest name is 8 bytes (8 before the strftime "
                                            "pass) and may not fit in 9 bytes",
                                            0),
            0u);
  EXPECT_EQ(tight.warnings[0].severity, quillmark_tool::check_severity::warning);
  // A name without a fixed length may not fit: true of every value from
  // outside, a note.
  const auto open = check_template("#e", everything, 64);
  ASSERT_EQ(open.warnings.size(), 2u);
  EXPECT_EQ(
      open.warnings[1].message.rfind("the name has no fixed length: it is at least 0 bytes", 0),
      0u);
  EXPECT_EQ(open.warnings[1].severity, quillmark_tool::check_severity::note);
}

// The widths come from the C library: a width pads what it does not
// define, %z takes a width of its own way, and years reach past 9999 where
// the capture time can. Widths above those measured grow as the measured
// ones do, and are exact.
TEST(template_check, widths_are_the_c_library_s) {
  EXPECT_EQ(check_template("[%50q]", everything, {}).longest_converted, 52u);
  std::tm tm{};
  const std::time_t t = 1700000000;
  ASSERT_NE(localtime_r(&t, &tm), nullptr);
  std::vector<char> text(1 << 16);
  for (const char* wide : {"%12z", "%5000d", "%4097z", "%9000q"}) {
    const std::string format = wide;  // not a literal: the compiler frowns on its width
    const std::size_t n = std::strftime(text.data(), text.size(), format.c_str(), &tm);
    const auto report = check_template(wide, everything, {});
    EXPECT_GE(report.longest_converted, n) << wide;
    EXPECT_LE(report.longest_converted, n + 8) << wide;  // a wider year or zone, at most
    EXPECT_FALSE(report.unbounded) << wide;
  }
  EXPECT_GT(std::strftime(text.data(), text.size(), std::string("%12z").c_str(), &tm), 12u);
  // The C library stops a width at INT_MAX; many of them stop at the
  // largest size_t.
  const auto huge = check_template("%99999999999d", everything, {});
  EXPECT_FALSE(huge.unbounded);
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

// A message about values from outside holds for other values, unless the
// context's own values show it: it is then a warning, without "(for other
// values)"; so is a name of the context that does not fit.
TEST(template_check, a_context_shows_what_its_values_show) {
  quillmark_ctx* ctx = quillmark_new("Front", "12", "M1/1", nullptr);
  ASSERT_NE(ctx, nullptr);
  quillmark_tool::check_context context{ctx, timeval{1234567890, 250000}};
  const quillmark_tool::camera_view camera;
  const auto report = check_template("#e_#t_#v", 12, &context, &camera);
  const auto got = warnings_of(report);
  const std::string outside = "is a text from outside";
  const std::vector<std::string> wanted = {
      "note:1:#e " + outside,
      "warning:4:#t " + outside,
      "warning:4:#t gives '/' and '\\' in many triggers (as M1/1), which many file systems "
      "refuse",
      "warning:7:#v gives '?' for a video source from 10 on, which many file systems refuse",
      "warning:1:the name has no fixed length: it is at least 3 bytes and may not fit in 12 "
      "bytes",
  };
  ASSERT_EQ(got.size(), wanted.size()) << testing::PrintToString(got);
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].rfind(wanted[i], 0), 0u) << got[i] << "\n  wanted: " << wanted[i];
    EXPECT_EQ(got[i].ends_with(" (for other values)"), i == 0) << got[i];
  }
  EXPECT_FALSE(report.expansion->fits);
  // The name fits and holds no refused character: every message holds
  // for other values.
  ctx->trigger[2] = '_';
  ctx->video_source = 1;
  const auto fitting = check_template("#e_#t_#v", 64, &context, &camera);
  for (const auto& w : fitting.warnings) {
    EXPECT_TRUE(w.message.ends_with(" (for other values)")) << w.message;
  }
  EXPECT_TRUE(fitting.expansion->fits);
  quillmark_free(ctx);
}

// What the check says of a code follows what this camera serves now: a
// sensor code without its reading shows nothing and its selector is text,
// #M without a hardware address of eth0 shows nothing; neither gives a
// refused character then. Served, they give it every time, and the name
// holds it.
TEST(template_check, claims_follow_the_camera_s_state) {
  const quillmark_tool::camera_view without;
  const quillmark_tool::camera_view with{{"#hv"}, {"#hv", "#M", "#m"}};
  struct row {
    const char* format;
    const quillmark_tool::camera_view& camera;
    std::vector<std::string> pieces;  // text and meaning
    std::string message;              // the one message
    std::string refused;
    std::size_t longest;
  };
  const row rows[] = {
      {"#hv",
       without,
       {"#h:shows nothing on this camera now (no sensor data and limits)", "v:literal text"},
       "warning:1:this camera cannot serve #hv right now (it needs both the sensor data and its "
       "limits from the device): it shows nothing and the v is copied as text",
       "",
       1},
      {"#hv", with, {}, "warning:1:#hv gives '/', which many file systems refuse", "/", 9},
      {"#M",
       without,
       {"#M:shows nothing on this camera now (no hardware address of eth0)"},
       "warning:1:this camera cannot serve #M right now (eth0 has no hardware address): it "
       "shows nothing",
       "",
       0},
      {"#m", with, {}, "warning:1:#m gives ':', which many file systems refuse", ":", 8},
  };
  for (const row& r : rows) {
    const auto report = check_template(r.format, {}, nullptr, &r.camera);
    EXPECT_EQ(warnings_of(report), std::vector<std::string>{r.message}) << r.format;
    EXPECT_EQ(report.refused, r.refused) << r.format;
    EXPECT_EQ(report.refused_always, r.refused) << r.format;
    EXPECT_EQ(report.longest_converted, r.longest) << r.format;
    EXPECT_FALSE(report.unbounded) << r.format;
    if (r.pieces.empty()) continue;
    std::vector<std::string> pieces;
    for (const check_piece& p : report.pieces) pieces.push_back(p.text + ":" + p.meaning);
    EXPECT_EQ(pieces, r.pieces) << r.format;
  }
  // No "always" where the value decides: #f shows any file name.
  for (const auto& w : check_template("#f", everything, {}).warnings) {
    EXPECT_EQ(w.message.find("always"), std::string::npos) << w.message;
  }
  EXPECT_EQ(check_template("#f", everything, {}).refused_always, "");
  // A text from outside may end in a "%" that takes what follows into a
  // conversion: the ':' of %T is then not sure, before it is.
  EXPECT_EQ(check_template("#e%T", everything, {}).refused_always, "");
  EXPECT_EQ(check_template("%T#e", everything, {}).refused_always, ":");
}

// The end pass reads the digits of a code's text as flags or a width and
// goes on past a text that is empty: a later piece completes the
// conversion. The bounds hold for every text the code gives, exactly.
TEST(template_check, joins_follow_digits_and_nothing) {
  struct row {
    const char* format;
    std::size_t longest;
    const char* refused;
    std::string last_piece;  // the meaning of the last piece
  };
  const row rows[] = {
      {"%-%fx", 99, "/", "read by the end pass as part of \"%-%fx\""},
      {"%_%fY", 99, "", "read by the end pass as part of \"%_%fY\""},
      {"%_#pY", 2147483647, "", "read by the end pass as part of \"%_#pY\""},
      {"%_#sd", 99999, "", "read by the end pass as part of \"%_#sd\""},
      {"%_%f%fY", 9999, "", "read by the end pass as part of \"%_%f%fY\""},
  };
  for (const row& r : rows) {
    const auto report = check_template(r.format, everything, {});
    EXPECT_FALSE(report.unbounded) << r.format;
    EXPECT_EQ(report.longest_converted, r.longest) << r.format;
    EXPECT_EQ(report.refused, r.refused) << r.format;
    EXPECT_EQ(report.pieces.back().meaning, r.last_piece) << r.format;
    ASSERT_EQ(report.warnings.size(), 1u) << r.format;
    EXPECT_EQ(report.warnings[0].severity, quillmark_tool::check_severity::warning);
  }
  // #p gives nothing without a preset: "%_Y" is one of the ways.
  const auto preset = check_template("%_#pY", everything, {});
  EXPECT_NE(preset.warnings[0].message.find("#p gives nothing or digits"), std::string::npos)
      << preset.warnings[0].message;
  EXPECT_NE(preset.warnings[0].message.find("\"%_Y\""), std::string::npos);
}

// The longest texts of #i and #lv are what the C library gives: an IPv6
// address without a run of zeros, and the widest float with one decimal.
TEST(template_check, bounds_are_what_the_c_library_gives) {
  char address[INET6_ADDRSTRLEN];
  in6_addr all{};
  std::memset(&all, 0xff, sizeof all);
  ASSERT_NE(inet_ntop(AF_INET6, &all, address, sizeof address), nullptr);
  EXPECT_EQ(check_template("#i", everything, {}).longest_converted, std::strlen(address));
  char optics[64];
  const int widest = std::snprintf(optics, sizeof optics, "%.1f",
                                   static_cast<double>(std::numeric_limits<float>::lowest()));
  EXPECT_EQ(check_template("#lv", everything, {}).longest_converted,
            static_cast<std::size_t>(widest));
  EXPECT_EQ(widest, 42);
}

// What the check asks strftime is about the template's own conversions
// alone: a byte is probed as a flag when a conversion may hold it (against
// a year, "%Y"), a conversion is measured once per run, and a template that
// cannot form one asks nothing. Every format strftime is given is made of
// "%", digits (widths), "Y" and the template's own bytes.
TEST(template_check, strftime_is_asked_only_about_the_template_s_conversions) {
  for (const char* format : {"image-#s.jpg", "#e_%Y%m%d_#s.jpg", "%-5d|%p%%", "x%#Z_%10z"}) {
    const std::string bytes = std::string(format) + "%0123456789Y";
    std::size_t asked = 0;
    {
      const qm::test::strftime_calls calls;
      static_cast<void>(check_template(format, everything, {}));
      for (const std::string& f : calls.formats()) {
        EXPECT_EQ(f.find_first_not_of(bytes), std::string::npos) << format << ": " << f;
        asked += f.find('%') != std::string::npos;
      }
    }
    EXPECT_EQ(asked == 0, std::strchr(format, '%') == nullptr) << format;
    const qm::test::strftime_calls again;
    static_cast<void>(check_template(format, everything, {}));
    EXPECT_EQ(again.formats(), std::vector<std::string>{}) << format << ": measured once per run";
  }
}

TEST(template_check, knows_every_code_the_dispatch_table_serves) {
  EXPECT_EQ(quillmark_tool::unchecked_letters(), "");
}

}  // namespace
