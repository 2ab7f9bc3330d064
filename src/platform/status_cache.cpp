// SPDX-License-Identifier: MIT
#include "platform/status_cache.hpp"

#include <vaultline.h>

namespace qm {
namespace {

// The library asks for at most this many keys in one query.
constexpr std::size_t max_keys = 4;

}  // namespace

int query_status_group(const char* group, std::initializer_list<status_key> keys) {
  if (keys.size() > max_keys) return 0;  // a part of the keys never counts as found
  vl_item items[max_keys];
  vl_item* list[max_keys + 1] = {};
  std::size_t n = 0;
  for (const status_key& k : keys) {
    items[n] = vl_item{k.key, k.size, k.dest, 0};
    list[n] = &items[n];
    ++n;
  }
  list[n] = nullptr;
  return vl_get_group(group, list, 0);
}

}  // namespace qm
