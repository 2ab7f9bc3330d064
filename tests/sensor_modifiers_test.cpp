// SPDX-License-Identifier: MIT
// The sensor data and optics codes, the exported formatting functions and
// the presence tests, against a double of the sensor data driver's device
// and of the status cache. The driver exists on the camera alone; the real
// device layer runs in platform_test against what this machine has there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <quillmark.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/meterbank.hpp"
#include "platform/paths.hpp"
#include "support/descriptors.hpp"
#include "support/expand.hpp"
#include "support/scoped_path.hpp"
#include "support/status_cache_double.hpp"
#include "support/syslog_capture.hpp"
#include "support/temp_dir.hpp"

namespace {

using qm::test::expand;

// One record the driver keeps, and what was asked of it.
struct fake_record {
  // Returned by a lookup and named again in the read that follows. Zero is a real handle here, so
  // absence has to be marked by -1 elsewhere.
  int handle;
  std::vector<unsigned char> bytes;  // what a read fills in
  // When set, a lookup is still counted but then fails with ENOENT, so no handle is handed out and
  // no read can follow.
  bool fail_lookup = false;
  int read_error = 0;  // nonzero: reads fail with this errno
  // Both counters go up before a prepared failure is returned, so a test can tell a failed attempt
  // from one that was never made.
  int lookups = 0;
  int reads = 0;
};

// The driver as the requests of the camera see it. Every request is checked
// against the camera's numbers and layouts, whatever the build's pointer size.
struct fake_meterbank {
  bool present = true;
  std::map<std::string, fake_record> records;
  // Doubles as the list of open devices: an entry lives from open_device to close_device, and
  // control reports a request on a descriptor that is missing here.
  std::map<int, int> open_devices;  // device -> handle looked up on it (-1: none)
  // Openings since the last SetUp. An opening refused because the driver is absent is not counted.
  int opens = 0;

  // Keeps a byte copy of the record, so Record has to be a plain structure that memcpy may copy.
  // Publishing a name again replaces the whole entry: its counters return to 0 and a prepared
  // failure is gone.
  template <class Record>
  void publish(const std::string& name, int handle, const Record& record) {
    std::vector<unsigned char> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    records[name] = fake_record{handle, bytes};
  }

  // Checks a 28-byte request that begins with the record's name, then notes the handle on the
  // device so that a later read can be matched with it. Failures return -1 with errno set where
  // the caller might look at it.
  int lookup(int device, const unsigned char* request) {
    // The end has to be found before the name becomes a string, because that conversion would
    // otherwise run on past the name field.
    const void* end = std::memchr(request, '\0', 20);
    if (end == nullptr) {
      ADD_FAILURE() << "record name not terminated within 20 bytes";
      return -1;
    }
    const std::string name(reinterpret_cast<const char*>(request));
    // Starts at the terminating zero: for "optics" bytes 6 to 27 must all be 0, so leftovers from
    // an uncleared request show up as failures.
    for (std::size_t i = name.size(); i < 28; ++i) {
      EXPECT_EQ(request[i], 0) << "byte " << i << " of the lookup request of " << name;
    }
    const auto found = records.find(name);
    if (found == records.end()) {
      ADD_FAILURE() << "lookup of an unknown record " << name;
      errno = ENOENT;
      return -1;
    }
    ++found->second.lookups;
    if (found->second.fail_lookup) {
      errno = ENOENT;
      return -1;
    }
    open_devices[device] = found->second.handle;
    return found->second.handle;
  }

  // Takes the request apart as handle, count, address and two trailing words. The address has the
  // build's pointer size, so the tail starts at byte 16 with 8-byte pointers and at byte 12 with
  // 4-byte ones. memcpy is used since the bytes come without a type or an alignment.
  int read(int device, const unsigned char* request) {
    int32_t handle;
    uint32_t count, tail[2];
    void* area;
    std::memcpy(&handle, request, 4);
    std::memcpy(&count, request + 4, 4);
    std::memcpy(&area, request + 8, sizeof area);
    std::memcpy(tail, request + 8 + sizeof area, sizeof tail);
    EXPECT_EQ(handle, open_devices[device]) << "read of a handle not looked up on this device";
    EXPECT_EQ(count, 1U);
    EXPECT_EQ(tail[0], 0U);
    EXPECT_EQ(tail[1], 0U);
    EXPECT_NE(area, nullptr);
    // Finds the record by its handle, so published handles must differ; with two alike, the first
    // in name order would answer for both.
    for (auto& [name, record] : records) {
      if (record.handle != handle) continue;
      ++record.reads;
      if (record.read_error != 0) {
        errno = record.read_error;
        return -1;
      }
      // Writes as many bytes as were published, so the caller's area must be at least as large as
      // the record type given to publish.
      std::memcpy(area, record.bytes.data(), record.bytes.size());
      return 0;
    }
    ADD_FAILURE() << "read of an unknown handle " << handle;
    errno = EINVAL;
    return -1;
  }
};

// The one state shared by the tests and the device functions below, which reach it as ::driver.
// SetUp puts a fresh value in its place, so nothing carries over between the sensor tests.
fake_meterbank driver;

}  // namespace

