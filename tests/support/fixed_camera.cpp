// SPDX-License-Identifier: MIT
#include "support/fixed_camera.hpp"

#include <arpa/inet.h>
#include <brindle.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <quillmark.h>
#include <vaultline.h>

#include <cstdint>
#include <cstring>
#include <iterator>

#include "platform/meterbank.hpp"
#include "platform/network.hpp"

namespace qm::test {
namespace {

// Counted without allocating, so that a count of allocations holds while
// the camera is asked; camera() makes the maps afterwards.
struct counters {
  // The functions of the layer count alike: fetching the interface list and freeing it make 2.
  int network = 0;
  int parser_opens = 0;
  struct group_queries {
    // A name has to fit in 31 characters for count_query to find it again.
    char group[32];
    int queries;
  } groups[16];
  std::size_t groups_seen = 0;
  // Indexed by record handle, the position in device_records, so a fourth record there needs a
  // fourth counter here.
  int record_reads[3] = {};
};

counters calls;

void count_query(const char* group) {
  for (std::size_t i = 0; i < calls.groups_seen; ++i) {
    if (std::strcmp(calls.groups[i].group, group) == 0) {
      ++calls.groups[i].queries;
      return;
    }
  }
  // With all 16 places taken a new group goes uncounted, while the known ones go on counting.
  if (calls.groups_seen == std::size(calls.groups)) return;
  counters::group_queries& g = calls.groups[calls.groups_seen++];
  std::strncpy(g.group, group, sizeof g.group - 1);
  // strncpy writes no terminator when the name fills the room it was given.
  g.group[sizeof g.group - 1] = '\0';
  g.queries = 1;
}

// One published status cache value: a 4-byte number or a text.
struct status_value {
  const char* group;
  const char* key;
  enum { number, text } kind;
  uint32_t bits;  // the number's 4 bytes
  const char* characters;
};

// Keeps a float, int32_t or uint32_t as its raw 4 bytes, so one table holds them all and deliver()
// copies them without knowing the type. The assertion turns away a double, such as 10.0 written
// without its f.
template <class T>
status_value number(const char* group, const char* key, T value) {
  static_assert(sizeof(T) == 4);
  status_value v{group, key, status_value::number, 0, nullptr};
  std::memcpy(&v.bits, &value, 4);
  return v;
}

status_value text(const char* group, const char* key, const char* characters) {
  return {group, key, status_value::text, 0, characters};
}

// Looked up by group and key together: "CELSIUS" is a float in TEMPERATURE_0 and an integer in
// IMAGE TEMPERATURE, and the reader has to expect the right one.
const status_value status_values[] = {
    number("PTZ_POSITION_IS1", "PAN_DEG", 10.0f),
    number("PTZ_POSITION_IS1", "TILT_DEG", -5.25f),
    number("PTZ_POSITION_IS1", "ZOOM_MAG", 2.0f),
    number("PTZ_POSITION_IS1", "ZOOM_NUBLO", uint32_t{1500}),
    text("PTZ_PRESET_IS1", "PRESET_NAME", "Gate"),
    number("PTZ_PRESET_IS1", "PRESET_NBR", int32_t{3}),
    text("PTZ_LOCATION_IS1", "ZONE_NAME", "North"),
    number("TEMPERATURE_0", "CELSIUS", 21.5f),
    number("TEMPERATURE_0", "FAHRENHEIT", 70.7f),
    number("IMAGE TEMPERATURE", "CELSIUS", int32_t{40}),
    number("IMAGE TEMPERATURE", "FAHRENHEIT", int32_t{104}),
    text("FAN_0", "FAN STATUS", "ok"),
    text("DYNAMIC_TEXT_IS1", "DYNAMIC_TEXT", "cam #v"),
    text("LENS", "INFO", "Wide 2.8"),
};

// Answers one item; false means an unknown pair or too little room, and then dest is left
// untouched.
bool deliver(const char* group, vl_item& item) {
  for (const status_value& v : status_values) {
    if (std::strcmp(v.group, group) != 0 || std::strcmp(v.key, item.key) != 0) continue;
    if (v.kind == status_value::number) {
      if (item.size < 4) return false;
      std::memcpy(item.dest, &v.bits, 4);
      return true;
    }
    const std::size_t len = std::strlen(v.characters);
    if (item.size == 0) return false;
    // A text is cut to leave room for its terminator: "Wide 2.8" has 8 characters, so a size of 9
    // keeps them all and a size of 8 keeps 7.
    const std::size_t kept = len < item.size ? len : item.size - 1;
    std::memcpy(item.dest, v.characters, kept);
    static_cast<char*>(item.dest)[kept] = '\0';
    return true;
  }
  return false;
}

// The event description list: brindle_getcfg hands out one entry a call.
const brindle_entry list_entries[] = {
    {"EVENT_VALUES", "start", "started"},
    {"EVENT_VALUES", "stop", "stopped"},
    {"EVENT_DESCRIPTIONS", "motion", "motion %s at %s"},
};
// Starts at the end, so brindle_getcfg has nothing to give until brindle_opencfg rewinds it.
std::size_t next_entry = std::size(list_entries);
// The one copy that brindle_getcfg points its caller to; the next entry overwrites it, so a caller
// must be done with one before asking for another.
brindle_entry current_entry;

// The records of the sensor data driver, by lookup handle.
struct device_record {
  const char* name;
  unsigned char bytes[32];
  std::size_t size;
};

// Copies the record's raw bytes, so records of different types share one table; size tells how
// many of the 32 bytes count.
template <class Record>
device_record record_of(const char* name, const Record& record) {
  device_record r{name, {}, sizeof record};
  static_assert(sizeof record <= sizeof r.bytes);
  std::memcpy(r.bytes, &record, sizeof record);
  return r;
}

optics_record optics_of(float value) {
  optics_record r{};
  r.optics_value = value;
  return r;
}

// A record's position is the handle that a lookup returns: "optics" is 2.
const device_record device_records[] = {
    record_of("sensor_data", sensor_data_record{3, -2, 28, 4000}),
    record_of("sensor_data_limits", sensor_data_limits_record{1, 9, -4, 4, 10, 80, 30, 8000}),
    record_of("optics", optics_of(1.5f)),
};
// These two are plain numbers, not open descriptors; the functions below that are handed them
// ignore them.
constexpr int device = 5;
constexpr int mac_socket = 9;

// The interface list: lo 127.0.0.1, then eth0 192.168.0.90.
sockaddr_in ipv4(const char* address) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  inet_pton(AF_INET, address, &in.sin_addr);
  return in;
}
// The entry keeps a pointer to address, hence the reference: the address must outlive the entry,
// as the globals below do.
ifaddrs interface(ifaddrs* next, const char* name, unsigned flags, sockaddr_in& address) {
  ifaddrs entry{};
  entry.ifa_next = next;
  entry.ifa_name = const_cast<char*>(name);
  entry.ifa_flags = flags;
  entry.ifa_addr = reinterpret_cast<sockaddr*>(&address);
  return entry;
}
sockaddr_in loopback_address = ipv4("127.0.0.1");
sockaddr_in eth0_address = ipv4("192.168.0.90");
// Defined before the loopback entry, which links to it; the list is handed out from
// loopback_entry.
ifaddrs eth0_entry = interface(nullptr, "eth0", IFF_UP, eth0_address);
ifaddrs loopback_entry = interface(&eth0_entry, "lo", IFF_UP | IFF_LOOPBACK, loopback_address);

}  // namespace

