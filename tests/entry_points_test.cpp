// SPDX-License-Identifier: MIT
// formatstring and quillmark: the capture time from the image file name.
#include <gtest/gtest.h>
#include <quillmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "support/expand.hpp"

namespace {

struct name_case {
  const char* name;
  const char* text;  // of "%Y%m%d%H%M%S.%f"
};

class file_names : public testing::TestWithParam<name_case> {};

// The context, the file name and a single format go in, and the expanded text shows which seconds
// and hundredths were read. The returned count must equal the text length, so a case that gave 0
// for an overflow would fail here too.
TEST_P(file_names, give_the_capture_time) {
  quillmark_ctx* ctx = quillmark_new("e", nullptr, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  char dst[64];
  const int n = quillmark(dst, sizeof dst, "%Y%m%d%H%M%S.%f", ctx, GetParam().name);
  EXPECT_STREQ(dst, GetParam().text);
  EXPECT_EQ(n, static_cast<int>(std::string(GetParam().text).size()));
  quillmark_free(ctx);
}

// Only the part after the last "/" counts: "/a/12:34/image.jpg" reads "image.jpg", which has no
// number, so both fields stay 0 and the epoch is shown. In " 60: 5000000" the blanks are skipped,
// 60 seconds give 00:01:00, and the microseconds are cut to their first two digits, "50".
INSTANTIATE_TEST_SUITE_P(
    entry_points, file_names,
    testing::Values(name_case{"/tmp/1234567890:250000.jpg", "20090213233130.25"},
                    name_case{"1234567890.jpg", "20090213233130.00"},
                    name_case{"1234567890:abc.jpg", "20090213233130.00"},
                    name_case{"image.jpg", "19700101000000.00"}, name_case{"", "19700101000000.00"},
                    name_case{"/a/12:34/image.jpg", "19700101000000.00"},
                    name_case{"dir/", "19700101000000.00"},
                    name_case{" 60: 5000000", "19700101000100.50"}));

// The capture time is read as sscanf(component, "%ld:%ld") reads it: signs,
// blanks, saturation at the range of long, and a stop at the first misfit.
TEST(entry_points, reads_the_capture_time_as_sscanf_does) {
  for (const char* name :
       {"+5:-250000", "-5:+990000", " \t7:\n 120000", "7 :5", "7:", "7:-3", "-:5", "+", "12x:5",
        "00012:000340000", "1:99999999999", "1:-10000", "1:-90000", "2147483648:1",
        "9223372036854775807:1", "9223372036854775808:1", "-9223372036854775809:1",
        "99999999999999999999999:10000", "/d/ 42:  770000.jpg"}) {
    const char* slash = std::strrchr(name, '/');
    long seconds = 0;
    long microseconds = 0;
    // The match count is dropped on purpose. Both fields start at 0 and sscanf leaves a field it
    // does not reach alone, so "7:" gives 7 and 0, and "+" gives 0 and 0.
    static_cast<void>(
        std::sscanf(slash != nullptr ? slash + 1 : name, "%ld:%ld", &seconds, &microseconds));
    const struct timeval tv = qm::test::at(seconds, microseconds);
    // Both buffers start with the same text, so a call that wrote nothing on one side only would
    // show up as a difference.
    char expected[64] = "untouched";
    char read[64] = "untouched";
    const int want = formatstring(expected, sizeof expected, "%s.%f", nullptr, &tv);
    EXPECT_EQ(quillmark(read, sizeof read, "%s.%f", nullptr, name), want) << name;
    EXPECT_STREQ(read, expected) << name;
  }
}

TEST(entry_points, quillmark_records_the_name_for_later_expansions) {
  quillmark_ctx* ctx = quillmark_new("e", nullptr, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  const std::string name = "/tmp/1234567890:250000.jpg";
  char dst[64];
  EXPECT_EQ(quillmark(dst, sizeof dst, "#f", ctx, name.c_str()), static_cast<int>(name.size()));
  EXPECT_EQ(dst, name);
  // This compares pointers, not texts: the string behind the name must outlive its use through the
  // context, as the next expansion reads it again.
  EXPECT_EQ(ctx->file_name, name.c_str()) << "the context borrows the caller's text";
  EXPECT_EQ(formatstring(dst, sizeof dst, "#f", ctx, nullptr), static_cast<int>(name.size()));
  EXPECT_EQ(dst, name);
  // A null name replaces the recorded one, so no pointer to the old text remains in the context.
  quillmark(dst, sizeof dst, "x", ctx, nullptr);
  EXPECT_EQ(ctx->file_name, nullptr);
  quillmark_free(ctx);
}

// Results and texts are compared for formats where a passthrough could matter: with "#" passed
// through, "##" would stay two characters instead of becoming one.
TEST(entry_points, formatstring_is_the_driver_without_passthrough) {
  const struct timeval tv = qm::test::at(1234567890, 990000);
  for (const char* format : {"##", "%%%Y#q%f", "abc#", "#e%"}) {
    char direct[32];
    char full[32];
    const int a = formatstring(direct, sizeof direct, format, nullptr, &tv);
    const int b = formatstring_full(full, sizeof full, format, nullptr, &tv, nullptr);
    EXPECT_EQ(a, b) << format;
    EXPECT_STREQ(direct, full) << format;
  }
  char dst[8];
  EXPECT_EQ(formatstring(dst, sizeof dst, "##", nullptr, &tv), 1);
  EXPECT_STREQ(dst, "#");
}

}  // namespace
