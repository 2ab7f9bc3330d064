// SPDX-License-Identifier: MIT
#include "outside.hpp"

#include <vaultline.h>

#include <cstring>

#include "platform/meterbank.hpp"

namespace qm::bench {

// Makes the outside calls directly, each request built in static or stack storage, so that their
// cost stands apart from the library's own work.
int ask_status_cache(const char* group, std::initializer_list<asked_key> keys) {
  static char areas[4][128];
  vl_item items[4];
  // The fifth slot stays null and ends the list even when four keys fill it.
  vl_item* list[5] = {};
  std::size_t n = 0;
  for (const asked_key& k : keys) {
    if (n == 4) break;
    items[n] = vl_item{k.key, k.size, areas[n], 0};
    list[n] = &items[n];
    ++n;
  }
  return vl_get_group(group, list, 0);
}

void read_device_record(const char* name, void* area) {
  const int device = meterbank::open_device();
  meterbank_lookup_request lookup{};
  // The last byte stays zero, so a longer name is cut but still terminated.
  std::strncpy(lookup.name, name, sizeof lookup.name - 1);
  const int handle = meterbank::control(device, METERBANK_IOC_LOOKUP, &lookup);
  meterbank_read_request read{handle, 1, area, {0, 0}};
  meterbank::control(device, METERBANK_IOC_READ, &read);
  meterbank::close_device(device);
}

}  // namespace qm::bench
