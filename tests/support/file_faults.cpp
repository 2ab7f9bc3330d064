// SPDX-License-Identifier: MIT
#include "support/file_faults.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <array>
#include <set>

#include "platform/files.hpp"

namespace qm::test::file_faults {
namespace {

struct armed {
  fault f;
  int seen = 0;  // matching calls so far
};

struct state {
  std::array<armed, 4> faults{};
  std::size_t count = 0;
  int calls = 0;
  std::string trace;
  std::set<int> locked;  // descriptors holding a lockf lock
};

state& now() {
  static state s;
  return s;
}

// What the plan makes of the call about to happen: nullptr to run it, or
// the fault that fails (or shortens) it. A stop runs here.
const fault* planned(call c, int open_flags = 0) {
  state& s = now();
  ++s.calls;
  if (!s.trace.empty()) s.trace += ' ';
  s.trace += name_of(c);
  // Every fault counts the call; the first that is due decides it.
  const fault* due = nullptr;
  for (std::size_t i = 0; i < s.count; ++i) {
    armed& a = s.faults[i];
    if (a.f.kind != call::any && a.f.kind != c) continue;
    if ((open_flags & a.f.open_flags) != a.f.open_flags) continue;
    ++a.seen;
    if (a.seen != a.f.at && !(a.f.every && a.seen > a.f.at)) continue;
    if (a.f.stop != nullptr) {
      a.f.stop(c, !s.locked.empty());
    } else if (due == nullptr) {
      due = &a.f;
    }
  }
  return due;
}

template <class T = int>
T failed(const fault& f) {
  errno = f.error;
  return -1;
}

}  // namespace

const char* name_of(call c) {
  static constexpr const char* names[] = {"open",   "fstat",  "pread", "pwrite", "ftruncate",
                                          "fsync",  "lockf",  "fcntl", "fchmod", "linkat",
                                          "rename", "unlink", "close", "any"};
  return names[static_cast<std::size_t>(c)];
}

void plan(std::initializer_list<fault> faults) {
  state& s = now();
  s.count = 0;
  for (const fault& f : faults) {
    if (s.count < s.faults.size()) s.faults[s.count++] = armed{f, 0};
  }
  s.calls = 0;
  s.trace.clear();
}

void clear() { plan({}); }
int calls() { return now().calls; }
std::string trace() { return now().trace; }

}  // namespace qm::test::file_faults

// The library's file-system layer, with the plan in front of each call.
namespace qm::files {

using qm::test::file_faults::call;
using qm::test::file_faults::failed;
using qm::test::file_faults::now;
using qm::test::file_faults::planned;

int open(const char* path, int flags, mode_t mode) {
  if (const auto* f = planned(call::open, flags)) return failed(*f);
  return ::open(path, flags, mode);
}
int fstat(int fd, struct stat* st) {
  if (const auto* f = planned(call::fstat)) return failed(*f);
  return ::fstat(fd, st);
}
ssize_t pread(int fd, void* buf, std::size_t len, off_t offset) {
  if (const auto* f = planned(call::pread)) return failed<ssize_t>(*f);
  return ::pread(fd, buf, len, offset);
}
ssize_t pwrite(int fd, const void* buf, std::size_t len, off_t offset) {
  if (const auto* f = planned(call::pwrite)) {
    if (!f->short_write || len < 2) return failed<ssize_t>(*f);
    return ::pwrite(fd, buf, len - 1, offset);
  }
  return ::pwrite(fd, buf, len, offset);
}
int ftruncate(int fd, off_t length) {
  if (const auto* f = planned(call::ftruncate)) return failed(*f);
  return ::ftruncate(fd, length);
}
int fsync(int fd) {
  if (const auto* f = planned(call::fsync)) return failed(*f);
  return ::fsync(fd);
}
int lockf(int fd, int command, off_t len) {
  if (const auto* f = planned(call::lockf)) return failed(*f);
  const int result = ::lockf(fd, command, len);
  if (result == 0 && command == F_LOCK) now().locked.insert(fd);
  if (result == 0 && command == F_ULOCK) now().locked.erase(fd);
  return result;
}
int fcntl_lock(int fd, short type) {
  if (const auto* f = planned(call::fcntl_lock)) return failed(*f);
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_SETLKW, &lock);
}
int fchmod(int fd, mode_t mode) {
  if (const auto* f = planned(call::fchmod)) return failed(*f);
  return ::fchmod(fd, mode);
}
int linkat(int old_dir, const char* old_path, int new_dir, const char* new_path, int flags) {
  if (const auto* f = planned(call::linkat)) return failed(*f);
  return ::linkat(old_dir, old_path, new_dir, new_path, flags);
}
int rename(const char* old_path, const char* new_path, unsigned flags) {
  if (const auto* f = planned(call::rename)) return failed(*f);
  return ::renameat2(AT_FDCWD, old_path, AT_FDCWD, new_path, flags);
}
int unlink(const char* path) {
  if (const auto* f = planned(call::unlink)) return failed(*f);
  return ::unlink(path);
}
int close(int fd) {
  if (const auto* f = planned(call::close)) return failed(*f);
  now().locked.erase(fd);  // closing drops the process's locks on the file
  return ::close(fd);
}

}  // namespace qm::files
