// SPDX-License-Identifier: MIT
// Fuzzes the stand-in status cache (stand-ins/vaultline) over arbitrary
// group files: every line it accepts formats back into a line that parses
// to the same key, type and value, and a query for up to four keys of any
// names and sizes writes only within each destination's size and delivers
// exactly what the store's reader finds in the group (the library reads
// the file with a reader of its own), a text cut and ended within its size.
//
// Input layout, see fuzz_input: header (4 sizes), then zero-separated
// texts: four keys (an empty one ends the list); the rest is the group
// file.
#include <vaultline.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "store.hpp"
#include "support/fenced_expansion.hpp"
#include "support/fuzz_input.hpp"
#include "support/scratch_dir.hpp"

namespace {

using qm::fuzz::violated;

struct header {
  uint8_t sizes[4];
};

bool same(const vaultline::entry& a, const vaultline::entry& b) {
  return a.key == b.key && a.type == b.type && a.value == b.value;
}

const vaultline::entry* first_of(const vaultline::group& keys, const std::string& key) {
  for (const vaultline::entry& e : keys) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

void check_round_trip(const vaultline::group& keys) {
  for (const vaultline::entry& e : keys) {
    const std::optional<vaultline::entry> again = vaultline::parse_line(vaultline::format_line(e));
    if (!again || !same(*again, e)) violated("a group line does not format back to itself");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("VAULTLINE_DIR", qm::fuzz::scratch_dir().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  qm::fuzz::fuzz_input in(data, size);
  const auto h = in.header<header>();
  std::vector<std::string> keys;
  for (int i = 0; i < 4; ++i) {
    std::string key = in.text();
    if (key.empty()) break;
    keys.push_back(std::move(key));
  }
  {
    std::ofstream out(qm::fuzz::scratch_dir() / "GROUP", std::ios::binary | std::ios::trunc);
    out.write(in.rest().data(), static_cast<std::streamsize>(in.rest().size()));
  }
  const std::optional<vaultline::group> group = vaultline::read_group("GROUP");
  if (!group) violated("an existing group did not read");
  check_round_trip(*group);

  std::vector<std::unique_ptr<qm::fuzz::fenced_buffer>> areas;
  std::vector<vl_item> items(keys.size());
  std::vector<vl_item*> list;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    areas.push_back(std::make_unique<qm::fuzz::fenced_buffer>(h.sizes[i]));
    items[i] = vl_item{keys[i].c_str(), h.sizes[i], areas[i]->dst(), 0};
    list.push_back(&items[i]);
  }
  list.push_back(nullptr);
  const int delivered = vl_get_group("GROUP", list.data(), 0);
  if (delivered < 0 || static_cast<std::size_t>(delivered) > keys.size()) {
    violated("more keys delivered than asked");
  }
  // The library reads the file with a reader of its own: what it delivers
  // is what the store's reader finds.
  int expected = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    areas[i]->check_fence();
    const vaultline::entry* found = first_of(*group, keys[i]);
    if (found == nullptr) continue;
    if (found->type == vaultline::value_type::text) {
      if (h.sizes[i] == 0) continue;
      ++expected;
      const std::size_t len = std::min<std::size_t>(found->value.size(), h.sizes[i] - 1u);
      if (std::memcmp(areas[i]->dst(), found->value.data(), len) != 0 ||
          areas[i]->dst()[len] != '\0') {
        violated("a delivered text is not the group's, cut and terminated within its size");
      }
      continue;
    }
    const std::optional<uint32_t> bits = vaultline::number_bits(found->type, found->value);
    if (!bits || h.sizes[i] < sizeof *bits) continue;
    ++expected;
    if (std::memcmp(areas[i]->dst(), &*bits, sizeof *bits) != 0) {
      violated("a delivered number is not the group's");
    }
  }
  if (delivered != expected) violated("the query delivered other keys than the group holds");
  return 0;
}
