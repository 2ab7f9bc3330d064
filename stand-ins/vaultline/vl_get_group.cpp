// SPDX-License-Identifier: MIT
// vl_get_group of the stand-in status cache: one read of the group file per
// query, then each requested key delivered by the rules of vaultline.h.
#include <vaultline.h>

#include <algorithm>
#include <cstring>

#include "store.hpp"

namespace vaultline {
namespace {

const entry* find(const group& keys, const char* key) {
  for (const entry& e : keys) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

// A number fills 4 bytes; a text is cut to size - 1 bytes and terminated.
bool deliver(const entry& e, const vl_item& item) {
  if (e.type == value_type::text) {
    if (item.size == 0) return false;
    const std::size_t len = std::min<std::size_t>(e.value.size(), item.size - 1);
    std::memcpy(item.dest, e.value.data(), len);
    static_cast<char*>(item.dest)[len] = '\0';
    return true;
  }
  const std::optional<uint32_t> bits = number_bits(e.type, e.value);
  if (!bits || item.size < sizeof *bits) return false;
  std::memcpy(item.dest, &*bits, sizeof *bits);
  return true;
}

}  // namespace
}  // namespace vaultline

extern "C" [[gnu::visibility("default")]] int vl_get_group(const char* group, vl_item** items,
                                                           int flags) {
  if (group == nullptr || items == nullptr || flags != 0) return 0;
  // Reading the group is all that allocates; no exception leaves a C call.
  std::optional<vaultline::group> keys;
  try {
    keys = vaultline::read_group(group);
  } catch (...) {
    return 0;
  }
  if (!keys) return 0;
  int delivered = 0;
  for (vl_item** item = items; *item != nullptr; ++item) {
    const vl_item& asked = **item;
    if (asked.key == nullptr || asked.dest == nullptr) continue;
    const vaultline::entry* found = vaultline::find(*keys, asked.key);
    if (found != nullptr && vaultline::deliver(*found, asked)) ++delivered;
  }
  return delivered;
}
