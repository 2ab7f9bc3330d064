#include "platform/status_cache.hpp"

#include <vaultline.h>

#include <cstring>

#include "expand/number_text.hpp"

namespace qm {
namespace {

// The library asks for at most this many keys in one query.
constexpr std::size_t max_keys = 4;
constexpr std::size_t group_name_size = 32;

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

int query_numbered_group(const char* prefix, std::size_t prefix_len, uint32_t number,
                         std::initializer_list<status_key> keys) {
  char group[group_name_size];
  // The prefix and at most 10 digits leave room for the terminator.
  if (prefix_len > group_name_size - 11) return 0;
  std::memcpy(group, prefix, prefix_len);
  *number_text::put_decimal(group + prefix_len, number) = '\0';
  return query_status_group(group, keys);
}

}  // namespace qm
