// SPDX-License-Identifier: MIT
// The nested expansion of #D copies a text that holds no "%" instead of
// converting it; what it gives must be what the conversion gives, also when
// the conversion of the capture time fails.
#include <gtest/gtest.h>
#include <quillmark.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "support/expand.hpp"
#include "support/status_cache_double.hpp"

namespace {

using qm::test::at;
using qm::test::expand;

using nested_expansion = qm::test::status_cache_test;

struct nested_case {
  const char* dynamic_text;
  const char* format;
  std::size_t size;
  const char* text;
  int result;
};

class nested_texts : public nested_expansion, public testing::WithParamInterface<nested_case> {};

TEST_P(nested_texts, are_what_strftime_leaves) {
  const nested_case& c = GetParam();
  qm::test::publish_text("DYNAMIC_TEXT_IS1", "DYNAMIC_TEXT", c.dynamic_text);
  const struct timeval capture = at(1234567890, 250000);
  const qm::test::expanded e = expand(c.format, c.size, ctx_, &capture);
  EXPECT_EQ(e.text, c.text);
  EXPECT_EQ(e.result, c.result);
}

INSTANTIATE_TEST_SUITE_P(
    dynamic_text, nested_texts,
    testing::Values(nested_case{"cam #v", "[#D]", 64, "[cam 1]", 7},
                    nested_case{"#v%H", "[#D]", 64, "[123]", 5},  // TZ=UTC: 23 h
                    nested_case{"50%%", "#D|%%", 64, "50%|%", 5},
                    // converted twice: in the nested call, then in the outer one
                    nested_case{"%%H", "[#D]", 64, "[23]", 4},
                    nested_case{"#e", "#D", 64, "Gate", 4}, nested_case{"", "[#D]", 64, "[]", 2},
                    // a nested text without room shows nothing; the rest goes on
                    nested_case{"abc", "#Dxyz", 4, "xy", 0}));

// A code of the dynamic text brings a "%" that the text itself does not
// hold: the nested call converts it, and the outer call converts what that
// leaves ("%%H" becomes "%H", then the hour). Copied unconverted, "%%H"
// would end as "%H".
TEST_F(nested_expansion, a_percent_brought_by_a_code_is_converted_twice) {
  quillmark_ctx* ctx = quillmark_new("Gate", "1", "%%H", nullptr);
  ASSERT_NE(ctx, nullptr);
  qm::test::publish_text("DYNAMIC_TEXT_IS1", "DYNAMIC_TEXT", "t=#t");
  const struct timeval capture = at(1234567890, 250000);
  const qm::test::expanded e = expand("[#D]", 64, ctx, &capture);
  quillmark_free(ctx);
  EXPECT_EQ(e.text, "[t=23]");  // TZ=UTC: 23 h
  EXPECT_EQ(e.result, 6);
}

// A capture time whose local time cannot be computed fails the nested
// conversion as it fails the outer one: an overflow after #D then leaves
// the work text without the dynamic text.
TEST_F(nested_expansion, a_time_beyond_the_calendar_fails_the_nested_conversion) {
  if (sizeof(std::time_t) <= 4) GTEST_SKIP() << "every 32-bit time converts";
  qm::test::publish_text("DYNAMIC_TEXT_IS1", "DYNAMIC_TEXT", "cam");
  struct timeval far {};
  far.tv_sec = static_cast<std::time_t>(INT64_C(1) << 60);
  struct tm local;
  ASSERT_EQ(localtime_r(&far.tv_sec, &local), nullptr);
  const qm::test::expanded e = expand("#D0123456789", 8, ctx_, &far);
  EXPECT_EQ(e.text, "012345");
  EXPECT_EQ(e.result, 0);
}

}  // namespace
