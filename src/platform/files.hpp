// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

// The file-system calls of the sequence and maximum files, one function per
// call of the C library, each doing nothing but that call. They are kept out
// of line so that a test or fuzz binary can link its own versions in their
// place and fail, stop or end the process at any one of them.
namespace qm::files {

int open(const char* path, int flags, mode_t mode);
int fstat(int fd, struct stat* st);
ssize_t pread(int fd, void* buf, std::size_t len, off_t offset);
ssize_t pwrite(int fd, const void* buf, std::size_t len, off_t offset);
int ftruncate(int fd, off_t length);
int fsync(int fd);
int lockf(int fd, int command, off_t len);
// fcntl(fd, F_SETLKW, lock): a read lock or an unlock of the whole file.
int fcntl_lock(int fd, short type);
int fchmod(int fd, mode_t mode);
int linkat(int old_dir, const char* old_path, int new_dir, const char* new_path, int flags);
// renameat2(AT_FDCWD, old_path, AT_FDCWD, new_path, flags)
int rename(const char* old_path, const char* new_path, unsigned flags);
int unlink(const char* path);
int close(int fd);

}  // namespace qm::files
