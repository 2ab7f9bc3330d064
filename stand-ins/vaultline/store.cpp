// SPDX-License-Identifier: MIT
#include "store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vaultline {
namespace {

// Turns groups of typed keys into text files and back. Reading runs through read_group, which
// hands each line to parse_line; writing runs through write_group, which renders lines with
// format_line into a temporary file and renames it over the group file. update_group joins the
// two: read, merge, rewrite whole. Failures are told through errno, and update_group depends on it
// to tell a group that does not exist yet from one that cannot be read.
std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Doubling the backslash keeps a literal backslash followed by "n" apart from an escaped line
    // break when the text is read back.
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string group_path(std::string_view name) {
  std::string path = store_dir();
  path += '/';
  path += name;
  return path;
}

// mkdir -p, mode 0755.
bool make_folder(const std::string& path) {
  // The search starts at 1 so that the leading slash does not yield an empty part.
  // "/run/vaultline" gives "/run", then the whole path, since substr with npos takes everything.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A write may be interrupted or take only part of the text; done marks where the next one goes
    // on.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string store_dir() { return store_folder(); }

std::string format_line(const entry& e) {
  std::string line = type_name(e.type);
  line += ' ';
  line += e.key;
  line += '=';
  line += e.type == value_type::text ? escaped(e.value) : e.value;
  return line;
}

std::optional<entry> parse_line(std::string_view line) {
  const std::optional<line_fields> fields = parse_fields(line);
  if (!fields) return std::nullopt;
  entry e{std::string(fields->key), fields->type, {}};
  if (e.type != value_type::text) {
    e.value = fields->value;
  } else {
    e.value.reserve(fields->value.size());
    unescape(fields->value, [&](char c) {
      e.value += c;
      return true;
    });
  }
  return e;
}

std::optional<group> read_group(std::string_view name) {
  if (!valid_group_name(name)) {
    errno = EINVAL;
    return std::nullopt;
  }
  std::FILE* file = std::fopen(group_path(name).c_str(), "re");
  if (file == nullptr) return std::nullopt;
  group keys;
  char* line = nullptr;
  std::size_t capacity = 0;
  ssize_t len;
  // getline reuses its buffer, so text is valid for one round only; parse_line copies what it
  // keeps.
  while ((len = ::getline(&line, &capacity, file)) >= 0) {
    std::string_view text(line, static_cast<std::size_t>(len));
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (text.empty() || text.front() == '#') continue;
    if (std::optional<entry> e = parse_line(text)) keys.push_back(std::move(*e));
  }
  // getline returns -1 for both end of file and a read error, and ferror separates them. errno is
  // saved because the cleanup below may change it.
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::free(line);
  std::fclose(file);
  if (failed) {
    errno = error;
    return std::nullopt;
  }
  return keys;
}

bool write_group(std::string_view name, const group& keys) {
  if (!valid_group_name(name)) {
    errno = EINVAL;
    return false;
  }
  const std::string dir = store_dir();
  const std::string path = group_path(name);
  // A file that is already gone counts as removed, and the folder is not created for it.
  if (keys.empty()) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  if (!make_folder(dir)) return false;

  std::string text = "# vaultline group ";
  // A group name may hold a line break; unescaped, it would end the comment and start a line that
  // could read as a key.
  text += escaped(name);
  text += '\n';
  for (const entry& e : keys) {
    text += format_line(e);
    text += '\n';
  }

  // mkstemp writes the final name over the X's in this string, which the rename and the cleanup
  // then use.
  std::string temporary = dir + '/' + std::string(temporary_prefix) + "XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  // Readers are other users' programs: the group is readable by all.
  bool ok = ::fchmod(fd, 0644) == 0 && write_all(fd, text);
  // close stands before "&& ok" so that the descriptor is closed even after a failed write.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    const int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
  }
  return ok;
}

bool update_group(std::string_view name, const group& changes) {
  std::optional<group> keys = read_group(name);
  if (!keys) {
    if (errno != ENOENT) return false;
    keys.emplace();
  }
  for (const entry& change : changes) {
    // The search also covers keys added by earlier changes, so for a key given twice the last
    // value wins.
    const auto old = std::find_if(keys->begin(), keys->end(),
                                  [&](const entry& e) { return e.key == change.key; });
    if (old != keys->end()) {
      *old = change;
    } else {
      keys->push_back(change);
    }
  }
  return write_group(name, *keys);
}

std::vector<std::string> list_groups() {
  std::vector<std::string> names;
  DIR* dir = ::opendir(store_dir().c_str());
  if (dir == nullptr) return names;
  while (const struct dirent* d = ::readdir(dir)) {
    const std::string_view name = d->d_name;
    if (!valid_group_name(name) || name.starts_with(temporary_prefix)) continue;
    // stat follows links, so a link to a regular file is listed too; an entry that vanished
    // meanwhile is skipped.
    struct stat st {};
    if (::stat(group_path(name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      names.emplace_back(name);
    }
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vaultline
