// SPDX-License-Identifier: MIT
#include "support/status_cache_double.hpp"

#include <vaultline.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "support/expand.hpp"

namespace qm::test {
namespace {

// The queries the library makes: group (a prefix followed by a number, or
// a fixed name) and keys in order with the sizes of their destinations.
struct asked_key {
  const char* key;
  uint32_t size;
};

struct known_query {
  const char* group;
  // When true, a decimal number must follow the prefix: FAN_1 matches, while FAN_ alone and FAN_01
  // do not.
  bool numbered;
  std::vector<asked_key> keys;
};

const std::vector<known_query>& known_queries() {
  static const std::vector<known_query> table = {
      {"PTZ_POSITION_IS",
       true,
       {{"PAN_DEG", 4}, {"TILT_DEG", 4}, {"ZOOM_MAG", 4}, {"ZOOM_NUBLO", 4}}},
      {"PTZ_PRESET_IS", true, {{"PRESET_NAME", 32}, {"PRESET_NBR", 4}}},
      {"PTZ_LOCATION_IS", true, {{"ZONE_NAME", 65}}},
      {"FAN_", true, {{"FAN STATUS", 16}}},
      {"IMAGE TEMPERATURE", false, {{"CELSIUS", 4}, {"FAHRENHEIT", 4}}},
      {"TEMPERATURE_", true, {{"CELSIUS", 4}, {"FAHRENHEIT", 4}}},
      {"DYNAMIC_TEXT_IS", true, {{"DYNAMIC_TEXT", 81}}},
      {"LENS", false, {{"INFO", 64}}},
  };
  return table;
}

// As "%u" prints a 32-bit number: digits, no leading zero, at most 4294967295.
bool is_unsigned_text(std::string_view text) {
  // Ten digits is the length of 4294967295, and this limit also keeps std::stoull below within its
  // range. "0" passes, "01" does not.
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  // Ten digits can still be too large: 4294967296 gets this far and is turned away here.
  return std::stoull(std::string(text)) <= UINT32_MAX;
}

// The result points into the static table, so it stays valid for the whole run. A fixed name must
// match in full; for a numbered one, what is left after the prefix must be a number, such as "1"
// in TEMPERATURE_1.
const known_query* find_query(std::string_view group) {
  for (const known_query& q : known_queries()) {
    const std::string_view name = q.group;
    if (!q.numbered && group == name) return &q;
    if (q.numbered && group.starts_with(name) && is_unsigned_text(group.substr(name.size()))) {
      return &q;
    }
  }
  return nullptr;
}

// Bytes delivered as they stand, unterminated.
struct raw_bytes {
  std::string bytes;
};

// The 4 bytes of a number, a text, or raw bytes.
using value = std::variant<uint32_t, std::string, raw_bytes>;

struct cache {
  // Keyed by group and key, so publishing the same pair again replaces the earlier value, whatever
  // its type was.
  std::map<std::pair<std::string, std::string>, value> values;
  std::map<std::string, int> counts;
  int total = 0;
};

// The one state that the publish functions, the counters and vl_get_group share, built on first
// use.
cache& the_cache() {
  static cache c;
  return c;
}

template <class Number>
void publish_number(const std::string& group, const std::string& key, Number number) {
  // The bits are copied, not converted: 1.0f is kept as 0x3F800000, and a reader that copies them
  // back into a float gets 1.0f again.
  static_assert(sizeof number == sizeof(uint32_t));
  uint32_t bits;
  std::memcpy(&bits, &number, sizeof bits);
  the_cache().values[{group, key}] = bits;
}

// Fails the running test where the items differ from the known query.
void check_items(const std::string& group, const known_query& known, vl_item** items) {
  for (std::size_t i = 0; i < known.keys.size(); ++i) {
    const vl_item* item = items[i];
    // The array may end at this null pointer, so nothing beyond it is read.
    if (item == nullptr) {
      ADD_FAILURE() << group << ": the items end after " << i << ", want " << known.keys.size();
      return;
    }
    const asked_key& want = known.keys[i];
    EXPECT_TRUE(item->key != nullptr && std::strcmp(item->key, want.key) == 0)
        << group << " item " << i << ": key " << (item->key ? item->key : "(null)") << ", want "
        << want.key;
    EXPECT_EQ(item->size, want.size) << group << "/" << want.key;
    EXPECT_NE(item->dest, nullptr) << group << "/" << want.key;
    EXPECT_EQ(item->reserved, 0U) << group << "/" << want.key;
  }
  // Reached only when every expected item was present, so this index is the place of the
  // terminator.
  EXPECT_EQ(items[known.keys.size()], nullptr)
      << group << ": no null pointer after " << known.keys.size() << " items";
}

// Returns whether the item counts as delivered; on false the destination is untouched. The
// variant's type alone decides the rule, not the key that was asked for.
bool deliver(const value& v, const vl_item& item) {
  if (const auto* bits = std::get_if<uint32_t>(&v)) {
    if (item.size < sizeof *bits) return false;
    std::memcpy(item.dest, bits, sizeof *bits);
    return true;
  }
  if (const auto* raw = std::get_if<raw_bytes>(&v)) {
    // Bytes of the area beyond the published ones keep what they held, unlike the text case below,
    // which zeroes the rest.
    std::memcpy(item.dest, raw->bytes.data(), std::min<std::size_t>(raw->bytes.size(), item.size));
    return true;
  }
  const std::string& text = std::get<std::string>(v);
  if (item.size == 0) return false;
  // The whole area is written, so that a size larger than the area shows.
  char* dest = static_cast<char*>(item.dest);
  // One byte is kept for the terminator: "Tele" into size 4 gives len 3, so "Tel" and one zero.
  const std::size_t len = std::min<std::size_t>(text.size(), item.size - 1);
  std::memcpy(dest, text.data(), len);
  std::memset(dest + len, 0, item.size - len);
  return true;
}

}  // namespace

void publish_float(const std::string& group, const std::string& key, float value) {
  publish_number(group, key, value);
}
void publish_int(const std::string& group, const std::string& key, int32_t value) {
  publish_number(group, key, value);
}
void publish_uint(const std::string& group, const std::string& key, uint32_t value) {
  publish_number(group, key, value);
}
void publish_text(const std::string& group, const std::string& key, const std::string& text) {
  the_cache().values[{group, key}] = text;
}

void publish_bytes(const std::string& group, const std::string& key, const std::string& bytes) {
  the_cache().values[{group, key}] = raw_bytes{bytes};
}

// Kept out of line so that the array has a frame of its own, which the next call can reuse;
// volatile keeps the compiler from dropping writes that nobody reads.
[[gnu::noinline]] void soil_stack() {
  volatile char residue[16384];
  for (volatile char& c : residue) c = 'Z';
}

void clear_status_cache() { the_cache() = cache{}; }

int queries_of(const std::string& group) {
  // Looked up with find, because operator[] would add an entry for a group that was never queried.
  const auto found = the_cache().counts.find(group);
  return found != the_cache().counts.end() ? found->second : 0;
}

int all_queries() { return the_cache().total; }

void status_cache_test::SetUp() {
  clear_status_cache();
  ctx_ = quillmark_new("Gate", "1", nullptr, nullptr);
  ASSERT_NE(ctx_, nullptr);
}

void status_cache_test::TearDown() {
  // The context goes before the census is asked, so that a descriptor it held until then is not
  // taken for a leak.
  quillmark_free(ctx_);
  EXPECT_EQ(census_.leaked(), "");
}

std::string status_cache_test::show(const char* format, std::size_t size) {
  return expand(format, size, ctx_).text;
}

}  // namespace qm::test