// The device double takes the place of the platform layer.
namespace qm::meterbank {

// Each device opened is a real descriptor, so that one left open shows in
// the census of open descriptors.
int open_device() {
  if (!::driver.present) {
    errno = ENOENT;
    return -1;
  }
  ++::driver.opens;
  const int device = ::open("/dev/null", O_RDONLY);
  EXPECT_GE(device, 0) << "the double cannot open /dev/null";
  // The -1 marks a device with no lookup yet. A default of 0 would let a read of handle 0, which
  // is sensor_data, pass without its lookup.
  if (device >= 0) ::driver.open_devices[device] = -1;
  return device;
}

// Sends the request to the lookup or the read by its number alone. Another number is a test
// failure and gets ENOTTY, the usual answer of a device to a request it does not know.
int control(int device, unsigned long request, void* argument) {
  EXPECT_TRUE(::driver.open_devices.contains(device)) << "request on a closed device";
  const auto* bytes = static_cast<const unsigned char*>(argument);
  if (request == 0x401C2B00UL) return ::driver.lookup(device, bytes);
  if (request == 0x40142B03UL) return ::driver.read(device, bytes);
  ADD_FAILURE() << "unknown request " << std::hex << request;
  errno = ENOTTY;
  return -1;
}

// The entry is removed first and the descriptor closed only if it was listed. A second close is
// thus reported and cannot hit a descriptor that has since been given the same number.
void close_device(int device) {
  const bool was_open = ::driver.open_devices.erase(device) == 1;
  EXPECT_TRUE(was_open) << "close of a device not open";
  if (was_open) ::close(device);
}

}  // namespace qm::meterbank

