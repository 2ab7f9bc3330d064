// SPDX-License-Identifier: MIT
// The number texts of the "#" codes are written without the printf family;
// these compare them with what the printf family prints, value by value:
// each format over its edge values and a deterministic pseudo-random sample
// (QUILLMARK_NUMBER_SAMPLE values, default 20000; the bench build's
// number_text_differential runs millions), then whole codes through the
// expander and the exported sensor functions.
#include <gtest/gtest.h>
#include <quillmark.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

#include "support/number_formats.hpp"
#include "support/status_cache_double.hpp"

namespace qm::test {
// gtest finds this by argument-dependent lookup, so it must stand in the namespace of
// number_format.
void PrintTo(const number_format& format, std::ostream* os) { *os << format.name; }
}  // namespace qm::test

namespace {

using qm::test::double_of;
using qm::test::float_of;
using qm::test::int_of;
using qm::test::number_format;
using qm::test::printed;
using qm::test::sample_bits;
using qm::test::value_kind;

// strtoull gives 0 for a setting that does not start with a number. The tests below divide this
// size by 4 or 20, so the default gives 5000 and 1000 rounds, and a setting under 4 leaves those
// loops with none.
uint64_t sample_size() {
  const char* setting = std::getenv("QUILLMARK_NUMBER_SAMPLE");
  return setting != nullptr ? std::strtoull(setting, nullptr, 10) : 20000;
}

class every_format : public testing::TestWithParam<number_format> {};

TEST_P(every_format, gives_the_printf_text) {
  const number_format& format = GetParam();
  const qm::test::comparison result = qm::test::compare_format(format, sample_size());
  // The edge values are compared on top of the sample, so the count must exceed the sample size;
  // an equal count would mean that they were left out.
  EXPECT_GT(result.compared, sample_size());
  EXPECT_EQ(result.differing, 0u) << format.name;
  for (const qm::test::mismatch& m : result.first) {
    // The raw bits identify the value exactly, which a decimal text would not do for a NaN or a
    // nearly equal neighbour.
    ADD_FAILURE() << format.name << ": bits 0x" << std::hex << m.bits << " give \"" << m.library
                  << "\", printf \"" << m.printf_text << "\"";
  }
}

INSTANTIATE_TEST_SUITE_P(number_text, every_format, testing::ValuesIn(qm::test::number_formats()),
                         [](const auto& row) { return "format_" + std::to_string(row.index); });

// The sample reaches what it must: ties, NaN, infinities and both signs.
TEST(number_text_sample, holds_ties_and_special_values) {
  int ties = 0, negative = 0;
  for (uint64_t i = 0; i < 3000; ++i) {
    const double v = double_of(sample_bits(i, value_kind::twice));
    // signbit also counts negative zero and a NaN with its sign bit set, which a comparison with 0
    // would miss.
    if (std::signbit(v)) ++negative;
    // A value halfway between two hundredths is an odd multiple of 0.005, so 200 times it is an
    // odd whole number: 0.125 gives 25 and lies between 0.12 and 0.13.
    const double hundredths = v * 200.0;
    if (std::isfinite(v) && std::fabs(hundredths - std::round(hundredths)) < 1e-6 &&
        static_cast<int64_t>(std::round(hundredths)) % 2 != 0)
      ++ties;
  }
  EXPECT_GT(ties, 100);
  EXPECT_GT(negative, 1000);
  bool single_nan = false, single_inf = false;
  // Looks at the edge values, not the random sample, so both special values are compared whatever
  // the sample size.
  for (const uint64_t bits : qm::test::edge_values(value_kind::single)) {
    single_nan = single_nan || std::isnan(float_of(bits));
    single_inf = single_inf || std::isinf(float_of(bits));
  }
  EXPECT_TRUE(single_nan && single_inf);
}

// format_camera_info and format_optic_info with records already read: every
// reading and limit of random records, into areas of 0 to 12 bytes, against
// vsnprintf's text and its count of kept characters.
std::string bounded(std::size_t size, const std::string& text, int& kept) {
  if (size == 0) {
    kept = 0;
    return "";
  }
  // A text fits only if it is shorter than size, since the terminator takes a byte: "12.5" into 4
  // bytes keeps 3 characters, "12.".
  const std::size_t n = text.size() < size ? text.size() : size - 1;
  kept = static_cast<int>(n);
  return text.substr(0, n);
}

TEST(number_text_codes, sensor_functions_give_the_printf_text) {
  const uint64_t count = sample_size() / 4;
  for (uint64_t i = 0; i < count; ++i) {
    sensor_data_record data;
    sensor_data_limits_record limits;
    int32_t fields[12];
    // Round i uses samples 12i to 12i+11, so no two rounds share one. The first four fields fill
    // the data record, the other eight the limits.
    for (int f = 0; f < 12; ++f) fields[f] = int_of(sample_bits(i * 12 + f, value_kind::integer));
    std::memcpy(&data, fields, sizeof data);
    std::memcpy(&limits, fields + 4, sizeof limits);
    const std::size_t size = static_cast<std::size_t>(sample_bits(i, value_kind::integer) % 13);
    // Rows follow the index argument and columns the selectors v, l and h, so shown[index][form]
    // is the field that the call below must print.
    const int32_t* const shown[4][3] = {
        {&data.value_a, &limits.low_a, &limits.high_a},
        {&data.value_g, &limits.low_g, &limits.high_g},
        {&data.value_G, &limits.low_G, &limits.high_G},
        {&data.value_h, &limits.low_h, &limits.high_h},
    };
    for (int index = 0; index < 4; ++index) {
      for (int form = 0; form < 3; ++form) {
        const char selector = "vlh"[form];
        const int32_t* const field = shown[index][form];
        std::string expected;
        if (index == 0) {
          // The value counts tenths: 125 gives 12.5. The conversion and the division must be done
          // in float, as double would keep digits that float drops: 16777217 becomes 16777216
          // before it is divided.
          expected = printed(64, "%.1f", static_cast<double>(static_cast<float>(*field) / 10.0F));
        } else if (index == 3) {
          // Zero is mapped to infinity explicitly, giving "1/inf"; 20000 gives 1000000 / 20000,
          // shown as "1/50.0".
          const float r = *field == 0 ? std::numeric_limits<float>::infinity()
                                      : 1000000.0F / static_cast<float>(*field);
          expected = printed(64, "1/%.1f", static_cast<double>(r));
        } else {
          expected = printed(64, "%d", static_cast<int>(*field));
        }
        int kept = 0;
        expected = bounded(size, expected, kept);
        char dst[16];
        // The filling makes a write into an area of size 0 visible in dst[0].
        std::memset(dst, '*', sizeof dst);
        // Set to 1 for each call, so the functions take the records given here and do not go to
        // the device for them.
        uint8_t data_read = 1, limits_read = 1;
        const int n = format_camera_info(dst, size, &data_read, &data, &limits_read, &limits, index,
                                         selector);
        ASSERT_EQ(n, kept) << index << selector << " " << *field << " size " << size;
        ASSERT_EQ(size == 0 ? std::string() : std::string(dst), expected)
            << index << selector << " " << *field << " size " << size;
        if (size == 0) {
          ASSERT_EQ(dst[0], '*') << "nothing is written into 0 bytes";
        }
      }
    }
    optics_record optics{};
    optics.optics_value = float_of(sample_bits(i, value_kind::single));
    uint8_t optics_read = 1;
    char dst[64];
    int kept = 0;
    const std::string expected =
        bounded(size, printed(64, "%.1f", static_cast<double>(optics.optics_value)), kept);
    ASSERT_EQ(format_optic_info(dst, size, &optics_read, &optics, 'v'), kept);
    // For size 0 dst has never been written, so it must not be read as a string.
    if (size != 0) {
      ASSERT_EQ(std::string(dst), expected) << optics.optics_value;
    }
  }
}

// The stream values through the expander, each in its window.
TEST(number_text_codes, stream_values_give_the_printf_text) {
  quillmark_ctx* ctx = quillmark_new("Gate", "1", nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  const uint64_t count = sample_size() / 4;
  for (uint64_t i = 0; i < count; ++i) {
    // The four values of a round come from samples 4i to 4i+3, so they vary independently.
    ctx->value_c = static_cast<uint32_t>(sample_bits(4 * i, value_kind::integer));
    ctx->value_F = static_cast<uint32_t>(sample_bits(4 * i + 1, value_kind::integer));
    ctx->value_r = double_of(sample_bits(4 * i + 2, value_kind::twice));
    // Even rounds replace the value by a float widened to double, so both the float and the full
    // double range are covered.
    if (i % 2 == 0)
      ctx->value_r = static_cast<double>(float_of(sample_bits(i, value_kind::single)));
    ctx->value_b = static_cast<uint32_t>(sample_bits(4 * i + 3, value_kind::integer));

    const double sum = ctx->value_r + 0.5;
    // Adds a half and cuts towards zero: 29.97 gives 30.47, then 30, and -2.7 gives -2.2, then -2.
    // NaN and values outside the int32_t range are settled before the cast, which would be
    // undefined for them.
    const int32_t rate = std::isnan(sum)        ? 0
                         : sum >= 2147483647.0  ? INT32_MAX
                         : sum <= -2147483648.0 ? INT32_MIN
                                                : static_cast<int32_t>(sum);
    // 0.0009765625 is 1/1024, a power of two and exact in binary. 3145728 bytes give 3, shown as "
    // 3.00".
    const double mebibytes = static_cast<double>(ctx->value_b) * 0.0009765625 * 0.0009765625;
    // #F and #b divide as integers, so 1536 shows as 1. #R changes both format and window at 100,
    // from "%2d" in 3 to "%3d" in 4.
    const std::string expected =
        printed(4, "%3u", ctx->value_c) + "|" +
        printed(6, "%5d", static_cast<int>(ctx->value_F / 1024U)) + "|" +
        printed(6, "%5.2lf", ctx->value_r) + "|" +
        (rate < 100 ? printed(3, "%2d", static_cast<int>(rate))
                    : printed(4, "%3d", static_cast<int>(rate))) +
        "|" + printed(7, "%6lu", static_cast<unsigned long>(ctx->value_b / 1024U)) + "|" +
        printed(6, "%5.2lf", mebibytes);
    char dst[128];
    const int n = formatstring_full(dst, sizeof dst, "#c|#F|#r|#R|#b|#B", ctx, nullptr, nullptr);
    ASSERT_EQ(std::string(dst), expected) << "value_r " << ctx->value_r;
    ASSERT_EQ(n, static_cast<int>(expected.size()));
  }
  quillmark_free(ctx);
}

// PTZ values and temperatures from the status cache, through the expander.
using number_text_status_codes = qm::test::status_cache_test;

TEST_F(number_text_status_codes, give_the_printf_text) {
  const uint64_t count = sample_size() / 20;
  for (uint64_t i = 0; i < count; ++i) {
    const float pan = float_of(sample_bits(8 * i, value_kind::single));
    const float tilt = float_of(sample_bits(8 * i + 1, value_kind::single));
    const float zoom = float_of(sample_bits(8 * i + 2, value_kind::single));
    const auto nublo = static_cast<uint32_t>(sample_bits(8 * i + 3, value_kind::integer));
    const int32_t preset = int_of(sample_bits(8 * i + 4, value_kind::integer));
    const float celsius = float_of(sample_bits(8 * i + 5, value_kind::single));
    const float fahrenheit = float_of(sample_bits(8 * i + 6, value_kind::single));
    const int32_t image = int_of(sample_bits(8 * i + 7, value_kind::integer));
    // Takes the upper 32 bits of the sample that image is drawn from.
    const int32_t image_f = int_of(sample_bits(8 * i + 7, value_kind::integer) >> 32);
    // Empties the cache first, so a value left from the round before cannot stand in for one that
    // this round fails to deliver.
    qm::test::clear_status_cache();
    qm::test::publish_float("PTZ_POSITION_IS1", "PAN_DEG", pan);
    qm::test::publish_float("PTZ_POSITION_IS1", "TILT_DEG", tilt);
    qm::test::publish_float("PTZ_POSITION_IS1", "ZOOM_MAG", zoom);
    qm::test::publish_uint("PTZ_POSITION_IS1", "ZOOM_NUBLO", nublo);
    // No code in the format shows the name, but the group is published with both of its keys: #P
    // shows nothing when the number is absent.
    qm::test::publish_text("PTZ_PRESET_IS1", "PRESET_NAME", "Door");
    qm::test::publish_int("PTZ_PRESET_IS1", "PRESET_NBR", preset);
    qm::test::publish_float("TEMPERATURE_0", "CELSIUS", celsius);
    qm::test::publish_float("TEMPERATURE_0", "FAHRENHEIT", fahrenheit);
    qm::test::publish_int("IMAGE TEMPERATURE", "CELSIUS", image);
    qm::test::publish_int("IMAGE TEMPERATURE", "FAHRENHEIT", image_f);

    // Pan, tilt and zoom keep at most 15 characters, cut without rounding: "+123456789012.00" has
    // 16 and loses its last zero.
    const auto at_most = [](std::string text, std::size_t keep) { return text.substr(0, keep); };
    const auto image_text = [&](int32_t value, const char* letter) {
      // The value -273 is shown as the letter of its code instead of a number, for #JF as well as
      // for #JC.
      return value == -273 ? std::string(letter) : printed(5, "%d", static_cast<int>(value));
    };
    // A negative preset shows nothing while its separators stay, and the #TC1 and #TF1 texts end
    // in a space.
    const std::string expected = at_most(printed(64, "%+.2f", static_cast<double>(pan)), 15) + "|" +
                                 at_most(printed(64, "%+.2f", static_cast<double>(tilt)), 15) +
                                 "|" + at_most(printed(64, "%.1f", static_cast<double>(zoom)), 15) +
                                 "|" + printed(16, "%u", nublo) + "|" +
                                 (preset < 0 ? "" : printed(16, "%d", preset)) + "|" +
                                 printed(16, "%.1f ", static_cast<double>(celsius)) + "|" +
                                 printed(16, "%.1f ", static_cast<double>(fahrenheit)) + "|" +
                                 image_text(image, "C") + "|" + image_text(image_f, "F");
    // The samples depend on i alone, so the printed number is enough to repeat a failing round.
    ASSERT_EQ(show("#x|#y|#Z|#z|#p|#TC1|#TF1|#JC|#JF", 256), expected) << "sample " << i;
  }
}

}  // namespace
