// SPDX-License-Identifier: MIT
#include "platform/meterbank.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/paths.hpp"

namespace qm::meterbank {

// Forwards each device call directly to the C library; a failed open or ioctl returns -1 with
// errno left for the caller.
int open_device() { return ::open(paths::meterbank_device, O_RDONLY); }

int control(int device, unsigned long request, void* argument) {
  return ::ioctl(device, request, argument);
}

void close_device(int device) { ::close(device); }

}  // namespace qm::meterbank
