// SPDX-License-Identifier: MIT
#include "sequence_listing.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "context/private_name.hpp"
#include "platform/paths.hpp"

namespace quillmark_tool {
namespace {

constexpr std::string_view sequence_suffix = ".seq";

// Closes the directory on every way out.
struct open_directory {
  DIR* dir;
  ~open_directory() {
    if (dir != nullptr) closedir(dir);
  }
};

}  // namespace

// The legacy file is looked up before the directory is opened, so it is in the listing even when
// opendir fails.
sequence_listing list_sequence_files() {
  sequence_listing found;
  if (const char* legacy = std::getenv("SEQNUM_FILE")) found.legacy = legacy_report(legacy);
  const open_directory d{opendir(qm::paths::sequence_dir)};
  if (d.dir == nullptr) {
    found.no_directory = errno == ENOENT;
    if (!found.no_directory) found.error = errno;
    return found;
  }
  std::vector<std::string> ids;
  for (;;) {
    // readdir returns null both at the end and on failure, and errno alone tells them apart; the
    // lstat below may have set it in an earlier round. After a failure the entries read so far are
    // still reported.
    errno = 0;
    const dirent* entry = readdir(d.dir);
    if (entry == nullptr) {
      found.error = errno;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name.ends_with(sequence_suffix)) {  // ".seq" too: the library takes an empty id
      ids.emplace_back(name.substr(0, name.size() - sequence_suffix.size()));
    } else if (qm::is_private_name(entry->d_name)) {  // the store's own rule
      private_file f{std::string(name), std::nullopt};
      struct stat st {};
      const std::string path = std::string(qm::paths::sequence_dir) + f.name;
      // A file that is gone by now stays listed, without a time; a link gives its own time, not
      // its target's.
      if (lstat(path.c_str(), &st) == 0) f.modified = st.st_mtime;
      found.private_files.push_back(std::move(f));
    }
  }
  // readdir promises no order, so the ids are sorted before their reports are made: "a10" comes
  // before "a2".
  std::sort(ids.begin(), ids.end());
  for (const std::string& id : ids) found.events.push_back(event_report(id.c_str()));
  std::sort(found.private_files.begin(), found.private_files.end(),
            [](const private_file& a, const private_file& b) { return a.name < b.name; });
  return found;
}

}  // namespace quillmark_tool