namespace {

// Readings whose forms are easy to tell apart; 0 is a valid handle.
constexpr sensor_data_record data{-3, 1200, 28, 4000};
// Low and high limits in pairs, in the order of the g, G, a and h codes. The last pair gives
// 1000000/30 = 33333.3 for #hl and a division by zero for #hh, shown as 1/inf.
constexpr sensor_data_limits_record limits{-10, 10, 100, 6400, -5, 220, 30, 0};

// With 0xEE in the bytes around the value, #lv can show 2.5 only if the formatting takes
// optics_value and nothing else.
optics_record optics_of(float value) {
  optics_record optics;
  std::memset(&optics, 0xEE, sizeof optics);  // the driver's own bytes
  optics.optics_value = value;
  return optics;
}

// Each test gets three published records, an empty log and an empty status cache. The census is a
// member and so is taken before SetUp and before any device is opened; TearDown compares against
// it.
class sensor : public testing::Test {
 protected:
  void SetUp() override {
    driver = fake_meterbank{};
    driver.publish("sensor_data", 0, data);
    driver.publish("sensor_data_limits", 5, limits);
    driver.publish("optics", 9, optics_of(2.5F));
    qm::test::clear_log();
    qm::test::clear_status_cache();
  }
  void TearDown() override { EXPECT_EQ(census_.leaked(), "") << "a device was left open"; }
  // Returns the live entry, so a test can prepare a failure or read the counters. A name not
  // published throws from at() instead of creating an empty record.
  static fake_record& record(const std::string& name) { return driver.records.at(name); }
  static std::string show(const char* format, std::size_t size = 64) {
    return expand(format, size).text;
  }
  const qm::test::descriptor_census census_;
};

struct code_case {
  const char* format;
  const char* text;
};

class sensor_codes : public sensor, public testing::WithParamInterface<code_case> {};

TEST_P(sensor_codes, show) { EXPECT_EQ(show(GetParam().format), GetParam().text); }

// Readings come from data: 28 tenths give 2.8, and 4000 gives 1000000/4000, shown as 1/250.0. In
// the last rows an a code that shows nothing leaves its selector in the text, while an l code
// swallows it.
INSTANTIATE_TEST_SUITE_P(
    readings, sensor_codes,
    testing::Values(code_case{"#gv", "-3"}, code_case{"#Gv", "1200"}, code_case{"#av", "2.8"},
                    code_case{"#hv", "1/250.0"}, code_case{"#gl", "-10"}, code_case{"#gh", "10"},
                    code_case{"#Gl", "100"}, code_case{"#Gh", "6400"}, code_case{"#al", "-0.5"},
                    code_case{"#ah", "22.0"}, code_case{"#hl", "1/33333.3"},
                    code_case{"#hh", "1/inf"}, code_case{"#lv", "2.5"},
                    // Nothing shown: the selector is copied as text.
                    code_case{"<#ax>", "<x>"}, code_case{"<#a>", "<>"}, code_case{"<#a", "<"},
                    code_case{"<#a#>", "<#>"},
                    // #l always consumes its selector.
                    code_case{"<#lx>", "<>"}, code_case{"<#l", "<"}, code_case{"<#ln>", "<>"}));

// The index picks the reading as the codes do: 0 is a, 1 is g, 2 is G and 3 is h.
struct form_case {
  int index;
  char selector;
  sensor_data_record data;
  const char* text;
};

class sensor_forms : public sensor, public testing::WithParamInterface<form_case> {};

// The exported function with areas of the caller's own and room enough.
TEST_P(sensor_forms, are_computed_in_single_precision) {
  const form_case& c = GetParam();
  driver.publish("sensor_data", 0, c.data);
  // Flags of 0 tell the function that the areas are not filled yet. It reads both records and sets
  // both flags to 1, although the selector v shows a reading and not a limit.
  uint8_t data_read = 0, limits_read = 0;
  sensor_data_record data_area;
  sensor_data_limits_record limits_area;
  char dst[32];
  const int n = format_camera_info(dst, sizeof dst, &data_read, &data_area, &limits_read,
                                   &limits_area, c.index, c.selector);
  EXPECT_EQ(std::string(dst), c.text);
  EXPECT_EQ(n, static_cast<int>(std::strlen(c.text)));
  EXPECT_EQ(data_read, 1);
  EXPECT_EQ(limits_read, 1);
}

// In the first row 123456792/10 is 12345679.2, but floats of that size are 1 apart, so .0 is
// printed. The smallest int is written as a subtraction because 2147483648 does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    forms, sensor_forms,
    testing::Values(
        // 123456789 is 123456792 as a float; tenths in double would be 12345678.9.
        form_case{0, 'v', {0, 0, 123456789, 1}, "12345679.0"},
        form_case{0, 'v', {0, 0, -7, 1}, "-0.7"}, form_case{3, 'v', {0, 0, 0, 30}, "1/33333.3"},
        form_case{3, 'v', {0, 0, 0, 0}, "1/inf"}, form_case{3, 'v', {0, 0, 0, 10}, "1/100000.0"},
        form_case{3, 'v', {0, 0, 0, -4000}, "1/-250.0"},
        form_case{1, 'v', {-2147483647 - 1, 0, 0, 1}, "-2147483648"}));

// "1/100000.0" has ten characters and loses its last one; "1/1000000.0" loses two, the point
// included. "1/-250.0" has eight and stays whole.
TEST_F(sensor, the_expander_keeps_nine_characters_of_a_reading) {
  driver.publish("sensor_data", 0, sensor_data_record{0, 0, 0, 10});
  EXPECT_EQ(show("#hv"), "1/100000.");
  driver.publish("sensor_data", 0, sensor_data_record{0, 0, 0, 1});
  EXPECT_EQ(show("#hv"), "1/1000000");
  driver.publish("sensor_data", 0, sensor_data_record{0, 0, 0, -4000});
  EXPECT_EQ(show("#hv"), "1/-250.0");
}

// Six codes share three reads within one call. Each read opens the device for itself: three
// openings in the first call and two more for #av in the second, since it needs data and limits,
// make 5.
TEST_F(sensor, each_record_is_read_once_per_call) {
  EXPECT_EQ(show("#av #gv #Gl #hh #lv #lv"), "2.8 -3 100 1/inf 2.5 2.5");
  for (const char* name : {"sensor_data", "sensor_data_limits", "optics"}) {
    EXPECT_EQ(record(name).lookups, 1) << name;
    EXPECT_EQ(record(name).reads, 1) << name;
  }
  EXPECT_EQ(show("#av"), "2.8");  // a new call reads again
  EXPECT_EQ(record("sensor_data").reads, 2);
  EXPECT_EQ(driver.opens, 5);
}

