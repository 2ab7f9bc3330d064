// SPDX-License-Identifier: MIT
#include "length_bounds.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "expand/number_text.hpp"

namespace quillmark_tool {

// Total may end exactly at SIZE_MAX and still return true. Once stopped there, adding 0 returns
// true as well, so a caller that sums in several calls must keep each false it gets.
bool add_saturating(std::size_t& total, std::size_t n) {
  // Compared with the room left, because total + n itself could wrap round to a small number.
  if (n > SIZE_MAX - total) {
    total = SIZE_MAX;
    return false;
  }
  total += n;
  return true;
}

std::size_t widest_address_text() {
  // Measured on the first call and kept for later ones.
  static const std::size_t widest = [] {
    std::size_t longest = std::strlen("unknown");
    char text[INET6_ADDRSTRLEN];
    const in_addr v4{0xffffffffU};
    if (inet_ntop(AF_INET, &v4, text, sizeof text) != nullptr) {
      longest = std::max(longest, std::strlen(text));
    }
    // No run of zeros to shorten, and the forms with an IPv4 address in them.
    in6_addr v6{};
    std::memset(v6.s6_addr, 0xff, sizeof v6.s6_addr);
    // Each pass clears more leading bytes of the same address, so the counts must rise. Full
    // groups of ffff give 39 characters, the longest of the three.
    for (const int zeros : {0, 10, 12}) {  // all groups; ::ffff:a.b.c.d; ::a.b.c.d
      std::memset(v6.s6_addr, 0, static_cast<std::size_t>(zeros));
      if (zeros == 10) v6.s6_addr[10] = v6.s6_addr[11] = 0xff;
      if (inet_ntop(AF_INET6, &v6, text, sizeof text) != nullptr) {
        longest = std::max(longest, std::strlen(text));
      }
    }
    return longest;
  }();
  return widest;
}

std::size_t widest_optics_text() {
  static const std::size_t widest = [] {
    std::size_t longest = 0;
    char text[qm::number_text::float_fixed_room + 1];
    // The lowest float has 39 digits before the point and a minus sign. Infinity and NaN are tried
    // with their sign too.
    for (const float value :
         {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max(),
          -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::quiet_NaN()}) {
      const char* end = qm::number_text::put_fixed(text, value, 1);
      longest = std::max(longest, static_cast<std::size_t>(end - text));
    }
    return longest;
  }();
  return widest;
}

void warn_size(const check_report& report, std::size_t size, message_list& messages) {
  // The guards keep the unsigned subtraction from wrapping for sizes 0 and 1. A size of 256 leaves
  // 254 bytes before the pass and 255 after it.
  const std::size_t scan_room = size >= 2 ? size - 2 : 0;
  const std::size_t converted_room = size >= 1 ? size - 1 : 0;
  const bool longer = report.longest_scan > scan_room || report.longest_converted > converted_room;
  if (!longer && !report.unbounded) return;
  // Without a bound, the measured lengths are only lower limits.
  const std::string prefix = report.unbounded ? "at least " : "";
  if (longer) {
    messages.add_whole(finding::may_not_fit,
                       "the longest name is " + prefix + std::to_string(report.longest_converted) +
                           " bytes (" + prefix + std::to_string(report.longest_scan) +
                           " before the strftime pass) and may not fit in " + std::to_string(size) +
                           " bytes, which hold " + std::to_string(converted_room) + " (" +
                           std::to_string(scan_room) + " before the pass)",
                       true);
  } else {
    // Reached only for an unbounded name whose known minimum still fits.
    messages.add_whole(finding::no_fixed_length,
                       "the name has no fixed length: it is at least " +
                           std::to_string(report.longest_converted) + " bytes and may not fit in " +
                           std::to_string(size) + " bytes",
                       true);
  }
}

}  // namespace quillmark_tool
