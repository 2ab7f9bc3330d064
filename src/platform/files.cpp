// SPDX-License-Identifier: MIT
#include "platform/files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace qm::files {

int open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
ssize_t pread(int fd, void* buf, std::size_t len, off_t offset) {
  return ::pread(fd, buf, len, offset);
}
ssize_t pwrite(int fd, const void* buf, std::size_t len, off_t offset) {
  return ::pwrite(fd, buf, len, offset);
}
int ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int fsync(int fd) { return ::fsync(fd); }
int lockf(int fd, int command, off_t len) { return ::lockf(fd, command, len); }
int fcntl_lock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_SETLKW, &lock);
}
int fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int linkat(int old_dir, const char* old_path, int new_dir, const char* new_path, int flags) {
  return ::linkat(old_dir, old_path, new_dir, new_path, flags);
}
int rename(const char* old_path, const char* new_path, unsigned flags) {
  return ::renameat2(AT_FDCWD, old_path, AT_FDCWD, new_path, flags);
}
int unlink(const char* path) { return ::unlink(path); }
int close(int fd) { return ::close(fd); }

}  // namespace qm::files
