// SPDX-License-Identifier: MIT
// Temperatures, fan status and the dynamic text against the status cache
// double: what each code shows, what it consumes of the template, and the
// nested expansion of #D.
#include <gtest/gtest.h>
#include <quillmark.h>

#include <cstring>
#include <string>

#include "modifiers/modifiers.hpp"
#include "support/expand.hpp"
#include "support/status_cache_double.hpp"

namespace {

using qm::test::expand;
using qm::test::publish_float;
using qm::test::publish_int;
using qm::test::publish_text;
using qm::test::queries_of;

using status_modifiers = qm::test::status_cache_test;

struct code_case {
  const char* format;
  const char* text;
};

// Sensor 1 reads 23.5 °C and 74.3 °F; sensor 3 has its Celsius reading
// only; sensor 4 reads far too much for 15 characters.
class temperature_sensor : public status_modifiers, public testing::WithParamInterface<code_case> {
 protected:
  void SetUp() override {
    status_modifiers::SetUp();
    publish_float("TEMPERATURE_0", "CELSIUS", 23.5f);
    publish_float("TEMPERATURE_0", "FAHRENHEIT", 74.3f);
    publish_float("TEMPERATURE_2", "CELSIUS", 40.0f);
    publish_float("TEMPERATURE_3", "CELSIUS", 1e30f);
    publish_float("TEMPERATURE_3", "FAHRENHEIT", -1.25f);
  }
};

TEST_P(temperature_sensor, shows_and_consumes) {
  EXPECT_EQ(show(GetParam().format), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(status, temperature_sensor,
                         testing::Values(code_case{"#TC1|", "23.5 |"}, code_case{"#TF1|", "74.3 |"},
                                         code_case{"#TF2|", "0.0 |"},  // no group TEMPERATURE_1
                                         code_case{"#TC3|", "0.0 |"},  // one of the two readings
                                         code_case{"#TC4|#TF4", "100000001504746|-1.2 "},
                                         // what does not name a sensor consumes four characters
                                         code_case{"#TC0ab", "ab"}, code_case{"#TCxab", "ab"},
                                         code_case{"#TX1ab", "ab"}, code_case{"#TC", "C"},
                                         code_case{"#T", ""}, code_case{"a#TC0", "a"},
                                         // as many characters as the sensor number has digits
                                         code_case{"#TC01", "23.5 1"}, code_case{"#TC1x", "23.5 x"},
                                         code_case{"#TC12x", "0.0 x"},
                                         code_case{"#TC4294967295", "0.0 "}));

TEST_F(status_modifiers, temperature_groups_count_from_zero) {
  show("#TC1 #TF1 #TC12");
  EXPECT_EQ(queries_of("TEMPERATURE_0"), 2);
  EXPECT_EQ(queries_of("TEMPERATURE_11"), 1);
}

TEST_F(status_modifiers, a_temperature_that_does_not_fit_ends_the_expansion) {
  publish_float("TEMPERATURE_0", "CELSIUS", 23.5f);
  publish_float("TEMPERATURE_0", "FAHRENHEIT", 74.3f);
  const auto cut = expand("ab#TC1cd", 8, ctx_);  // "23.5 " would end on the end mark
  EXPECT_EQ(cut.text, "ab");
  EXPECT_EQ(cut.result, 0);
  EXPECT_EQ(expand("ab#TC1", 9, ctx_).text, "ab23.5 ");
}

class image_temperature : public status_modifiers, public testing::WithParamInterface<code_case> {};

TEST_P(image_temperature, shows_the_reading_or_the_scale_letter) {
  publish_int("IMAGE TEMPERATURE", "CELSIUS", 31);
  publish_int("IMAGE TEMPERATURE", "FAHRENHEIT", -273);
  EXPECT_EQ(show(GetParam().format), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(status, image_temperature,
                         testing::Values(code_case{"#JC|", "31|"}, code_case{"#JF|", "F|"},
                                         code_case{"#JX|", "X|"}, code_case{"#J", ""},
                                         code_case{"#J#JC", "31"}));

TEST_F(status_modifiers, image_temperatures_are_cut_to_four_characters) {
  publish_int("IMAGE TEMPERATURE", "CELSIUS", 12345);
  publish_int("IMAGE TEMPERATURE", "FAHRENHEIT", -40);
  EXPECT_EQ(show("#JC #JF"), "1234 -40");
  EXPECT_EQ(queries_of("IMAGE TEMPERATURE"), 2);
}

TEST_F(status_modifiers, a_missing_image_temperature_shows_the_scale_letter) {
  EXPECT_EQ(show("#JC"), "C");
  publish_int("IMAGE TEMPERATURE", "CELSIUS", 31);
  EXPECT_EQ(show("#JC"), "C");  // FAHRENHEIT is missing
}

TEST_F(status_modifiers, an_image_temperature_that_does_not_fit_is_dropped) {
  publish_int("IMAGE TEMPERATURE", "CELSIUS", 1234);
  publish_int("IMAGE TEMPERATURE", "FAHRENHEIT", 2253);
  const auto dropped = expand("x#JCy", 6, ctx_);  // the scan goes on at "C"
  EXPECT_EQ(dropped.text, "xCy");
  EXPECT_EQ(dropped.result, 3);
  EXPECT_EQ(expand("x#JCy", 8, ctx_).text, "x1234y");
}

class fan_status : public status_modifiers, public testing::WithParamInterface<code_case> {};

TEST_P(fan_status, shows_and_consumes) {
  publish_text("FAN_0", "FAN STATUS", "running");
  publish_text("FAN_1", "FAN STATUS", "a status longer than fifteen");
  EXPECT_EQ(show(GetParam().format), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(status, fan_status,
                         testing::Values(code_case{"#U1|", "running|"},
                                         code_case{"#U2|", "a status longer|"},
                                         code_case{"#U3|", "|"},  // no group FAN_2
                                         code_case{"#U0ab", "ab"}, code_case{"#Uxab", "ab"},
                                         code_case{"#U", ""}, code_case{"#U01", "running1"},
                                         code_case{"#U12x", "x"}));

TEST_F(status_modifiers, a_fan_status_that_does_not_fit_ends_the_expansion) {
  publish_text("FAN_0", "FAN STATUS", "running");
  const auto cut = expand("ab#U1cd", 10, ctx_);
  EXPECT_EQ(cut.text, "ab");
  EXPECT_EQ(cut.result, 0);
  EXPECT_EQ(expand("ab#U1", 11, ctx_).text, "abrunning");
}

TEST_F(status_modifiers, get_fan_status_keeps_the_last_status_or_zeros) {
  publish_text("FAN_0", "FAN STATUS", "running");
  const char* status = qm::get_fan_status(0);
  EXPECT_STREQ(status, "running");
  EXPECT_EQ(queries_of("FAN_0"), 1);
  EXPECT_EQ(qm::get_fan_status(7), status);
  EXPECT_EQ(std::memcmp(status, std::string(16, '\0').data(), 16), 0);
  EXPECT_EQ(queries_of("FAN_7"), 1);
}

TEST_F(status_modifiers, dynamic_text_is_expanded_with_the_context) {
  publish_text("DYNAMIC_TEXT_IS1", "DYNAMIC_TEXT", "#e cam #v");
  EXPECT_EQ(show("[#D] [#D]"), "[Gate cam 1] [Gate cam 1]");
  EXPECT_EQ(queries_of("DYNAMIC_TEXT_IS1"), 2);
  ctx_->video_source = 2;
  EXPECT_EQ(show("[#D]"), "[]");
  EXPECT_EQ(queries_of("DYNAMIC_TEXT_IS2"), 1);
}

TEST_F(status_modifiers, dynamic_text_is_expanded_one_level_deep) {
  for (const char* text : {"a#Db", "#D#D", "a#D#Db#Dc#D"}) {
    qm::test::clear_status_cache();
    publish_text("DYNAMIC_TEXT_IS1", "DYNAMIC_TEXT", text);
    std::string without = text;
    for (std::size_t at; (at = without.find("#D")) != std::string::npos;) without.erase(at, 2);
    EXPECT_EQ(show("<#D>"), "<" + without + ">") << text;
    EXPECT_EQ(queries_of("DYNAMIC_TEXT_IS1"), 1) << text;
  }
}

TEST_F(status_modifiers, dynamic_text_has_a_state_of_its_own) {
  qm::test::publish_float("PTZ_POSITION_IS1", "PAN_DEG", 10.0f);
  qm::test::publish_float("PTZ_POSITION_IS1", "TILT_DEG", 0.0f);
  qm::test::publish_float("PTZ_POSITION_IS1", "ZOOM_MAG", 1.0f);
  qm::test::publish_uint("PTZ_POSITION_IS1", "ZOOM_NUBLO", 0);
  publish_text("DYNAMIC_TEXT_IS1", "DYNAMIC_TEXT", "#x#x");
  EXPECT_EQ(show("#x #D #x"), "+10.00 +10.00+10.00 +10.00");
  EXPECT_EQ(queries_of("PTZ_POSITION_IS1"), 2);
}

TEST_F(status_modifiers, dynamic_text_gets_no_passthrough_set) {
  publish_text("DYNAMIC_TEXT_IS1", "DYNAMIC_TEXT", "#v");
  EXPECT_EQ(expand("#v #D", 32, ctx_, nullptr, "v").text, "#v 1");
}

TEST_F(status_modifiers, dynamic_text_percent_codes) {
  const struct timeval tv = qm::test::at(1234567890);  // 23:31:30 UTC
  publish_text("DYNAMIC_TEXT_IS1", "DYNAMIC_TEXT", "%H");
  EXPECT_EQ(expand("#D", 32, ctx_, &tv).text, "23");
  EXPECT_EQ(expand("#D", 32, ctx_).text, "%H");
  // Converted by the nested call, then once more by the outer one.
  publish_text("DYNAMIC_TEXT_IS1", "DYNAMIC_TEXT", "%%Y");
  EXPECT_EQ(expand("#D", 32, ctx_, &tv).text, "2009");
}

TEST_F(status_modifiers, dynamic_text_is_cut_to_eighty_characters) {
  const std::string eighty(80, 'd');
  publish_text("DYNAMIC_TEXT_IS1", "DYNAMIC_TEXT", eighty + "cut");
  EXPECT_EQ(show("#D", 128), eighty);
}

TEST_F(status_modifiers, dynamic_text_that_does_not_fit) {
  // Too long for the nested buffer: nothing of it shows, and the rest of
  // the template goes on where it began.
  publish_text("DYNAMIC_TEXT_IS1", "DYNAMIC_TEXT", "0123456789");
  const auto dropped = expand("ab#Dxyz", 10, ctx_);
  EXPECT_EQ(dropped.text, "abxyz");
  EXPECT_EQ(dropped.result, 5);
  // Fits the nested scan, but its converted text reaches the end mark.
  const struct timeval tv = qm::test::at(1234567890);
  publish_text("DYNAMIC_TEXT_IS1", "DYNAMIC_TEXT", "%Y");
  const auto cut = expand("a#D", 6, ctx_, &tv);
  EXPECT_EQ(cut.text, "a");
  EXPECT_EQ(cut.result, 0);
  EXPECT_EQ(expand("a#D", 7, ctx_, &tv).text, "a2009");
}

// A status cache that delivers a number where a text is asked for, or a
// text without its zero: the fan status and the dynamic text end within
// their areas all the same. A dynamic text area not emptied before the
// query holds what the heap held, which memcheck reports whatever it was.
TEST_F(status_modifiers, texts_end_within_their_areas_whatever_is_delivered) {
  qm::test::publish_bytes("FAN_0", "FAN STATUS", std::string(16, 'B'));
  EXPECT_STREQ(qm::get_fan_status(0), std::string(15, 'B').c_str());
  EXPECT_EQ(show("<#U1>"), "<" + std::string(15, 'B') + ">");
  qm::test::publish_bytes("DYNAMIC_TEXT_IS1", "DYNAMIC_TEXT", std::string(81, 'A'));
  EXPECT_EQ(show("<#D>"), "<" + std::string(80, 'A') + ">");
  publish_int("DYNAMIC_TEXT_IS1", "DYNAMIC_TEXT", 0x41414141);  // "AAAA"
  EXPECT_EQ(show("<#D>"), "<AAAA>");
}

TEST_F(status_modifiers, without_a_context_dynamic_text_shows_nothing) {
  publish_text("DYNAMIC_TEXT_IS0", "DYNAMIC_TEXT", "text");
  EXPECT_EQ(expand("<#D>", 32, nullptr).text, "<>");
  EXPECT_EQ(qm::test::all_queries(), 0);
}

}  // namespace
