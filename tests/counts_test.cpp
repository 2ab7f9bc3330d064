// SPDX-License-Identifier: MIT
// What an expansion costs, proven by counting rather than timing: one heap
// allocation per call, the work buffer of exactly the size given, for
// every template without #D, #E or the first lookup of a cached value; and,
// against a camera whose outside components count what they are asked
// (support/fixed_camera.hpp), no system call or file read for a value the
// context keeps, one status cache query per group and one device read per
// record in a call, however many codes show them.
#include <gtest/gtest.h>
#include <quillmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/allocation_count.hpp"
#include "support/fixed_camera.hpp"

namespace {

using qm::test::allocation_count;
using qm::test::camera;

// With TZ unset the C library's tzset copies the name of the default zone
// on every call, an allocation of its own that the library cannot avoid;
// the suite runs with TZ set, and so does a binary started by hand.
void set_time_zone() { setenv("TZ", "UTC", 1); }

#define SKIP_WITHOUT_ALLOCATION_COUNT() \
  if (!allocation_count::available())   \
  GTEST_SKIP() << "allocations cannot be counted here (valgrind serves them all)"

struct allocation_case {
  const char* name;
  const char* format;
  std::size_t size;
  bool timed;
  const char* passthrough;
};

class one_allocation : public testing::TestWithParam<allocation_case> {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_ALLOCATION_COUNT();
    set_time_zone();
    ctx_ = quillmark_init_event_name("Front", nullptr, "3", "M1/1", "Entrance", "user text",
                                     "20240101T120000");
    ASSERT_NE(ctx_, nullptr);
    ctx_->file_name = file_name_;
  }
  void TearDown() override { quillmark_free(ctx_); }

  int expand_once(const allocation_case& c) {
    return formatstring_full(dst_.data(), c.size, c.format, ctx_, c.timed ? &capture_ : nullptr,
                             c.passthrough);
  }

  quillmark_ctx* ctx_ = nullptr;
  char file_name_[32] = "/img/1234567890:250000.jpg";
  const struct timeval capture_ = {1234567890, 250000};
  std::vector<char> dst_ = std::vector<char>(4096);
};