// The text behind #D is expanded as a call of its own with its own areas. The outer call reads
// once and reuses that for its last #gv, the inner one reads once more, hence 2.
TEST_F(sensor, a_nested_expansion_reads_for_itself) {
  qm::test::publish_text("DYNAMIC_TEXT_IS1", "DYNAMIC_TEXT", "#gv");
  quillmark_ctx* ctx = quillmark_new("e", "1", nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(expand("#gv #D #gv", 64, ctx).text, "-3 -3 -3");
  EXPECT_EQ(record("sensor_data").reads, 2);
  quillmark_free(ctx);
}

// The data record is kept after #av and not read again for #gl, while the failed limits lookup is
// repeated for it. A failed lookup leaves no line in the log.
TEST_F(sensor, every_selector_needs_both_records) {
  record("sensor_data_limits").fail_lookup = true;
  EXPECT_EQ(show("<#av #gl>"), "<v l>");
  EXPECT_EQ(record("sensor_data").reads, 1);
  EXPECT_EQ(record("sensor_data_limits").lookups, 2);
  EXPECT_EQ(record("sensor_data_limits").reads, 0);
  EXPECT_TRUE(qm::test::logged().empty());
}

TEST_F(sensor, a_wrong_selector_still_reads_both_records) {
  EXPECT_EQ(show("#ax"), "x");
  EXPECT_EQ(record("sensor_data").reads, 1);
  EXPECT_EQ(record("sensor_data_limits").reads, 1);
  EXPECT_EQ(show("#a"), "");
  EXPECT_EQ(record("sensor_data").reads, 2);
}

// A failed read does not set its flag, so #gv tries the data again. The limits were read at the
// first code and are kept, even though nothing could be shown then.
TEST_F(sensor, a_read_that_fails_with_eagain_is_tried_again_silently) {
  record("sensor_data").read_error = EAGAIN;
  EXPECT_EQ(show("#av#gv"), "vv");
  EXPECT_EQ(record("sensor_data").reads, 2);
  EXPECT_EQ(record("sensor_data_limits").reads, 1);
  EXPECT_TRUE(qm::test::logged().empty());
}

// Two #hv codes attempt the limits twice and give two equal lines; the optics failure adds a
// third. The line names the handle and the record, as in 5/sensor_data_limits.
TEST_F(sensor, any_other_read_error_is_logged_per_attempt) {
  record("sensor_data_limits").read_error = EIO;
  record("optics").read_error = EINVAL;
  EXPECT_EQ(show("#hv#hv#lv"), "vv");
  const std::string limits_line = "IOCTL read failed: 5/sensor_data_limits, error " +
                                  std::string(std::strerror(EIO)) + " (" + std::to_string(EIO) +
                                  ")";
  const std::string optics_line = "IOCTL read failed: 9/optics, error " +
                                  std::string(std::strerror(EINVAL)) + " (" +
                                  std::to_string(EINVAL) + ")";
  EXPECT_EQ(qm::test::logged(),
            (std::vector<qm::test::log_line>{
                {LOG_ERR, limits_line}, {LOG_ERR, limits_line}, {LOG_ERR, optics_line}}));
}

// #av leaves its v behind, while #lv and #ln consume their selectors. #ln is empty for another
// reason than the others: nothing is published in the status cache.
TEST_F(sensor, without_the_device_nothing_shows_and_nothing_is_logged) {
  driver.present = false;
  EXPECT_EQ(show("<#av#lv#ln>"), "<v>");
  EXPECT_TRUE(qm::test::logged().empty());
}

TEST_F(sensor, a_reading_that_does_not_fit_is_dropped_and_the_scan_goes_on) {
  // "ab" + "1200" needs 8 bytes; "abcd" fits into 7.
  const auto out = expand("ab#Gvcd", 7);
  EXPECT_EQ(out.text, "abcd");
  EXPECT_EQ(out.result, 4);
}

// Unlike a camera reading, an optics text without room stops the scan with result 0, keeping what
// was written before. The ten-character lens name after "ab" needs 14 bytes, so 12 are too few;
// with 16 the "cd" fits as well.
TEST_F(sensor, an_optics_text_that_does_not_fit_ends_the_expansion) {
  qm::test::publish_text("LENS", "INFO", "Zoom 3-9mm");
  EXPECT_EQ(expand("ab#lvcd", 6).result, 0);
  EXPECT_EQ(expand("ab#lvcd", 6).text, "ab");
  const auto lens = expand("ab#lncd", 12);
  EXPECT_EQ(lens.text, "ab");
  EXPECT_EQ(lens.result, 0);
  EXPECT_EQ(expand("ab#lncd", 16).text, "abZoom 3-9mmcd");
}

// The name is not kept between codes, and asking for it never opens the driver's device.
TEST_F(sensor, the_lens_name_is_asked_for_on_every_use) {
  qm::test::publish_text("LENS", "INFO", "Zoom 3-9mm");
  EXPECT_EQ(show("#ln|#ln"), "Zoom 3-9mm|Zoom 3-9mm");
  EXPECT_EQ(qm::test::queries_of("LENS"), 2);
  EXPECT_EQ(qm::test::all_queries(), 2);
  EXPECT_EQ(driver.opens, 0);
}

// A cache that breaks its rules: 64 bytes without a zero under "INFO", or
// a number there. The name never runs past its 64-byte area, not even into
// a destination with room for more, and ends where the number ends. The
// stack is soiled first, so that an area not cleared before the query
// shows in a normal build too (memcheck sees it whatever the stack holds).
TEST_F(sensor, a_lens_name_stays_within_its_area_whatever_is_delivered) {
  char dst[128];
  uint8_t flag = 0;
  optics_record area;
  // 80 bytes are published, but 63 characters come out: the 64th byte of the area is kept for the
  // terminating zero.
  qm::test::publish_bytes("LENS", "INFO", std::string(80, 'A'));
  EXPECT_EQ(show("#ln", 128), std::string(63, 'A'));
  EXPECT_EQ(format_optic_info(dst, sizeof dst, &flag, &area, 'n'), 63);
  EXPECT_EQ(std::string(dst), std::string(63, 'A'));
  qm::test::clear_status_cache();
  // Four equal bytes, so the text is "AAAA" in either byte order. It ends there only if the rest
  // of the area was zero before the query.
  qm::test::publish_int("LENS", "INFO", 0x41414141);
  qm::test::soil_stack();
  EXPECT_EQ(format_optic_info(dst, sizeof dst, &flag, &area, 'n'), 4);
  EXPECT_STREQ(dst, "AAAA");
  qm::test::soil_stack();
  EXPECT_EQ(show("#ln"), "AAAA");
}

// The array is compared as four raw bytes because it has no terminator at first. The explicit
// length in the expected string matters too, as it begins with a zero.
TEST_F(sensor, show_nothing_writes_one_zero_and_only_with_room) {
  uint8_t flag = 0;
  optics_record area;
  char dst[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(format_optic_info(dst, 0, &flag, &area, 'x'), 0);
  EXPECT_EQ(std::string(dst, 4), "xxxx");
  EXPECT_EQ(format_optic_info(dst, 4, &flag, &area, 'x'), 0);
  EXPECT_EQ(std::string(dst, 4), std::string("\0xxx", 4));
  // With size 0 not even a value that is there is written.
  std::memset(dst, 'x', sizeof dst);
  sensor_data_record data_area;
  sensor_data_limits_record limits_area;
  uint8_t data_read = 0, limits_read = 0;
  EXPECT_EQ(format_camera_info(dst, 0, &data_read, &data_area, &limits_read, &limits_area, 1, 'v'),
            0);
  EXPECT_EQ(std::string(dst, 4), "xxxx");
  EXPECT_EQ(format_camera_info(dst, 1, &data_read, &data_area, &limits_read, &limits_area, 1, 'v'),
            0);
  EXPECT_EQ(std::string(dst, 4), std::string("\0xxx", 4));
  // "-3" needs two bytes and its zero, so 3 is the smallest size that shows it; with 1 only the
  // zero was written.
  EXPECT_EQ(format_camera_info(dst, 3, &data_read, &data_area, &limits_read, &limits_area, 1, 'v'),
            2);
  EXPECT_STREQ(dst, "-3");
}

// Flags already at 1 make the function trust the areas: index 2 shows the 8 of the caller's record
// and not the driver's 1200, and no device is opened. An index outside the table shows nothing.
TEST_F(sensor, areas_of_the_caller_are_used_as_they_are) {
  uint8_t data_read = 1, limits_read = 1;
  sensor_data_record data_area{7, 8, 9, 10};
  sensor_data_limits_record limits_area{};
  char dst[16];
  EXPECT_EQ(format_camera_info(dst, sizeof dst, &data_read, &data_area, &limits_read, &limits_area,
                               2, 'v'),
            1);
  EXPECT_STREQ(dst, "8");
  EXPECT_EQ(format_camera_info(dst, sizeof dst, &data_read, &data_area, &limits_read, &limits_area,
                               -1, 'v'),
            0);
  EXPECT_EQ(driver.opens, 0);
}

// The null area is noticed before the driver is asked, so its record is not even looked up and its
// flag stays 0. The limits are still read, as their area is there.
TEST_F(sensor, a_null_area_is_never_read) {
  uint8_t data_read = 0, limits_read = 0, optics_read = 0;
  sensor_data_limits_record limits_area;
  char dst[16] = "x";
  EXPECT_EQ(
      format_camera_info(dst, sizeof dst, &data_read, nullptr, &limits_read, &limits_area, 1, 'v'),
      0);
  EXPECT_EQ(data_read, 0);
  EXPECT_EQ(limits_read, 1);
  EXPECT_EQ(format_optic_info(dst, sizeof dst, &optics_read, nullptr, 'v'), 0);
  EXPECT_EQ(optics_read, 0);
  EXPECT_EQ(dst[0], '\0');
  EXPECT_EQ(record("sensor_data").lookups, 0);
  EXPECT_EQ(record("optics").lookups, 0);
  // A flag already set with no area behind it shows nothing as well.
  data_read = 1;
  EXPECT_EQ(
      format_camera_info(dst, sizeof dst, &data_read, nullptr, &limits_read, &limits_area, 1, 'v'),
      0);
}

// The presence tests ask the driver's sysfs folder.
class sensor_presence : public testing::Test {
 protected:
  // The sysfs path points into a temporary folder for the length of a test. folder_ is declared
  // before sysfs_ because the path is built from it, and it is also destroyed after it.
  void SetUp() override { qm::test::clear_status_cache(); }
  void TearDown() override { EXPECT_EQ(census_.leaked(), ""); }
  void create(const char* name) { qm::test::write_file(folder_.file(name), "1\n"); }
  qm::test::temp_dir folder_;
  qm::test::scoped_path sysfs_{qm::paths::meterbank_sysfs_dir, folder_.dir()};
  const qm::test::descriptor_census census_;
};

TEST_F(sensor_presence, nothing_present) {
  EXPECT_EQ(quillmark_sensor_data_exist(), 0);
  EXPECT_EQ(quillmark_sensor_data_limits_exist(), 0);
  EXPECT_EQ(quillmark_sensor_optics_exist(), 0);
  EXPECT_EQ(quillmark_sensor_optics_lens_name_exist(), 0);
}

TEST_F(sensor_presence, sensor_data_needs_its_limits_too) {
  create("sensor_data");
  EXPECT_EQ(quillmark_sensor_data_exist(), 0);
  create("sensor_data_limits");
  EXPECT_EQ(quillmark_sensor_data_exist(), 1);
  EXPECT_EQ(quillmark_sensor_data_limits_exist(), 1);
  EXPECT_EQ(quillmark_sensor_optics_exist(), 0);
}

// A directory named optics counts as present, so existence is tested and not the content. Limits
// without data satisfy the limits test alone.
TEST_F(sensor_presence, limits_alone_and_any_kind_of_file) {
  create("sensor_data_limits");
  std::filesystem::create_directory(folder_.file("optics"));
  EXPECT_EQ(quillmark_sensor_data_exist(), 0);
  EXPECT_EQ(quillmark_sensor_data_limits_exist(), 1);
  EXPECT_EQ(quillmark_sensor_optics_exist(), 1);
}

// The group being there is not enough: with only the key OTHER in LENS the answer is 0, and it
// becomes 1 once INFO is published.
TEST_F(sensor_presence, the_lens_name_comes_from_the_status_cache) {
  qm::test::publish_text("LENS", "OTHER", "x");
  EXPECT_EQ(quillmark_sensor_optics_lens_name_exist(), 0);
  qm::test::publish_text("LENS", "INFO", "Zoom 3-9mm");
  EXPECT_EQ(quillmark_sensor_optics_lens_name_exist(), 1);
}

}  // namespace
