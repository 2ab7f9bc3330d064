// SPDX-License-Identifier: MIT
// The expansion driver: the output bound, the scan rules, "%f" and the
// final strftime pass.
#include <gtest/gtest.h>

#include <string>

#include "support/expand.hpp"

namespace {

using qm::test::at;
using qm::test::expand;

struct driver_case {
  const char* name;
  const char* format;
  std::size_t size;
  bool with_time;
  const char* passthrough;
  const char* text;
  int result;
};

// 2009-02-13 23:31:30 UTC, 456789 microseconds.
const struct timeval capture = at(1234567890, 456789);

class driver_cases : public testing::TestWithParam<driver_case> {};

TEST_P(driver_cases, expands) {
  const driver_case& c = GetParam();
  const auto out =
      expand(c.format, c.size, nullptr, c.with_time ? &capture : nullptr, c.passthrough);
  EXPECT_EQ(out.text, c.text);
  EXPECT_EQ(out.result, c.result);
}

INSTANTIATE_TEST_SUITE_P(
    scan, driver_cases,
    testing::Values(
        driver_case{"empty", "", 16, false, nullptr, "", 0},
        driver_case{"empty_timed", "", 16, true, nullptr, "", 0},
        driver_case{"literal", "ab", 4, false, nullptr, "ab", 2},
        // Two characters need four bytes: the end mark is never reached.
        driver_case{"literal_overflow", "ab", 3, false, nullptr, "a", 0},
        driver_case{"size_two_holds_nothing", "a", 2, false, nullptr, "", 0},
        driver_case{"lone_percent", "abc%", 16, false, nullptr, "abc", 3},
        driver_case{"lone_hash", "abc#", 16, false, nullptr, "abc", 3},
        driver_case{"lone_hash_passthrough", "abc#", 16, false, "#", "abc", 3},
        driver_case{"percent_percent_timed", "%%", 16, true, nullptr, "%", 1},
        driver_case{"percent_percent_untimed", "%%", 16, false, nullptr, "%%", 2},
        driver_case{"percent_percent_f", "%%f", 16, true, nullptr, "%f", 2},
        driver_case{"percent_hides_hash", "%#e", 16, false, nullptr, "%#e", 3},
        driver_case{"hundredths", "%f", 16, true, nullptr, "45", 2},
        driver_case{"hundredths_untimed", "%f", 16, false, nullptr, "%f", 2},
        driver_case{"hundredths_needs_room", "x%f", 4, true, nullptr, "x", 0},
        driver_case{"hash_hash", "##", 16, false, nullptr, "#", 1},
        driver_case{"hash_hash_passthrough", "##", 16, false, "#", "##", 2},
        driver_case{"passthrough_first", "#e", 16, false, "e", "#e", 2},
        driver_case{"unhandled_q", "#q", 16, false, nullptr, "#q", 2},
        driver_case{"unhandled_digit", "#1", 16, false, nullptr, "#1", 2},
        driver_case{"unhandled_brace", "#{", 16, false, nullptr, "#{", 2},
        driver_case{"unhandled_high_byte", "#\xe9", 16, false, nullptr, "#\xe9", 2},
        driver_case{"unhandled_op", "#op", 16, false, nullptr, "#op", 3},
        driver_case{"pair_needs_room", "x#q", 4, false, nullptr, "x", 0},
        // Literals and "%" pairs are copied as runs; a run that does not fit
        // whole is still cut at the first piece that does not fit.
        driver_case{"run_fits_exactly", "abc%Y", 7, false, nullptr, "abc%Y", 5},
        driver_case{"run_cut_after_literal", "abcdef", 5, false, nullptr, "abc", 0},
        driver_case{"run_cut_before_pair", "ab%Ycd", 5, false, nullptr, "ab", 0},
        driver_case{"run_ends_at_code", "ab%Y#e%mcd", 16, false, nullptr, "ab%Y%mcd", 8},
        driver_case{"strftime", "%Y-%m-%d %H:%M:%S.%f", 64, true, nullptr, "2009-02-13 23:31:30.45",
                    22},
        // The converted text needs more than size - 1 characters: the
        // unconverted work text is left.
        driver_case{"strftime_too_long", "%A%A%A", 16, true, nullptr, "%A%A%A", 0},
        // The cut stops before the piece that did not fit; "%d" stays raw.
        driver_case{"overflow_unconverted", "%d-%f-abcdef", 9, true, nullptr, "%d-45-a", 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(driver, size_zero_writes_nothing) {
  char dst[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(formatstring_full(dst, 0, "abc", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(dst[0], 'x');
}

TEST(driver, size_one_leaves_empty_text) {
  char dst[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(formatstring_full(dst, 1, "abc", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(dst[0], '\0');
  EXPECT_EQ(dst[1], 'x');
}

TEST(driver, null_dst_and_null_format) {
  EXPECT_EQ(formatstring_full(nullptr, 16, "abc", nullptr, nullptr, nullptr), 0);
  const auto out = expand(nullptr, 16);
  EXPECT_EQ(out.text, "");
  EXPECT_EQ(out.result, 0);
}

TEST(driver, hundredths_of_every_microsecond_range) {
  struct hundredths_case {
    long microseconds;
    const char* text;
  };
  for (const auto& c : {hundredths_case{0, "00"}, hundredths_case{9999, "00"},
                        hundredths_case{10000, "01"}, hundredths_case{999999, "99"},
                        // Out of range values are taken as they are, cut to two.
                        hundredths_case{1234567, "12"}, hundredths_case{-250000, "-2"}}) {
    const struct timeval tv = at(0, c.microseconds);
    EXPECT_EQ(expand("%f|", 16, nullptr, &tv).text, std::string(c.text) + "|") << c.microseconds;
  }
}

TEST(driver, conversion_uses_the_time_zone_of_each_call) {
  const struct timeval tv = at(0);
  setenv("TZ", "UTC", 1);
  EXPECT_EQ(expand("%H", 8, nullptr, &tv).text, "00");
  setenv("TZ", "EST5", 1);
  EXPECT_EQ(expand("%H", 8, nullptr, &tv).text, "19");
  setenv("TZ", "UTC", 1);
}

TEST(driver, the_text_fills_the_buffer_after_conversion) {
  // The scan keeps size - 2 characters; strftime may then use size - 1.
  const struct timeval tv = at(1234567890);
  EXPECT_EQ(expand("%Y", 5, nullptr, &tv).text, "2009");
  EXPECT_EQ(expand("%Y", 5, nullptr, &tv).result, 4);
}

}  // namespace
