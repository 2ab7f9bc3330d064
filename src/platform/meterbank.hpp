// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__mips__)
#include <sys/ioctl.h>
#endif

// The sensor data driver's character device and its two requests. The
// driver keeps named records; a lookup request turns a name into a handle,
// and a read request has the driver fill the caller's record area.
namespace qm {

// Argument of METERBANK_IOC_LOOKUP: the record's name, zero-padded.
struct meterbank_lookup_request {
  char name[20];        // at most 19 characters, the rest zero
  uint8_t reserved[8];  // zero when sent, not read afterwards
};

// Argument of METERBANK_IOC_READ. The driver fills 16, 32 or 20 bytes at
// area according to the record; the request carries no length.
struct meterbank_read_request {
  int32_t handle;        // the lookup request's result
  uint32_t count;        // always 1
  void* area;            // the caller's record area
  uint32_t reserved[2];  // always 0
};

// The camera's request numbers: read-direction requests of type '+'.
inline constexpr unsigned long METERBANK_IOC_LOOKUP = 0x401C2B00UL;
inline constexpr unsigned long METERBANK_IOC_READ = 0x40142B03UL;

// The Linux request encoding of the camera's MIPS processor: direction in
// bits 29 to 31 (read is 2), argument size in bits 16 to 28, type in bits
// 8 to 15, number in bits 0 to 7.
constexpr unsigned long mips_read_request(char type, unsigned number, unsigned long size) {
  return (2UL << 29) | (size << 16) | (static_cast<unsigned long>(type) << 8) | number;
}

static_assert(METERBANK_IOC_LOOKUP == mips_read_request('+', 0, 28));
static_assert(METERBANK_IOC_READ == mips_read_request('+', 3, 20));
static_assert(sizeof(meterbank_lookup_request) == 28);

#if defined(__mips__)
// On the camera the requests must be exactly the driver's: a 32-bit address
// in the read request, and the numbers that the kernel's macros give.
static_assert(sizeof(void*) == 4);
static_assert(sizeof(meterbank_read_request) == 20);
static_assert(offsetof(meterbank_read_request, area) == 8);
static_assert(offsetof(meterbank_read_request, reserved) == 12);
static_assert(METERBANK_IOC_LOOKUP == _IOR('+', 0, meterbank_lookup_request));
static_assert(METERBANK_IOC_READ == _IOR('+', 3, meterbank_read_request));
#endif

namespace meterbank {

// Opens the device (paths::meterbank_device) read-only; -1 on failure.
int open_device();

// Issues one request on the device; the ioctl(2) result.
int control(int device, unsigned long request, void* argument);

void close_device(int device);

}  // namespace meterbank
}  // namespace qm
