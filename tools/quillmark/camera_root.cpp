// SPDX-License-Identifier: MIT
#include "camera_root.hpp"

#include <sys/stat.h>

#include <string>

#include "platform/paths.hpp"

namespace quillmark_tool {
namespace {

// path points at the library's own pointer variable rather than at its text, so an assignment
// through it changes which file the library reads from then on.
struct camera_path {
  const char* what;
  const char** path;
};

const camera_path camera_paths[] = {
    {"sequence files", &qm::paths::sequence_dir},
    {"maximum files", &qm::paths::maximum_dir},
    {"event descriptions", &qm::paths::event_description_list},
    {"sensor device", &qm::paths::meterbank_device},
    {"sensor sysfs folder", &qm::paths::meterbank_sysfs_dir},
};

}  // namespace

bool take_camera_paths_under(const char* dir) {
  struct stat folder {};
  if (dir == nullptr || *dir == '\0' || stat(dir, &folder) != 0 || !S_ISDIR(folder.st_mode)) {
    return false;
  }
  // The texts live as long as the process: the library keeps the pointers.
  // A second --root replaces the first; it does not nest.
  static std::string fixed[std::size(camera_paths)];
  // Kept apart from fixed so that a second call puts its prefix before the build's own path and
  // not before an already prefixed one.
  static std::string rooted[std::size(camera_paths)];
  static bool saved = false;
  for (std::size_t i = 0; i < std::size(camera_paths) && !saved; ++i) {
    fixed[i] = *camera_paths[i].path;
  }
  saved = true;
  std::string prefix = dir;
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  // For the root folder the prefix is empty, as "/" before "/a" would give "//a".
  if (prefix == "/") prefix.clear();
  for (std::size_t i = 0; i < std::size(camera_paths); ++i) {
    // With dir "/copy/" the prefix is "/copy", and "/a/b" becomes "/copy/a/b"; a fixed path
    // without a leading slash gets one in between.
    rooted[i] = prefix + (fixed[i].starts_with('/') ? "" : "/") + fixed[i];
    *camera_paths[i].path = rooted[i].c_str();
  }
  return true;
}

void print_camera_paths(std::FILE* out) {
  for (const camera_path& p : camera_paths) std::fprintf(out, "  %-20s %s\n", p.what, *p.path);
}

}  // namespace quillmark_tool