// Counts the query, checks its form against the table, then fills the destinations from the
// published values. The checks record test failures without stopping, so the caller still gets an
// answer: the number of items delivered, or 0 for an unknown group.
extern "C" int vl_get_group(const char* group, vl_item** items, int flags) {
  using namespace qm::test;
  EXPECT_EQ(flags, 0);
  if (group == nullptr || items == nullptr) {
    ADD_FAILURE() << "vl_get_group without a group or items";
    return 0;
  }
  EXPECT_LT(std::strlen(group), 32U) << group << " does not fit a 32-byte name";
  cache& c = the_cache();
  // Counted before the lookup, so a group outside the table counts too.
  ++c.counts[group];
  ++c.total;
  const known_query* known = find_query(group);
  if (known == nullptr) {
    ADD_FAILURE() << "no query of the library asks for group '" << group << "'";
    return 0;
  }
  check_items(group, *known, items);
  int delivered = 0;
  for (std::size_t i = 0; i < known->keys.size() && items[i] != nullptr; ++i) {
    const vl_item& asked = *items[i];
    // check_items only reports a bad item, so the loop has to guard itself before using the
    // pointers.
    if (asked.key == nullptr || asked.dest == nullptr) continue;
    const auto found = c.values.find({group, asked.key});
    // A key that was not published leaves its destination as it was and is not counted.
    if (found != c.values.end() && deliver(found->second, asked)) ++delivered;
  }
  return delivered;
}
