// SPDX-License-Identifier: MIT
// The context and stream modifiers: texts of the event, the sequence
// number, the video source and the caller's stream values.
#include <gtest/gtest.h>
#include <quillmark.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/expand.hpp"

namespace {

using qm::test::at;
using qm::test::expand;

// The context has every text but the event id, which is left null.
class context_modifiers : public testing::Test {
 protected:
  void SetUp() override {
    ctx_ = quillmark_init_event_name("Front", nullptr, "3", "M1/1", "Entrance", "user text",
                                     "20240101T120000");
    ASSERT_NE(ctx_, nullptr);
  }
  void TearDown() override { quillmark_free(ctx_); }
  // The default size leaves room for the longest text shown here, 58 characters.
  std::string show(const char* format, std::size_t size = 64) {
    return expand(format, size, ctx_).text;
  }
  quillmark_ctx* ctx_ = nullptr;
};

TEST_F(context_modifiers, texts_of_the_event) {
  char name[] = "/img/1:2.jpg";
  // The array is gone before TearDown frees the context. That works because quillmark_free leaves
  // file_name alone.
  ctx_->file_name = name;
  EXPECT_EQ(show("#f|#e|#t|#w|#u|#N"),
            "/img/1:2.jpg|Front|M1/1|Entrance|user text|20240101T120000");
}

// The event name is empty and the other texts are null, and both show nothing. The null video
// source reads as 0, for which #v and #V show nothing either. The result 2 counts the brackets
// without the end mark.
TEST_F(context_modifiers, absent_and_empty_texts_show_nothing) {
  quillmark_ctx* bare = quillmark_new("", nullptr, nullptr, nullptr);
  ASSERT_NE(bare, nullptr);
  const auto out = expand("<#f#e#t#w#u#N#v#V>", 8, bare);
  EXPECT_EQ(out.text, "<>");
  EXPECT_EQ(out.result, 2);
  quillmark_free(bare);
}

TEST_F(context_modifiers, a_null_context_shows_nothing) {
  EXPECT_EQ(expand("<#e#s#S#c#F#r#R#b#B>", 32, nullptr).text, "<>");
}

// 1234567890 seconds fall in February 2009. Without a time the inserted code stays as it is.
TEST_F(context_modifiers, inserted_percent_codes_go_through_strftime) {
  quillmark_ctx* ctx = quillmark_new("year %Y", nullptr, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  const struct timeval tv = at(1234567890);
  EXPECT_EQ(expand("#e", 32, ctx, &tv).text, "year 2009");
  EXPECT_EQ(expand("#e", 32, ctx).text, "year %Y");
  quillmark_free(ctx);
}

// A second pass over the inserted text would show the sequence number, 00001, instead.
TEST_F(context_modifiers, inserted_hash_codes_are_not_expanded) {
  quillmark_ctx* ctx = quillmark_new("#s", nullptr, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(expand("#e", 32, ctx).text, "#s");
  quillmark_free(ctx);
}

// The fields between format and text go into the context members of the same meaning; a row sets
// the one its code shows and leaves the others 0.
struct number_case {
  const char* format;
  uint32_t sequence, video_source, c, F, b;
  double r;
  const char* text;
};

class numbers : public testing::TestWithParam<number_case> {};

TEST_P(numbers, are_formatted_to_their_width) {
  const number_case& n = GetParam();
  quillmark_ctx* ctx = quillmark_new("e", nullptr, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  ctx->sequence_number = n.sequence;
  ctx->video_source = n.video_source;
  ctx->value_c = n.c;
  ctx->value_F = n.F;
  ctx->value_b = n.b;
  ctx->value_r = n.r;
  EXPECT_EQ(expand(n.format, 32, ctx).text, n.text);
  quillmark_free(ctx);
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Too long a number is cut, and which end goes depends on the code. #s keeps the last five digits,
// 123456 giving 23456. #F divides by 1024 and keeps the first five characters: 4294967295 gives
// 4194303, shown as 41943. #r cuts 123.46 to 123.4. #R rounds 24.5 up to 25, and -0.7 gives 0, as
// adding 0.5 and dropping the fraction would. From 100 on it shows three characters, below that
// two, so -15 shows only -1.
INSTANTIATE_TEST_SUITE_P(
    context_modifiers, numbers,
    testing::Values(
        number_case{"#s", 7, 0, 0, 0, 0, 0, "00007"},
        number_case{"#s", 123456, 0, 0, 0, 0, 0, "23456"},
        number_case{"#S", 123456, 0, 0, 0, 0, 0, "0000123456"},
        number_case{"#S", 4294967295u, 0, 0, 0, 0, 0, "4294967295"},
        number_case{"#v", 0, 7, 0, 0, 0, 0, "7"}, number_case{"#v", 0, 12, 0, 0, 0, 0, "?"},
        number_case{"#V", 0, 7, 0, 0, 0, 0, "07"}, number_case{"#V", 0, 99, 0, 0, 0, 0, "99"},
        number_case{"#V", 0, 100, 0, 0, 0, 0, "??"}, number_case{"<#v#V>", 0, 0, 0, 0, 0, 0, "<>"},
        number_case{"#c", 0, 0, 5, 0, 0, 0, "  5"}, number_case{"#c", 0, 0, 1234, 0, 0, 0, "123"},
        number_case{"#F", 0, 0, 0, 1023, 0, 0, "    0"},
        number_case{"#F", 0, 0, 0, 1048576, 0, 0, " 1024"},
        number_case{"#F", 0, 0, 0, 4294967295u, 0, 0, "41943"},
        number_case{"#r", 0, 0, 0, 0, 0, 3.14159, " 3.14"},
        number_case{"#r", 0, 0, 0, 0, 0, 123.456, "123.4"},
        number_case{"#r", 0, 0, 0, 0, 0, 1234.5, "1234."},
        number_case{"#r", 0, 0, 0, 0, 0, -1.5, "-1.50"},
        number_case{"#r", 0, 0, 0, 0, 0, nan, "  nan"},
        number_case{"#R", 0, 0, 0, 0, 0, 24.5, "25"}, number_case{"#R", 0, 0, 0, 0, 0, 9.4, " 9"},
        number_case{"#R", 0, 0, 0, 0, 0, 99.5, "100"},
        number_case{"#R", 0, 0, 0, 0, 0, 1234.4, "123"},
        number_case{"#R", 0, 0, 0, 0, 0, -0.7, " 0"}, number_case{"#R", 0, 0, 0, 0, 0, -15.0, "-1"},
        number_case{"#R", 0, 0, 0, 0, 0, 1e300, "214"},
        number_case{"#R", 0, 0, 0, 0, 0, -1e300, "-2"}, number_case{"#R", 0, 0, 0, 0, 0, nan, " 0"},
        number_case{"#b", 0, 0, 0, 0, 1048576, 0, "  1024"},
        number_case{"#b", 0, 0, 0, 0, 4294967295u, 0, "419430"},
        number_case{"#B", 0, 0, 0, 0, 1048576, 0, " 1.00"},
        number_case{"#B", 0, 0, 0, 0, 104857600, 0, "100.0"},
        number_case{"#B", 0, 0, 0, 0, 4294967295u, 0, "4096."}));

// Ten digits and the end mark would fill 11 bytes exactly, yet the number is dropped; one spare
// byte more is needed.
TEST_F(context_modifiers, fixed_widths_need_room_before_the_end_mark) {
  ctx_->sequence_number = 5;
  auto tight = expand("#S", 11, ctx_);
  EXPECT_EQ(tight.text, "");
  EXPECT_EQ(tight.result, 0);
  auto enough = expand("#S", 12, ctx_);
  EXPECT_EQ(enough.text, "0000000005");
  EXPECT_EQ(enough.result, 10);
}

// The result is 0 although "ab" stays in the buffer, so a result of 0 does not mean an empty text.
TEST_F(context_modifiers, a_text_that_does_not_fit_is_dropped_whole) {
  const auto out = expand("ab#e", 7, ctx_);  // "abFront" needs 9 bytes
  EXPECT_EQ(out.text, "ab");
  EXPECT_EQ(out.result, 0);
}

// The last argument lists code letters: #e is left as written, while #t, not in the list, is
// expanded.
TEST_F(context_modifiers, passthrough_keeps_only_the_named_codes) {
  EXPECT_EQ(expand("#e-#t", 32, ctx_, nullptr, "e").text, "#e-M1/1");
}

}  // namespace
