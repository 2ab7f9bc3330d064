// SPDX-License-Identifier: MIT
// The lines of a group file (the format is in store.hpp), read with the C
// library alone: libvaultline stands in for a C library of the camera, and
// a program that loads it loads no C++ runtime for it. Nothing here
// allocates or throws; store.hpp builds the store's own types on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vaultline {

enum class value_type { float32, int32, uint32, text };

// A group name names a file of the folder: not empty, no "/", not "." or "..".
bool valid_group_name(std::string_view name);
// A key fits a line: not empty, no "=" and no line break.
bool valid_key(std::string_view key);

std::optional<value_type> parse_type(std::string_view name);
const char* type_name(value_type type);

// The 4 bytes that a number of this type delivers, in native representation;
// nothing when text does not spell a value of the type (or type is text).
// Decimal, an optional sign ("-" only for int and float), nothing around it.
std::optional<uint32_t> number_bits(value_type type, std::string_view text);

// One well-formed line of a group file, without its line break, as the
// file spells it: a text's value is still escaped.
struct line_fields {
  value_type type;
  std::string_view key;
  std::string_view value;
};

// Nothing for a line that is not well formed (comments and blank lines
// included).
std::optional<line_fields> parse_fields(std::string_view line);

// Hands each character of an escaped text to put, "\\" and "\n" read as the
// characters they stand for (any other backslash stays as it is), until
// put returns false.
template <class Put>
void unescape(std::string_view text, Put put) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == 'n')) {
      c = text[++i] == 'n' ? '\n' : '\\';
    }
    if (!put(c)) return;
  }
}

// The store folder: VAULTLINE_DIR when set and not empty, else "/run/vaultline".
const char* store_folder();

}  // namespace vaultline
