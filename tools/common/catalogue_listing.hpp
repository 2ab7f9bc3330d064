// SPDX-License-Identifier: MIT
// The library's whole catalogue, every row with where it stands on this
// camera now, by group: what `quillmark modifiers` and the editor's list of
// codes are written from.
#pragma once

#include <quillmark.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark_tool {

// Where a row of the table stands on this camera: offered by the list a
// user interface gets, left out of it because the camera lacks what the
// code needs, or never listed.
enum class standing { offered, not_here, withheld };

// "offered", "not on this camera" or "withheld".
const char* standing_name(standing state);

struct catalogue_row {
  const quillmark_modifier* modifier;  // its row of quillmark_modifiers
  standing state;
  std::string why;  // not on this camera: why not, as a sentence; otherwise empty
  std::optional<std::string> example;  // what it gives, when examples were made (add_examples)
};

struct catalogue_group {
  std::size_t number;
  std::string_view theme;
  std::vector<catalogue_row> rows;  // in table order; none for a group without rows
};

struct catalogue_listing {
  std::vector<catalogue_group> groups;  // every group, by number
  std::size_t rows = 0;                 // the rows of the table
  std::array<std::size_t, 3> counts{};  // rows by standing

  std::size_t count(standing state) const { return counts[static_cast<std::size_t>(state)]; }
};

// The catalogue as the camera serves it now; nothing when no list could be
// made (no memory).
std::optional<catalogue_listing> catalogue_now();

}  // namespace quillmark_tool
