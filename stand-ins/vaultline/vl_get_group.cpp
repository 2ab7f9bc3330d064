// SPDX-License-Identifier: MIT
// vl_get_group of the stand-in status cache: one read of the group file per
// query, then each requested key delivered by the rules of vaultline.h.
// Written with the C library alone (group_file.hpp), as the camera's own
// library is a C library: the whole file is read before any key is
// delivered, so a group that cannot be read delivers nothing.
#include <fcntl.h>
#include <unistd.h>
#include <vaultline.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "group_file.hpp"

namespace vaultline {
namespace {

// A group file's bytes in a heap block of the caller's (std::free).
struct file_text {
  char* bytes = nullptr;
  std::size_t size = 0;
};

// Reads all of fd; false (and nothing kept) when a read fails or memory
// runs out.
bool read_all(int fd, file_text& text) {
  std::size_t room = 0;
  for (;;) {
    if (text.size == room) {
      room = room == 0 ? 4096 : room * 2;
      char* const grown = static_cast<char*>(std::realloc(text.bytes, room));
      if (grown == nullptr) break;
      text.bytes = grown;
    }
    const ssize_t n = ::read(fd, text.bytes + text.size, room - text.size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (n == 0) return true;
    text.size += static_cast<std::size_t>(n);
  }
  std::free(text.bytes);
  text = {};
  return false;
}

// The group file named name in the store folder, read whole.
bool read_group_file(const char* name, file_text& text) {
  const char* const folder = store_folder();
  const std::size_t folder_len = std::strlen(folder);
  const std::size_t name_len = std::strlen(name);
  char* const path = static_cast<char*>(std::malloc(folder_len + 1 + name_len + 1));
  if (path == nullptr) return false;
  std::memcpy(path, folder, folder_len);
  path[folder_len] = '/';
  std::memcpy(path + folder_len + 1, name, name_len + 1);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  std::free(path);
  if (fd < 0) return false;
  const bool read = read_all(fd, text);
  ::close(fd);
  return read;
}

// The first well-formed line of the group whose key is key.
std::optional<line_fields> find(const file_text& text, std::string_view key) {
  const char* line = text.bytes;
  const char* const end = text.bytes + text.size;
  while (line < end) {
    const char* const stop =
        static_cast<const char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
    const char* const next = stop != nullptr ? stop + 1 : end;
    const std::optional<line_fields> fields =
        parse_fields({line, static_cast<std::size_t>((stop != nullptr ? stop : end) - line)});
    if (fields && fields->key == key) return fields;
    line = next;
  }
  return std::nullopt;
}

// A number fills 4 bytes; a text is cut to size - 1 bytes and terminated.
bool deliver(const line_fields& found, const vl_item& item) {
  if (found.type == value_type::text) {
    if (item.size == 0) return false;
    char* const dest = static_cast<char*>(item.dest);
    std::size_t len = 0;
    unescape(found.value, [&](char c) {
      if (len == item.size - 1) return false;
      dest[len++] = c;
      return true;
    });
    dest[len] = '\0';
    return true;
  }
  const std::optional<uint32_t> bits = number_bits(found.type, found.value);
  if (!bits || item.size < sizeof *bits) return false;
  std::memcpy(item.dest, &*bits, sizeof *bits);
  return true;
}

}  // namespace
}  // namespace vaultline

extern "C" [[gnu::visibility("default")]] int vl_get_group(const char* group, vl_item** items,
                                                           int flags) {
  if (group == nullptr || items == nullptr || flags != 0) return 0;
  vaultline::file_text text;
  if (!vaultline::valid_group_name(group) || !vaultline::read_group_file(group, text)) return 0;
  int delivered = 0;
  for (vl_item** item = items; *item != nullptr; ++item) {
    const vl_item& asked = **item;
    if (asked.key == nullptr || asked.dest == nullptr) continue;
    const std::optional<vaultline::line_fields> found = vaultline::find(text, asked.key);
    if (found && vaultline::deliver(*found, asked)) ++delivered;
  }
  std::free(text.bytes);
  return delivered;
}
