// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "expand/number_text.hpp"

namespace qm {

// One key asked of the status cache: delivered into size bytes at dest.
struct status_key {
  const char* key;
  uint32_t size;
  void* dest;
};

// Asks the status cache for the keys of one group, in order, in one query,
// and returns the number of keys delivered. A caller counts the query as
// found only when the result equals the number of keys it asked for.
int query_status_group(const char* group, std::initializer_list<status_key> keys);

// The same for a numbered group: the name is prefix followed by the decimal
// digits of number, as "%u" prints them ("FAN_" and 0 name "FAN_0"), built
// once per query in a 32-byte area.
template <std::size_t size>
int query_status_group(const char (&prefix)[size], uint32_t number,
                       std::initializer_list<status_key> keys) {
  static_assert(size - 1 + 10 < 32, "a numbered group name fits in 32 bytes");
  char group[32];
  std::memcpy(group, prefix, size - 1);
  *number_text::put_decimal(group + size - 1, number) = '\0';
  return query_status_group(group, keys);
}

}  // namespace qm
