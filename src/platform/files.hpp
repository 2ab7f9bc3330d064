// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

struct statfs;

// The file-system calls of the sequence and maximum files, one function per
// call of the C library, each doing nothing but that call. Each hands back
// the call's result together with the errno it left, read right after the
// call: a caller never reads errno itself, so no other call (nor an
// argument evaluated before the call) can come in between.
//
// Each function has a fixed symbol name of its own (qm_files_open, ...), so
// that a test or fuzz binary can wrap the real function with the linker
// (--wrap=qm_files_open): its double fails, shortens or stops a call, then
// calls this very code (tests/support/file_faults.cpp).
namespace qm::files {

struct result {
  ssize_t value;  // what the call returned: -1 when it failed
  int error;      // the errno it left when it failed, else 0

  bool failed() const { return value < 0; }
  int fd() const { return static_cast<int>(value); }
};

result open(const char* path, int flags, mode_t mode) __asm__("qm_files_open");
result fstat(int fd, struct stat* st) __asm__("qm_files_fstat");
// fstatfs(fd, st): the file system the descriptor's file lies on.
result fstatfs(int fd, struct statfs* st) __asm__("qm_files_fstatfs");
result pread(int fd, void* buf, std::size_t len, off_t offset) __asm__("qm_files_pread");
result pwrite(int fd, const void* buf, std::size_t len, off_t offset) __asm__("qm_files_pwrite");
result ftruncate(int fd, off_t length) __asm__("qm_files_ftruncate");
result fsync(int fd) __asm__("qm_files_fsync");
result lockf(int fd, int command, off_t len) __asm__("qm_files_lockf");
// fcntl(fd, F_SETLKW, lock): a read lock or an unlock of the whole file,
// waiting for a writer's lock to go.
result fcntl_lock(int fd, short type) __asm__("qm_files_fcntl_lock");
// fcntl(fd, F_OFD_SETLK, lock) over the whole file, not waiting: a lock of
// the open file description, which belongs to neither the process nor its
// threads and which closing another descriptor of the file leaves alone.
result ofd_lock(int fd, short type) __asm__("qm_files_ofd_lock");
// flock(fd, operation): a lock of the open file description as a whole
// (LOCK_SH, LOCK_EX, LOCK_UN; waiting unless LOCK_NB), also of a directory.
result flock(int fd, int operation) __asm__("qm_files_flock");
result fchmod(int fd, mode_t mode) __asm__("qm_files_fchmod");
result linkat(int old_dir, const char* old_path, int new_dir, const char* new_path,
              int flags) __asm__("qm_files_linkat");
// renameat2(AT_FDCWD, old_path, AT_FDCWD, new_path, flags)
result rename(const char* old_path, const char* new_path,
              unsigned flags) __asm__("qm_files_rename");
result unlink(const char* path) __asm__("qm_files_unlink");
// getdents64(fd, buf, len): the next directory entries (struct dirent64).
result read_directory(int fd, void* buf, std::size_t len) __asm__("qm_files_read_directory");
result close(int fd) __asm__("qm_files_close");

}  // namespace qm::files
