// SPDX-License-Identifier: MIT
#include "support/descriptors.hpp"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace qm::test {

// Finds descriptors left open by comparing two listings of /proc/self/fd: the census keeps the set
// taken at its construction, and leaked() lists again and reports the numbers that set lacks.
std::set<int> open_descriptors() {
  std::set<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return fds;
  const int own = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    // The listing itself holds a descriptor, closed below, so it must not count as open.
    if (fd != own) fds.insert(fd);
  }
  closedir(dir);
  return fds;
}

std::string descriptor_census::leaked() const {
  std::string report;
  for (int fd : open_descriptors()) {
    if (before_.count(fd) != 0) continue;
    char target[512] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink adds no terminator, so the string below takes exactly n bytes.
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    report += std::to_string(fd) + " -> " + (n > 0 ? std::string(target, n) : "?") + "\n";
  }
  return report;
}

}  // namespace qm::test