camera_calls camera() {
  camera_calls seen{calls.network, calls.parser_opens, {}, {}};
  for (std::size_t i = 0; i < calls.groups_seen; ++i) {
    seen.status_queries[calls.groups[i].group] = calls.groups[i].queries;
  }
  for (std::size_t i = 0; i < std::size(device_records); ++i) {
    // A record that was not read gets no entry, just as a group not asked for has none.
    if (calls.record_reads[i] != 0)
      seen.device_reads[device_records[i].name] = calls.record_reads[i];
  }
  return seen;
}

// Clears the counts alone; the place in the event list stays where it is.
void reset_camera() { calls = counters{}; }

}  // namespace qm::test

using qm::test::calls;

// Counts one query per call, however many items it asks for and even if none is known. The item
// array ends with a null pointer, and the result is the number of items filled.
extern "C" int vl_get_group(const char* group, vl_item** items, int) {
  qm::test::count_query(group);
  int delivered = 0;
  for (vl_item** item = items; *item != nullptr; ++item) {
    if (qm::test::deliver(group, **item)) ++delivered;
  }
  return delivered;
}

extern "C" int brindle_opencfg(const char*) {
  ++calls.parser_opens;
  qm::test::next_entry = 0;
  return 1;
}

extern "C" brindle_entry* brindle_getcfg(void) {
  if (qm::test::next_entry == std::size(qm::test::list_entries)) return nullptr;
  qm::test::current_entry = qm::test::list_entries[qm::test::next_entry++];
  return &qm::test::current_entry;
}

extern "C" int brindle_closecfg(void) {
  // Back to the end, so a brindle_getcfg after closing returns null, as before opening.
  qm::test::next_entry = std::size(qm::test::list_entries);
  return 0;
}

namespace qm::network {

int get_host_name(char* name, std::size_t len) {
  ++calls.network;
  // The name takes 9 bytes with its terminator; strncpy would leave it unterminated in a shorter
  // buffer.
  std::strncpy(name, "camera-1", len);
  return 0;
}

int get_interface_addresses(ifaddrs** list) {
  ++calls.network;
  *list = &qm::test::loopback_entry;
  return 0;
}

// The list is made of globals, so there is nothing to release and the call is just counted.
void free_interface_addresses(ifaddrs*) { ++calls.network; }

int open_socket(int, int, int) {
  ++calls.network;
  return qm::test::mac_socket;
}

int read_hardware_address(int, ifreq* request) {
  ++calls.network;
  // The same address is given whatever interface the request names.
  const unsigned char address[] = {0x02, 0x11, 0x22, 0x1a, 0x2b, 0x3c};
  std::memcpy(request->ifr_hwaddr.sa_data, address, sizeof address);
  return 0;
}

int close_socket(int) {
  ++calls.network;
  return 0;
}

}  // namespace qm::network

namespace qm::meterbank {

int open_device() { return qm::test::device; }

int control(int, unsigned long request, void* argument) {
  const auto& records = qm::test::device_records;
  if (request == METERBANK_IOC_LOOKUP) {
    const auto* lookup = static_cast<const meterbank_lookup_request*>(argument);
    for (std::size_t i = 0; i < std::size(records); ++i) {
      if (std::strcmp(lookup->name, records[i].name) == 0) return static_cast<int>(i);
    }
    return -1;
  }
  const auto* read = static_cast<const meterbank_read_request*>(argument);
  // The order of these tests matters: argument is read as a read request once the request code has
  // said so, and the handle is known not to be negative before it is made unsigned.
  if (request != METERBANK_IOC_READ || read->handle < 0 ||
      static_cast<std::size_t>(read->handle) >= std::size(records)) {
    return -1;
  }
  const qm::test::device_record& r = records[read->handle];
  ++calls.record_reads[read->handle];
  // Writes the whole record, so area must have room for its type; a refused read returns above and
  // is not counted.
  std::memcpy(read->area, r.bytes, r.size);
  return 0;
}

void close_device(int) {}

}  // namespace qm::meterbank
