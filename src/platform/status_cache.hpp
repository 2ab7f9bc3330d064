// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <initializer_list>

namespace qm {

// One key asked of the status cache: delivered into size bytes at dest.
struct status_key {
  const char* key;
  uint32_t size;
  void* dest;
};

// Asks the status cache for the keys of one group, in order, in one query,
// and returns the number of keys delivered. group_format is formatted with
// number ("%u") into a 32-byte name, or used as it stands when it holds no
// conversion. A caller counts the query as found only when the result
// equals the number of keys it asked for.
int query_status_group(const char* group_format, uint32_t number,
                       std::initializer_list<status_key> keys);

// The same for a group name without a number.
int query_status_group(const char* group, std::initializer_list<status_key> keys);

}  // namespace qm
