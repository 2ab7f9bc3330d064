// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <initializer_list>

// The outside calls that the Parts require of an expansion, made directly
// on the fixed camera: the floors of the required work add them to the
// time conversion, so that what the library spends beyond them shows.
namespace qm::bench {

struct asked_key {
  const char* key;
  uint32_t size;
};

// One status cache query of the group for these keys, into areas of the
// bench's own; the number of keys delivered.
int ask_status_cache(const char* group, std::initializer_list<asked_key> keys);

// One read of a record of the sensor data driver, as the library makes it:
// open, lookup, read, close.
void read_device_record(const char* name, void* area);

}  // namespace qm::bench
