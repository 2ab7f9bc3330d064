// SPDX-License-Identifier: MIT
// What quillmark check says a camera can serve: what the expander's
// handlers can show (both records of the sensor device for the sensor
// codes, a fan's status, a temperature sensor's readings, the hardware
// address of eth0), asked of a double of the sensor device, of the status
// cache and of the system's network calls, beside what the catalogue's own
// tests (sysfs attributes) offer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/meterbank.hpp"
#include "platform/network.hpp"
#include "platform/paths.hpp"
#include "support/scoped_path.hpp"
#include "support/status_cache_double.hpp"
#include "support/temp_dir.hpp"
#include "template_check.hpp"

namespace {

// The device: its records, when it works.
bool device_works = false;
const char* const record_names[] = {"sensor_data", "sensor_data_limits", "optics"};

// eth0 as the system shows it: absent, or the loopback interface asked in
// its place (a hardware address every machine has).
bool eth0_present = false;

// What the check asked of the device and of the network.
int device_opens = 0;
int sockets_opened = 0;

}  // namespace

// The system's network calls, each the real one; the hardware address of
// eth0 fails as on a camera without it, or is asked of lo.
namespace qm::network {

int get_host_name(char* name, std::size_t len) { return ::gethostname(name, len); }
int get_interface_addresses(ifaddrs** list) { return ::getifaddrs(list); }
void free_interface_addresses(ifaddrs* list) { ::freeifaddrs(list); }
int open_socket(int domain, int type, int protocol) {
  ++sockets_opened;
  return ::socket(domain, type, protocol);
}
int close_socket(int fd) { return ::close(fd); }

int read_hardware_address(int fd, ifreq* request) {
  EXPECT_STREQ(request->ifr_name, "eth0");
  if (!eth0_present) {
    errno = ENODEV;
    return -1;
  }
  std::strcpy(request->ifr_name, "lo");
  return ::ioctl(fd, SIOCGIFHWADDR, request);
}

}  // namespace qm::network

// The device double takes the place of the platform layer.
namespace qm::meterbank {

int open_device() {
  ++device_opens;
  return device_works ? ::open("/dev/null", O_RDONLY) : -1;
}

int control(int, unsigned long request, void* argument) {
  if (request == METERBANK_IOC_LOOKUP) {
    const auto* lookup = static_cast<const meterbank_lookup_request*>(argument);
    for (int handle = 0; handle < 3; ++handle) {
      if (std::strcmp(lookup->name, record_names[handle]) == 0) return handle + 1;
    }
    return -1;
  }
  if (request == METERBANK_IOC_READ) {
    auto* read = static_cast<meterbank_read_request*>(argument);
    const std::size_t size = read->handle == 1 ? 16 : read->handle == 2 ? 32 : 20;
    std::vector<unsigned char> record(size, 0);
    record[0] = 28;  // the first reading: 2.8 in tenths, 28 otherwise
    std::memcpy(read->area, record.data(), size);
    return 0;
  }
  return -1;
}

void close_device(int device) { ::close(device); }

}  // namespace qm::meterbank