TEST_P(one_allocation, per_expansion_call) {
  const allocation_case& c = GetParam();
  expand_once(c);  // the first call may set up the C library's time zone
  for (int call = 0; call < 3; ++call) {
    allocation_count allocations;
    expand_once(c);
    EXPECT_EQ(allocations.calls(), 1u) << "call " << call;
    // AddressSanitizer reports a block of 0 bytes as one of 1.
    if (c.size != 0) {
      EXPECT_EQ(allocations.first_size(), c.size) << "the work buffer";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    counts, one_allocation,
    testing::Values(allocation_case{"typical", "#e_%Y%m%d_%H%M%S_%f_#s.jpg", 256, true, nullptr},
                    allocation_case{"context_codes", "#f#e#t#w#u#N#s#S#v#V#c#F#r#R#b#B", 256, true,
                                    nullptr},
                    allocation_case{"untimed", "#e_%Y%m%d_%f_#S", 64, false, nullptr},
                    allocation_case{"pairs", "##%%#q#1#{#\xe9%", 64, true, nullptr},
                    allocation_case{"passed_through", "#e#s#n", 64, true, "esn"},
                    allocation_case{"overflow", "#e_%Y%m%d_%H%M%S_%f_#s.jpg", 12, true, nullptr},
                    allocation_case{"strftime_does_not_fit", "%A%A%A%A", 12, true, nullptr},
                    allocation_case{"empty", "", 16, true, nullptr},
                    allocation_case{"size_one", "#e", 1, true, nullptr},
                    allocation_case{"size_zero", "#e", 0, true, nullptr},
                    allocation_case{"large_buffer", "#e_%H%M%S", 4000, true, nullptr}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(counts, quillmark_allocates_only_the_work_buffer) {
  SKIP_WITHOUT_ALLOCATION_COUNT();
  set_time_zone();
  quillmark_ctx* ctx = quillmark_new("Front", "1", nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  char dst[128];
  const char* name = "/img/1234567890:250000.jpg";
  quillmark(dst, sizeof dst, "#e_%Y%m%d_%H%M%S_%f_#s#f", ctx, name);
  allocation_count allocations;
  EXPECT_GT(quillmark(dst, sizeof dst, "#e_%Y%m%d_%H%M%S_%f_#s#f", ctx, name), 0);
  EXPECT_EQ(allocations.calls(), 1u);
  EXPECT_EQ(allocations.first_size(), sizeof dst);
  quillmark_free(ctx);
}

// Every family, each of its values shown more than once. #D is left out: it
// allocates the dynamic text it expands.
constexpr const char* every_family =
    "#e|#t|#E#E|#n#n|#i#i|#M#m#M|#x#y#z#Z#x|#p#P#p|#L#L|#TC1|#JC|#U1|"
    "#av#gv#Gv#hv|#al#gh#Gl#hh|#lv#lv#ln|%Y%m%d_%H%M%S_%f|#s";
constexpr const char* every_family_text =
    "Front|M1/1|motion started at Entrancemotion started at Entrance|camera-1camera-1|"
    "192.168.0.90192.168.0.90|02:11:22:1A:2B:3C1A:2B:3C02:11:22:1A:2B:3C|"
    "+10.00-5.2515002.0+10.00|3Gate3|NorthNorth|21.5 |40|ok|"
    "2.83-21/250.0|1.09-41/125.0|1.51.5Wide 2.8|20090213_233130_25|00001";

TEST(counts, later_expansions_ask_only_what_a_call_needs) {
  set_time_zone();
  quillmark_ctx* ctx = quillmark_new("Front", "1", "M1/1", "Entrance");
  ASSERT_NE(ctx, nullptr);
  const struct timeval capture = {1234567890, 250000};
  char dst[512];
  qm::test::reset_camera();
  ASSERT_GT(formatstring(dst, sizeof dst, every_family, ctx, &capture), 0);
  EXPECT_STREQ(dst, every_family_text);
  EXPECT_EQ(camera().network, 6) << "host name, address list and its release, MAC: once each";
  EXPECT_EQ(camera().parser_opens, 2) << "a description reads the list once per half";

  const std::map<std::string, int> one_query_per_group = {{"PTZ_POSITION_IS1", 1},
                                                          {"PTZ_PRESET_IS1", 1},
                                                          {"PTZ_LOCATION_IS1", 1},
                                                          {"TEMPERATURE_0", 1},
                                                          {"IMAGE TEMPERATURE", 1},
                                                          {"FAN_0", 1},
                                                          {"LENS", 1}};
  const std::map<std::string, int> one_read_per_record = {
      {"sensor_data", 1}, {"sensor_data_limits", 1}, {"optics", 1}};
  for (int call = 0; call < 3; ++call) {
    qm::test::reset_camera();
    std::size_t allocations = 0;
    std::size_t first_size = 0;
    {
      allocation_count counted;
      ASSERT_GT(formatstring(dst, sizeof dst, every_family, ctx, &capture), 0);
      allocations = counted.calls();
      first_size = counted.first_size();
    }
    EXPECT_STREQ(dst, every_family_text);
    EXPECT_EQ(camera().network, 0) << "call " << call;
    EXPECT_EQ(camera().parser_opens, 0) << "call " << call;
    EXPECT_EQ(camera().status_queries, one_query_per_group) << "call " << call;
    EXPECT_EQ(camera().device_reads, one_read_per_record) << "call " << call;
    if (allocation_count::available()) {
      EXPECT_EQ(allocations, 1u) << "call " << call;
      EXPECT_EQ(first_size, sizeof dst) << "call " << call;
    }
  }
  quillmark_free(ctx);
}

// The counter itself must see what the C library allocates on the
// library's behalf, or the proofs above would prove nothing.
TEST(counts, the_counter_sees_allocations_inside_the_c_library) {
  SKIP_WITHOUT_ALLOCATION_COUNT();
  allocation_count allocations;
  char* copy = strdup("text");
  std::free(copy);
  EXPECT_EQ(allocations.calls(), 1u);
  EXPECT_EQ(allocations.first_size(), 5u);
}

}  // namespace
