// SPDX-License-Identifier: MIT
// The PTZ codes against the status cache double: what they show, and how
// often each group is asked for in one expansion.
#include <gtest/gtest.h>
#include <quillmark.h>

#include <string>

#include "support/expand.hpp"
#include "support/status_cache_double.hpp"

namespace {

using qm::test::expand;
using qm::test::queries_of;

void publish_position(const std::string& group, float pan, float tilt, float zoom_mag,
                      uint32_t zoom_nublo) {
  qm::test::publish_float(group, "PAN_DEG", pan);
  qm::test::publish_float(group, "TILT_DEG", tilt);
  qm::test::publish_float(group, "ZOOM_MAG", zoom_mag);
  qm::test::publish_uint(group, "ZOOM_NUBLO", zoom_nublo);
}

void publish_preset(const std::string& group, const std::string& name, int32_t number) {
  qm::test::publish_text(group, "PRESET_NAME", name);
  qm::test::publish_int(group, "PRESET_NBR", number);
}

using ptz_modifiers = qm::test::status_cache_test;

struct position_case {
  float pan, tilt, zoom_mag;
  uint32_t zoom_nublo;
  const char* format;
  const char* text;
};

class ptz_position_values : public ptz_modifiers,
                            public testing::WithParamInterface<position_case> {};

TEST_P(ptz_position_values, are_formatted) {
  const position_case& c = GetParam();
  publish_position("PTZ_POSITION_IS1", c.pan, c.tilt, c.zoom_mag, c.zoom_nublo);
  EXPECT_EQ(show(c.format), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    ptz, ptz_position_values,
    testing::Values(position_case{10.0f, -5.25f, 1.0f, 0, "#x/#y", "+10.00/-5.25"},
                    position_case{0.0f, 0.0f, 2.0f, 1500, "#Z,#z", "2.0,1500"},
                    position_case{-0.004f, 179.996f, 0.05f, 0, "#x #y #Z", "-0.00 +180.00 0.1"},
                    position_case{0.0f, 0.0f, 1.0f, 4294967295u, "#z", "4294967295"},
                    // a number is cut to its first 15 characters
                    position_case{1e20f, -3e38f, 1e16f, 0, "#x|#y|#Z",
                                  "+10000000200408|-30000000054977|100000002725642"}));

TEST_F(ptz_modifiers, the_channel_is_the_video_source) {
  publish_position("PTZ_POSITION_IS1", 1.0f, 2.0f, 3.0f, 4);
  publish_position("PTZ_POSITION_IS12", 5.0f, 6.0f, 7.0f, 8);
  ctx_->video_source = 12;
  EXPECT_EQ(show("#x #z"), "+5.00 8");
  EXPECT_EQ(queries_of("PTZ_POSITION_IS12"), 1);
  EXPECT_EQ(queries_of("PTZ_POSITION_IS1"), 0);
}

TEST_F(ptz_modifiers, a_found_group_is_asked_for_once_per_call) {
  publish_position("PTZ_POSITION_IS1", 1.0f, 2.0f, 3.0f, 4);
  publish_preset("PTZ_PRESET_IS1", "Door", 7);
  qm::test::publish_text("PTZ_LOCATION_IS1", "ZONE_NAME", "Yard");
  EXPECT_EQ(show("#x#y#z#Z #p#P#p #L#L"), "+1.00+2.0043.0 7Door7 YardYard");
  EXPECT_EQ(queries_of("PTZ_POSITION_IS1"), 1);
  EXPECT_EQ(queries_of("PTZ_PRESET_IS1"), 1);
  EXPECT_EQ(queries_of("PTZ_LOCATION_IS1"), 1);

  // The next call asks afresh and sees what is published now.
  publish_position("PTZ_POSITION_IS1", -1.0f, 2.0f, 3.0f, 4);
  EXPECT_EQ(show("#x#x"), "-1.00-1.00");
  EXPECT_EQ(queries_of("PTZ_POSITION_IS1"), 2);
}

TEST_F(ptz_modifiers, a_missing_group_is_asked_for_by_every_modifier) {
  EXPECT_EQ(show("<#x#y#z#Z#p#P#L>"), "<>");
  EXPECT_EQ(queries_of("PTZ_POSITION_IS1"), 4);
  EXPECT_EQ(queries_of("PTZ_PRESET_IS1"), 2);
  EXPECT_EQ(queries_of("PTZ_LOCATION_IS1"), 1);
}

TEST_F(ptz_modifiers, a_group_without_all_its_keys_shows_nothing) {
  qm::test::publish_float("PTZ_POSITION_IS1", "PAN_DEG", 1.0f);
  qm::test::publish_float("PTZ_POSITION_IS1", "TILT_DEG", 2.0f);
  qm::test::publish_float("PTZ_POSITION_IS1", "ZOOM_MAG", 3.0f);
  qm::test::publish_text("PTZ_PRESET_IS1", "PRESET_NAME", "Door");
  EXPECT_EQ(show("<#x#Z#P>"), "<>");
  EXPECT_EQ(queries_of("PTZ_POSITION_IS1"), 2);
}

TEST_F(ptz_modifiers, preset_numbers) {
  publish_preset("PTZ_PRESET_IS1", "Door", 0);
  EXPECT_EQ(show("#p"), "0");
  publish_preset("PTZ_PRESET_IS1", "Door", -1);
  EXPECT_EQ(show("<#p>#P"), "<>Door");
  EXPECT_EQ(queries_of("PTZ_PRESET_IS1"), 2);  // a negative number is still a preset found
  publish_preset("PTZ_PRESET_IS1", "Door", 2147483647);
  EXPECT_EQ(show("#p"), "2147483647");
}

TEST_F(ptz_modifiers, names_are_shown_to_their_end_and_may_be_empty) {
  const std::string longest_preset(31, 'p');
  const std::string longest_zone(64, 'z');
  publish_preset("PTZ_PRESET_IS1", longest_preset + "cut", 1);
  qm::test::publish_text("PTZ_LOCATION_IS1", "ZONE_NAME", longest_zone + "cut");
  EXPECT_EQ(show("#P|#L", 128), longest_preset + "|" + longest_zone);

  publish_preset("PTZ_PRESET_IS1", "", 1);
  qm::test::publish_text("PTZ_LOCATION_IS1", "ZONE_NAME", "");
  EXPECT_EQ(show("<#P#L>"), "<>");
}

TEST_F(ptz_modifiers, a_text_that_does_not_fit_ends_the_expansion) {
  publish_position("PTZ_POSITION_IS1", 10.0f, 0.0f, 1.0f, 0);
  qm::test::publish_text("PTZ_LOCATION_IS1", "ZONE_NAME", "Yard");
  const auto position = expand("ab#xcd", 9, ctx_);  // "+10.00" would end on the end mark
  EXPECT_EQ(position.text, "ab");
  EXPECT_EQ(position.result, 0);
  EXPECT_EQ(expand("ab#xcd", 10, ctx_).text, "ab+10.00");  // then "c" does not fit
  EXPECT_EQ(expand("ab#x", 10, ctx_).result, 8);
  EXPECT_EQ(expand("ab#L", 7, ctx_).text, "ab");
  EXPECT_EQ(expand("ab#L", 8, ctx_).text, "abYard");
}

// A cache that delivers one byte where a number belongs, or a number where
// a text belongs, fills only part of a record; the rest is cleared before
// the query. The stack is soiled first, so that a record not cleared shows
// in a normal build too (memcheck sees it whatever the stack holds).
TEST_F(ptz_modifiers, a_record_filled_in_part_is_cleared_before_the_query) {
  publish_position("PTZ_POSITION_IS1", 0.0f, 0.0f, 1.0f, 0);
  qm::test::publish_bytes("PTZ_POSITION_IS1", "PAN_DEG", "A");  // a float of 0x00000041
  publish_preset("PTZ_PRESET_IS1", "", 3);
  qm::test::publish_int("PTZ_PRESET_IS1", "PRESET_NAME", 0x41414141);  // "AAAA"
  qm::test::publish_int("PTZ_LOCATION_IS1", "ZONE_NAME", 0x42424242);
  qm::test::soil_stack();
  EXPECT_EQ(show("#x|#P|#L"), "+0.00|AAAA|BBBB");
}

TEST_F(ptz_modifiers, names_go_through_strftime_with_a_capture_time) {
  publish_preset("PTZ_PRESET_IS1", "Door %Y", 1);
  const struct timeval tv = qm::test::at(1234567890);
  EXPECT_EQ(expand("#P", 32, ctx_, &tv).text, "Door 2009");
  EXPECT_EQ(expand("#P", 32, ctx_).text, "Door %Y");
}

TEST_F(ptz_modifiers, without_a_context_nothing_is_asked_for) {
  publish_position("PTZ_POSITION_IS0", 1.0f, 2.0f, 3.0f, 4);
  EXPECT_EQ(expand("<#x#y#z#Z#p#P#L>", 32, nullptr).text, "<>");
  EXPECT_EQ(qm::test::all_queries(), 0);
}

}  // namespace
