// SPDX-License-Identifier: MIT
// The stand-in status cache's store: a folder (VAULTLINE_DIR, default
// "/run/vaultline") with one text file per group, named as the group. A group
// file holds one key per line:
//
//   TYPE KEY=VALUE
//
// TYPE is float, int, uint or text and ends at the first blank; KEY is
// everything from there up to the first "=" (so it may hold blanks, never
// "="); VALUE is the rest of the line, kept exactly, blanks included. Numbers
// are written in decimal ("-5.25", "1500"); in a text "\\" stands for a
// backslash and "\n" for a line break, so that every value fits on its line.
// Blank lines and lines that start with "#" are comments. For example:
//
//   # vaultline group FAN_0
//   text FAN STATUS=running
//   float PAN_DEG=-12.5
//
// Writers replace a group file whole (a temporary file in the same folder,
// then rename), so a reader sees the old group or the new one, never a mix.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "group_file.hpp"

namespace vaultline {

// One key of a group: its type and its value as the file spells it
// (unescaped for a text).
struct entry {
  std::string key;
  value_type type;
  std::string value;
};

using group = std::vector<entry>;

// Temporary files of writers start with this; they are never groups.
inline constexpr std::string_view temporary_prefix = ".vaultline-";

// The store folder (store_folder) as a string.
std::string store_dir();

// One line of a group file, without its line break, and back.
std::string format_line(const entry& e);
std::optional<entry> parse_line(std::string_view line);

// The group's keys in file order; nothing, with errno set, when there is
// no such group file (ENOENT), it cannot be read, or the name is not a
// group name (EINVAL). Lines that are not well formed are skipped.
std::optional<group> read_group(std::string_view name);

// Replaces the group file atomically, creating the folder when needed. An
// empty group removes the file. False with errno set when it fails.
bool write_group(std::string_view name, const group& keys);

// Sets the keys of changes in the group, creating it: a key already there
// keeps its place, new keys follow. False with errno set when it fails; a
// group that exists but cannot be read is then left as it is, never
// replaced by the changes alone.
bool update_group(std::string_view name, const group& changes);

// Names of the groups in the folder, sorted.
std::vector<std::string> list_groups();

}  // namespace vaultline