namespace {

using quillmark_tool::camera_now;
using quillmark_tool::check_template;

// The messages of the check of format on this camera that are not about
// texts from outside.
std::vector<std::string> serving_warnings(const char* format,
                                          const quillmark_tool::camera_view* camera) {
  std::vector<std::string> found;
  for (const auto& w : check_template(format, {}, nullptr, camera).warnings) {
    if (w.message.find("from outside") == std::string::npos) found.push_back(w.message);
  }
  return found;
}

// Every message, the pieces' meanings, the longest name and the refused
// characters of the check of format.
std::vector<std::string> what_the_check_says(const char* format,
                                             const quillmark_tool::camera_view* camera) {
  const auto report = check_template(format, {}, nullptr, camera);
  std::vector<std::string> said;
  for (const auto& piece : report.pieces) said.push_back(piece.meaning);
  for (const auto& w : report.warnings) said.push_back(w.message);
  said.push_back(std::to_string(report.longest_converted) + " " + report.refused + " " +
                 report.refused_always);
  return said;
}

// The one warning there is, which starts with start.
void expect_one_warning(const std::vector<std::string>& warnings, const char* start) {
  ASSERT_EQ(warnings.size(), 1u) << testing::PrintToString(warnings);
  EXPECT_EQ(warnings[0].rfind(start, 0), 0u) << warnings[0] << "\n  wanted: " << start;
}

class camera_served : public qm::test::status_cache_test {
 protected:
  qm::test::temp_dir sysfs;
  qm::test::scoped_path sysfs_path{qm::paths::meterbank_sysfs_dir, sysfs.dir()};
};

// A working device without its sysfs attributes: the catalogue leaves the
// sensor codes out, the expander shows them.
TEST_F(camera_served, a_working_device_serves_what_the_catalogue_leaves_out) {
  device_works = true;
  const auto camera = camera_now();
  for (const char* code : {"#av", "#al", "#ah", "#gv", "#Gl", "#hh", "#lv"}) {
    EXPECT_EQ(camera.served.count(code), 1u) << code;
    EXPECT_EQ(camera.offered.count(code), 0u) << code;
  }
  expect_one_warning(serving_warnings("#av", &camera),
                     "the catalogue does not offer #av on this camera now, by its own test, but "
                     "the expander serves #av");
  device_works = false;
}

// sysfs attributes without a device: the catalogue offers, the expander
// shows nothing.
TEST_F(camera_served, attributes_without_a_device_serve_nothing) {
  device_works = false;
  for (const char* attribute : {"sensor_data", "sensor_data_limits", "optics"}) {
    qm::test::write_file(sysfs.file(attribute), "");
  }
  const auto camera = camera_now();
  EXPECT_EQ(camera.offered.count("#av"), 1u);
  EXPECT_EQ(camera.offered.count("#lv"), 1u);
  EXPECT_EQ(camera.served.count("#av"), 0u);
  const auto warnings = serving_warnings("#al", &camera);
  ASSERT_EQ(warnings.size(), 1u) << testing::PrintToString(warnings);
  EXPECT_NE(warnings[0].find("the catalogue offers it all the same"), std::string::npos)
      << warnings[0];
}

// Fans and temperature sensors are served one by one: the catalogue knows
// the first fan only, and a sensor without readings shows "0.0 ".
TEST_F(camera_served, fans_and_temperature_sensors_one_by_one) {
  qm::test::publish_text("FAN_1", "FAN STATUS", "OK");
  qm::test::publish_float("TEMPERATURE_1", "CELSIUS", 21.5f);
  qm::test::publish_float("TEMPERATURE_1", "FAHRENHEIT", 70.7f);
  qm::test::publish_text("LENS", "INFO", "Tele");
  const auto camera = camera_now();
  EXPECT_EQ(camera.served.count("#U1"), 0u);
  EXPECT_EQ(camera.served.count("#U2"), 1u);
  EXPECT_EQ(camera.served.count("#T2"), 1u);
  EXPECT_EQ(camera.served.count("#T1"), 0u);
  EXPECT_EQ(camera.served.count("#ln"), 1u);
  expect_one_warning(serving_warnings("#TC2#U2", &camera),
                     "the catalogue does not offer #U on this camera now, by its own test, but "
                     "the expander serves #U2");
  const auto missing = serving_warnings("#TF1#U1", &camera);
  ASSERT_EQ(missing.size(), 2u) << testing::PrintToString(missing);
  EXPECT_EQ(missing[0].rfind("this camera has no reading of temperature sensor 1", 0), 0u);
  EXPECT_EQ(missing[1].rfind("this camera cannot serve #U1 right now", 0), 0u);
}

// #M and #m show the hardware address of eth0: without one they show
// nothing, and the check claims no ':' of them.
TEST_F(camera_served, the_mac_address_codes_follow_eth0) {
  for (const bool present : {false, true}) {
    eth0_present = present;
    const auto camera = camera_now();
    EXPECT_EQ(camera.served.count("#M"), present ? 1u : 0u);
    EXPECT_EQ(camera.served.count("#m"), present ? 1u : 0u);
    const auto report = check_template("#M_#m", {}, nullptr, &camera);
    std::vector<std::string> messages;
    for (const auto& w : report.warnings) messages.push_back(w.message);
    if (present) {
      EXPECT_EQ(messages,
                (std::vector<std::string>{"#M gives ':', which many file systems refuse",
                                          "#m gives ':', which many file systems refuse"}));
      EXPECT_EQ(report.refused_always, ":");
      EXPECT_EQ(report.longest_converted, 17u + 1u + 8u);
    } else {
      ASSERT_EQ(messages.size(), 2u) << testing::PrintToString(messages);
      EXPECT_EQ(messages[0],
                "this camera cannot serve #M right now (eth0 has no hardware address): it shows "
                "nothing; the catalogue offers it on every camera");
      EXPECT_EQ(report.refused, "");
      EXPECT_EQ(report.longest_converted, 1u);
    }
  }
  eth0_present = false;
}

// Beyond the sixteen that camera_now() lists, the check of this camera asks
// the handlers' own queries for the fan or sensor that the template names.
TEST_F(camera_served, fans_and_sensors_beyond_the_listed_ones_are_asked) {
  qm::test::publish_text("FAN_19", "FAN STATUS", "OK");
  qm::test::publish_float("TEMPERATURE_19", "CELSIUS", 21.5f);
  qm::test::publish_float("TEMPERATURE_19", "FAHRENHEIT", 70.7f);
  std::vector<std::string> found;
  for (const auto& w : check_template("#TC20#U20_#TC21#U21", {}).warnings) {
    if (w.message.find("cannot serve") != std::string::npos ||
        w.message.find("no reading") != std::string::npos) {
      found.push_back(w.message);
    }
  }
  ASSERT_EQ(found.size(), 2u) << testing::PrintToString(found);
  EXPECT_EQ(found[0].rfind("this camera has no reading of temperature sensor 21", 0), 0u);
  EXPECT_EQ(found[1].rfind("this camera cannot serve #U21 right now", 0), 0u);
}

// The check of this camera asks it about the codes the template holds
// alone: nothing for a template without a camera code, a temperature
// sensor's group for #TC2.
TEST_F(camera_served, this_camera_is_asked_about_the_template_s_codes_alone) {
  struct row {
    const char* format;
    const char* group;  // the one group queried, or nullptr for none
    bool device;        // the sensor device opened
    bool socket;        // eth0 asked
  };
  for (const row& r : {row{"#e_%Y%m%d_#s.jpg", nullptr, false, false},
                       row{"#TC2_#TF2", "TEMPERATURE_1", false, false},
                       row{"#av", nullptr, true, false}, row{"#M#m", nullptr, false, true}}) {
    qm::test::clear_status_cache();
    device_opens = 0;
    sockets_opened = 0;
    static_cast<void>(check_template(r.format, {}));
    if (r.group != nullptr) {
      EXPECT_GT(qm::test::queries_of(r.group), 0) << r.format;
      EXPECT_EQ(qm::test::all_queries(), qm::test::queries_of(r.group)) << r.format;
    } else if (!r.device && !r.socket) {
      EXPECT_EQ(qm::test::all_queries(), 0) << r.format;
    }
    EXPECT_EQ(device_opens > 0, r.device) << r.format;
    EXPECT_EQ(sockets_opened, r.socket ? 1 : 0) << r.format;
  }
}

// What the check of this camera says is what the check of camera_now()
// says, whatever the device, eth0 and the status cache hold.
TEST_F(camera_served, asking_code_by_code_says_what_camera_now_says) {
  qm::test::publish_text("FAN_1", "FAN STATUS", "OK");
  qm::test::publish_float("TEMPERATURE_15", "CELSIUS", 21.5f);
  qm::test::publish_float("TEMPERATURE_15", "FAHRENHEIT", 70.7f);
  qm::test::publish_text("LENS", "INFO", "Tele");
  for (const bool present : {false, true}) {
    device_works = present;
    eth0_present = present;
    if (present) qm::test::write_file(sysfs.file("optics"), "");
    const auto camera = camera_now();
    for (const char* format : {"#av#al#ah#gv#gl#gh#Gv#Gl#Gh#hv#hl#hh#ax", "#lv_#ln", "#M_#m",
                               "#U1#U2#U16#U02#TC1#TC16#TF17", "%Y#U_#lv"}) {
      EXPECT_EQ(what_the_check_says(format, &camera), what_the_check_says(format, nullptr))
          << format;
    }
  }
  device_works = false;
  eth0_present = false;
}

}  // namespace
