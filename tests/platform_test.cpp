// SPDX-License-Identifier: MIT
// The thin layers over the system and the outside components, run for real:
// the sensor data driver's device (open, request, close) against whatever
// a machine without the driver has at the device path, the network calls
// against this machine's interfaces, the status cache against the stand-in
// libvaultline, and the description list through the stand-in parser. Each
// case takes a census of the open descriptors and finds none left open.
// What cannot run here: the driver's lookup and read succeeding, which
// needs the camera's device (the sensor tests serve them from a double).
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <quillmark.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "platform/meterbank.hpp"
#include "platform/network.hpp"
#include "platform/paths.hpp"
#include "support/descriptors.hpp"
#include "support/expand.hpp"
#include "support/scoped_path.hpp"
#include "support/syslog_capture.hpp"
#include "support/temp_dir.hpp"

namespace {

using qm::test::descriptor_census;
using qm::test::expand;
using qm::test::read_file;
using qm::test::temp_dir;
using qm::test::write_file;

// What sits at the device path of a machine without the sensor data driver.
enum class device_kind { regular_file, fifo, directory, null_device, missing };

struct device_case {
  const char* name;
  device_kind kind;
};
void PrintTo(const device_case& c, std::ostream* os) { *os << c.name; }

// The kernel refuses a request that the file does not know with ENOTTY.
// The camera build runs here under qemu-user, which refuses a request it
// cannot translate with ENOSYS before the kernel sees it.
#if defined(__mips__)
constexpr int emulator_refusal = ENOSYS;
#else
constexpr int emulator_refusal = ENOTTY;
#endif

class real_device : public testing::TestWithParam<device_case> {
 protected:
  void SetUp() override {
    const std::string path = device_.file("meterbank0");
    switch (GetParam().kind) {
      case device_kind::regular_file:
        write_file(path, std::string(64, '\0'));
        break;
      case device_kind::fifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
        // A writer holds it open, so that opening it read-only does not wait.
        writer_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(writer_, 0) << std::strerror(errno);
        break;
      case device_kind::directory:
        std::filesystem::create_directory(path);
        break;
      case device_kind::null_device:
        std::filesystem::create_symlink("/dev/null", path);
        break;
      case device_kind::missing:
        break;
    }
    qm::test::clear_log();
  }
  void TearDown() override {
    if (writer_ >= 0) ::close(writer_);
  }
  bool opens() const { return GetParam().kind != device_kind::missing; }

