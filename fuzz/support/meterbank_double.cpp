// SPDX-License-Identifier: MIT
// The sensor data driver for the fuzz targets (every function of
// platform/meterbank.cpp): the device opens or not, a lookup finds the
// three records or fails, a read fills the record's whole size with any
// bytes or fails (EAGAIN: no reading yet, or a real error). Requests must
// be the driver's: a zero-padded name within 20 bytes, count 1, reserved 0.
#include <cerrno>
#include <cstring>

#include "platform/meterbank.hpp"
#include "support/answers.hpp"
#include "support/double_state.hpp"
#include "support/fuzz_input.hpp"

namespace {

using namespace qm::fuzz;

constexpr int fake_device = 4343;
bool device_open = false;

struct record {
  const char* name;
  std::size_t size;
};
constexpr record records[] = {{"sensor_data", 16}, {"sensor_data_limits", 32}, {"optics", 20}};

int look_up(const qm::meterbank_lookup_request& request) {
  if (strnlen(request.name, sizeof request.name) == sizeof request.name) {
    violated("record name unterminated");
  }
  for (const uint8_t b : request.reserved) {
    if (b != 0) violated("lookup request not zeroed");
  }
  for (std::size_t i = 0; i < std::size(records); ++i) {
    if (std::strcmp(request.name, records[i].name) == 0) {
      if (answers::yes()) return static_cast<int>(i) + 1;
      errno = ENOENT;
      return -1;
    }
  }
  violated("lookup of a record the driver does not have");
}

int read_record(const qm::meterbank_read_request& request) {
  if (request.handle < 1 || request.handle > static_cast<int>(std::size(records))) {
    violated("read with a handle no lookup gave");
  }
  if (request.count != 1 || request.reserved[0] != 0 || request.reserved[1] != 0 ||
      request.area == nullptr) {
    violated("read request malformed");
  }
  switch (answers::byte() % 4) {
    case 0:
      errno = EAGAIN;
      return -1;
    case 1:
      errno = EIO;
      return -1;
    default:
      answers::bytes(request.area, records[request.handle - 1].size);
      return 0;
  }
}

}  // namespace

namespace qm::fuzz {

void reset_meterbank() { device_open = false; }

const char* held_by_meterbank() {
  return device_open ? "the sensor device was left open" : nullptr;
}

}  // namespace qm::fuzz

namespace qm::meterbank {

int open_device() {
  if (device_open) violated("the sensor device opened twice");
  if (!answers::yes()) {
    errno = ENOENT;
    return -1;
  }
  device_open = true;
  return fake_device;
}

int control(int device, unsigned long request, void* argument) {
  if (device != fake_device || !device_open) violated("request on no device");
  if (request == METERBANK_IOC_LOOKUP) {
    return look_up(*static_cast<const meterbank_lookup_request*>(argument));
  }
  if (request == METERBANK_IOC_READ) {
    return read_record(*static_cast<const meterbank_read_request*>(argument));
  }
  violated("a request the driver does not know");
}

void close_device(int device) {
  if (device != fake_device || !device_open) violated("closed a device it did not open");
  device_open = false;
}

}  // namespace qm::meterbank
