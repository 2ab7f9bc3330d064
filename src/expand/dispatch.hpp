// SPDX-License-Identifier: MIT
#pragma once

#include <array>

#include "expand/handler.hpp"

namespace qm {

// One row of the dispatch table: what runs for "#" followed by its byte.
struct dispatch_row {
  handler run = nullptr;  // nullptr: no handler, the pair is copied as it stands
};

// Indexed by the byte after "#", 0 to 'z'; bytes above 'z' have no row.
inline constexpr unsigned dispatch_size = 123;

extern const std::array<dispatch_row, dispatch_size> dispatch_table;

// The row for the byte after "#", or nullptr when no handler serves it.
[[nodiscard]] inline const dispatch_row* find_modifier(unsigned char letter) noexcept {
  if (letter >= dispatch_size || dispatch_table[letter].run == nullptr) return nullptr;
  return &dispatch_table[letter];
}

}  // namespace qm
