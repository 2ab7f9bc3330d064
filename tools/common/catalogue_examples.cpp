// SPDX-License-Identifier: MIT
#include "catalogue_examples.hpp"

#include <array>
#include <string>

namespace quillmark_tool {
namespace {

// Room for any one code's text: a dynamic text expanded one level deep, an
// event description.
constexpr std::size_t example_room = 4096;

std::string example_of(const quillmark_modifier& row, const example_values& values) {
  const std::string code = std::string(row.text) + (row.takes_number != 0 ? "1" : "");
  std::array<char, example_room> dst{};
  if (values.file != nullptr) {
    quillmark(dst.data(), dst.size(), code.c_str(), values.ctx, values.file);
  } else {
    formatstring_full(dst.data(), dst.size(), code.c_str(), values.ctx, &values.time, nullptr);
  }
  return dst.data();
}

}  // namespace

void add_examples(catalogue_listing& listing, const example_values& values) {
  for (catalogue_group& group : listing.groups) {
    for (catalogue_row& r : group.rows) {
      if (r.state != standing::not_here) r.example = example_of(*r.modifier, values);
    }
  }
}

}  // namespace quillmark_tool