  temp_dir device_;
  qm::test::scoped_path path_{qm::paths::meterbank_device, device_.file("meterbank0")};
  int writer_ = -1;
};

TEST_P(real_device, refuses_the_requests_and_is_closed) {
  const descriptor_census census;
  const int device = qm::meterbank::open_device();
  ASSERT_EQ(device >= 0, opens()) << std::strerror(errno);
  if (device >= 0) {
    EXPECT_EQ(fcntl(device, F_GETFL) & O_ACCMODE, O_RDONLY);
    qm::meterbank_lookup_request lookup{};
    std::strcpy(lookup.name, "sensor_data");
    errno = 0;
    EXPECT_EQ(qm::meterbank::control(device, qm::METERBANK_IOC_LOOKUP, &lookup), -1);
    EXPECT_TRUE(errno == ENOTTY || errno == emulator_refusal) << std::strerror(errno);
    qm::meterbank::close_device(device);
  }
  EXPECT_EQ(census.leaked(), "");
}

// The codes open the device once for each record and close it on every path.
TEST_P(real_device, shows_nothing_and_leaves_nothing_open) {
  const descriptor_census census;
  EXPECT_EQ(expand("<#av|#hl|#lv>", 64).text, "<v|l|>");
  uint8_t data_read = 0, limits_read = 0, optics_read = 0;
  sensor_data_record data;
  sensor_data_limits_record limits;
  optics_record optics;
  char dst[16] = "x";
  EXPECT_EQ(format_camera_info(dst, sizeof dst, &data_read, &data, &limits_read, &limits, 0, 'v'),
            0);
  EXPECT_EQ(format_optic_info(dst, sizeof dst, &optics_read, &optics, 'v'), 0);
  EXPECT_STREQ(dst, "");
  EXPECT_EQ(data_read + limits_read + optics_read, 0);
  EXPECT_TRUE(qm::test::logged().empty()) << "a failed lookup is no read error";
  EXPECT_EQ(census.leaked(), "");
}

INSTANTIATE_TEST_SUITE_P(platform, real_device,
                         testing::Values(device_case{"regular_file", device_kind::regular_file},
                                         device_case{"fifo", device_kind::fifo},
                                         device_case{"directory", device_kind::directory},
                                         device_case{"null_device", device_kind::null_device},
                                         device_case{"missing", device_kind::missing}),
                         [](const auto& test) { return std::string(test.param.name); });

// This machine's hardware address of eth0 as #M shows it; "" without eth0.
std::string machine_eth0_address() {
  std::string address = read_file("/sys/class/net/eth0/address");
  if (!address.empty() && address.back() == '\n') address.pop_back();
  for (char& c : address) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return address;
}

// Only that the calls return and release: what this machine's interfaces
// are is not the test's to know. An interface list not freed shows under
// the sanitizers and memcheck; a socket left open, in the census.
TEST(real_network, answers_and_releases) {
  const descriptor_census census;
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  quillmark_ctx* ctx = quillmark_new("Front", nullptr, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  const std::string text = expand("#n|#M|#i", 512, ctx).text;
  quillmark_free(ctx);
  const std::string front = std::string(host) + "|" + machine_eth0_address() + "|";
  EXPECT_TRUE(text.starts_with(front)) << text << " does not start with " << front;
  EXPECT_GT(text.size(), front.size()) << "no address, not even \"unknown\"";
  EXPECT_EQ(census.leaked(), "");
}

TEST(real_network, a_request_that_fails_still_lets_the_socket_close) {
  const descriptor_census census;
  const int fd = qm::network::open_socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  ifreq request{};
  std::strcpy(request.ifr_name, "qm-none0");
  EXPECT_EQ(qm::network::read_hardware_address(fd, &request), -1);
  EXPECT_EQ(errno, ENODEV) << std::strerror(errno);
  ifreq loopback{};
  std::strcpy(loopback.ifr_name, "lo");
  EXPECT_EQ(qm::network::read_hardware_address(fd, &loopback), 0) << std::strerror(errno);
  EXPECT_EQ(std::string(loopback.ifr_hwaddr.sa_data, 6), std::string(6, '\0'));
  EXPECT_EQ(qm::network::close_socket(fd), 0);
  EXPECT_EQ(census.leaked(), "");
}

// The status cache: the library's queries, answered by the stand-in from
// group files (the camera's own library is not on this machine).
struct status_case {
  const char* name;
  const char* group;  // nullptr: no group file at all
  const char* lines;
  const char* format;
  const char* shows;
};
void PrintTo(const status_case& c, std::ostream* os) { *os << c.name; }

class real_status_cache : public testing::TestWithParam<status_case> {
 protected:
  void SetUp() override { ASSERT_EQ(setenv("VAULTLINE_DIR", store_.dir().c_str(), 1), 0); }
  void TearDown() override { unsetenv("VAULTLINE_DIR"); }
  temp_dir store_;
};

TEST_P(real_status_cache, answers_each_query_of_the_library) {
  const status_case& c = GetParam();
  if (c.group != nullptr) write_file(store_.file(c.group), c.lines);
  const descriptor_census census;
  quillmark_ctx* ctx = quillmark_new("Gate", "1", nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(expand(c.format, 128, ctx).text, c.shows);
  quillmark_free(ctx);
  EXPECT_EQ(census.leaked(), "");
}

INSTANTIATE_TEST_SUITE_P(
    platform, real_status_cache,
    testing::Values(
        status_case{"lens", "LENS", "text INFO=Zoom 3-9mm\n", "#ln", "Zoom 3-9mm"},
        status_case{
            "position", "PTZ_POSITION_IS1",
            "float PAN_DEG=10\nfloat TILT_DEG=-5.25\nfloat ZOOM_MAG=2\nuint ZOOM_NUBLO=1500\n",
            "#x/#y/#Z/#z", "+10.00/-5.25/2.0/1500"},
        status_case{"preset", "PTZ_PRESET_IS1", "text PRESET_NAME=Door\nint PRESET_NBR=7\n", "#P#p",
                    "Door7"},
        status_case{"zone", "PTZ_LOCATION_IS1", "text ZONE_NAME=Yard\n", "#L", "Yard"},
        status_case{"fan", "FAN_0", "text FAN STATUS=running\n", "#U1", "running"},
        status_case{"temperature", "TEMPERATURE_0", "float CELSIUS=23.5\nfloat FAHRENHEIT=74.3\n",
                    "#TC1|#TF1", "23.5 |74.3 "},
        status_case{"image_temperature", "IMAGE TEMPERATURE", "int CELSIUS=31\nint FAHRENHEIT=88\n",
                    "#JC|#JF", "31|88"},
        status_case{"dynamic_text", "DYNAMIC_TEXT_IS1", "text DYNAMIC_TEXT=#e cam #v\n", "#D",
                    "Gate cam 1"},
        status_case{"a_group_without_all_its_keys", "PTZ_PRESET_IS1", "text PRESET_NAME=Door\n",
                    "<#P>", "<>"},
        status_case{"no_group", nullptr, "", "<#ln#x#P#L#U1#D>", "<>"}),
    [](const auto& test) { return std::string(test.param.name); });

// The description list, read by the stand-in configuration file parser
// (the camera's own parser is not on this machine).
struct list_case {
  const char* name;
  std::optional<std::string> list;  // nothing: no file; "/": a directory
  const char* shows;
};
void PrintTo(const list_case& c, std::ostream* os) { *os << c.name; }

class real_description_list : public testing::TestWithParam<list_case> {};

TEST_P(real_description_list, is_read_and_closed) {
  temp_dir dir;
  const std::string path = dir.file("event_desc.list");
  const std::optional<std::string>& list = GetParam().list;
  if (list == "/") {
    std::filesystem::create_directory(path);
  } else if (list) {
    write_file(path, *list);
  }
  qm::test::scoped_path setting{qm::paths::event_description_list, path};
  const descriptor_census census;
  quillmark_ctx* ctx = quillmark_new("Front", "1", "M1/1", "Entrance");
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(expand("<#E>", 64, ctx).text, GetParam().shows);
  quillmark_free(ctx);
  EXPECT_EQ(census.leaked(), "");
}

INSTANTIATE_TEST_SUITE_P(
    platform, real_description_list,
    testing::Values(list_case{"a_list",
                              "[EVENT_VALUES]\nstart = started\n"
                              "[EVENT_DESCRIPTIONS]\nmotion = Motion %s in %s\n",
                              "<Motion started in Entrance>"},
                    list_case{"a_directory", "/", "<>"}, list_case{"no_list", std::nullopt, "<>"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
