// SPDX-License-Identifier: MIT
// The status cache for the fuzz targets: every requested key is answered
// from the fuzz input, by the rules of vaultline.h (a number fills 4 bytes
// when size allows, a text is cut and zero-terminated within size, a key not
// delivered leaves its destination as it was). So the library sees any
// value of any key, also a text where it asks for a number, and every
// combination of found and missing keys. The query itself must follow the
// interface: a group name within 32 bytes, items ended by a null pointer,
// each with a key and a destination, reserved 0, flags 0.
#include <vaultline.h>

#include <cstring>
#include <string>

#include "support/answers.hpp"
#include "support/fuzz_input.hpp"

namespace {

using namespace qm::fuzz;

// Numbers that handlers have to show or refuse.
constexpr uint32_t special_bits[] = {
    0x7fc00000u,  // NaN as float
    0x7f800000u,  // infinity
    0xff800000u,  // minus infinity
    0x7f7fffffu,  // largest float
    0x80000000u,  // INT32_MIN
    0xfffffeefu,  // -273
    0xffffffffu,  // -1, UINT32_MAX
    0u,
};

bool deliver(const vl_item& item) {
  switch (answers::byte() % 4) {
    case 0:
      return false;
    case 1: {
      if (item.size < 4) return false;
      uint32_t bits;
      answers::bytes(&bits, sizeof bits);
      std::memcpy(item.dest, &bits, sizeof bits);
      return true;
    }
    case 2: {
      if (item.size < 4) return false;
      const uint32_t bits = special_bits[answers::byte() % std::size(special_bits)];
      std::memcpy(item.dest, &bits, sizeof bits);
      return true;
    }
    default: {
      if (item.size == 0) return false;
      const std::string text = answers::text(300);
      const std::size_t len = text.size() < item.size - 1 ? text.size() : item.size - 1;
      std::memcpy(item.dest, text.data(), len);
      static_cast<char*>(item.dest)[len] = '\0';
      return true;
    }
  }
}

}  // namespace

extern "C" int vl_get_group(const char* group, vl_item** items, int flags) {
  if (group == nullptr || items == nullptr || flags != 0) violated("status cache query malformed");
  if (std::strlen(group) >= 32) violated("status cache group name longer than its area");
  int delivered = 0;
  for (vl_item** item = items; *item != nullptr; ++item) {
    const vl_item& asked = **item;
    if (asked.key == nullptr || asked.dest == nullptr || asked.reserved != 0) {
      violated("status cache item malformed");
    }
    if (deliver(asked)) ++delivered;
  }
  return delivered;
}
