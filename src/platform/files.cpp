// SPDX-License-Identifier: MIT
#include "platform/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

namespace qm::files {
namespace {

// The call's result with the errno it left, read before anything else runs.
result of(ssize_t value) { return {value, value < 0 ? errno : 0}; }

// Start and length stay zero, and a zero length reaches to the end of the file however far it
// grows. The zeroed l_pid matters too: F_OFD_SETLK refuses any other value with EINVAL.
struct flock whole_file(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

}  // namespace

result open(const char* path, int flags, mode_t mode) { return of(::open(path, flags, mode)); }
result fstat(int fd, struct stat* st) { return of(::fstat(fd, st)); }
result fstatfs(int fd, struct statfs* st) { return of(::fstatfs(fd, st)); }
// A short count is no failure: at the end of the file value is 0 with error 0, so compare value
// with len.
result pread(int fd, void* buf, std::size_t len, off_t offset) {
  return of(::pread(fd, buf, len, offset));
}
result pwrite(int fd, const void* buf, std::size_t len, off_t offset) {
  return of(::pwrite(fd, buf, len, offset));
}
result ftruncate(int fd, off_t length) { return of(::ftruncate(fd, length)); }
result fsync(int fd) { return of(::fsync(fd)); }
// The range starts at the descriptor's current offset, which pread and pwrite leave where it is.
result lockf(int fd, int command, off_t len) { return of(::lockf(fd, command, len)); }
result fcntl_lock(int fd, short type) {
  struct flock lock = whole_file(type);
  return of(::fcntl(fd, F_SETLKW, &lock));
}
result ofd_lock(int fd, short type) {
  struct flock lock = whole_file(type);
  return of(::fcntl(fd, F_OFD_SETLK, &lock));
}
result flock(int fd, int operation) { return of(::flock(fd, operation)); }
result fchmod(int fd, mode_t mode) { return of(::fchmod(fd, mode)); }
result linkat(int old_dir, const char* old_path, int new_dir, const char* new_path, int flags) {
  return of(::linkat(old_dir, old_path, new_dir, new_path, flags));
}
result rename(const char* old_path, const char* new_path, unsigned flags) {
  return of(::renameat2(AT_FDCWD, old_path, AT_FDCWD, new_path, flags));
}
result unlink(const char* path) { return of(::unlink(path)); }
// Gives 0 at the end of the directory; until then each call goes on from the descriptor's offset.
result read_directory(int fd, void* buf, std::size_t len) { return of(::getdents64(fd, buf, len)); }
// Linux releases the descriptor even when this fails with EINTR, so a second close could hit a
// reused number.
result close(int fd) { return of(::close(fd)); }

}  // namespace qm::files
