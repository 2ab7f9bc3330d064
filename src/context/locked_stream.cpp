// SPDX-License-Identifier: MIT
#include "context/locked_stream.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.hpp"

namespace qm {

int open_regular_file(const char* path, int flags, mode_t mode) {
  const int fd = files::open(path, flags | O_CLOEXEC | O_NONBLOCK, mode);
  if (fd < 0) return -1;
  struct stat st {};
  if (files::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
  files::close(fd);
  errno = ENXIO;
  return -1;
}

void lock_stream(int fd, const char* path) {
  if (files::lockf(fd, F_LOCK, 0) != 0) {
    syslog(LOG_INFO, "lockf failed for file %s, error: %i", path, errno);
  }
}

int open_locked_stream(const char* path, int flags, bool world_writable) {
  const int fd = open_regular_file(path, flags);
  if (fd < 0) return -1;
  lock_stream(fd, path);
  if (world_writable && files::fchmod(fd, 0666) != 0) {
    syslog(LOG_INFO, "chmod for file:\"%s\" failed", path);
  }
  return fd;
}

void close_locked_stream(int fd) {
  if (fd < 0) return;
  if (files::lockf(fd, F_ULOCK, 0) != 0) {
    syslog(LOG_INFO, "unlockf failed , error: %i", errno);
  }
  files::close(fd);
}

int open_shared_stream(const char* path) {
  const int fd = open_regular_file(path, O_RDONLY);
  if (fd < 0) return -1;
  if (files::fcntl_lock(fd, F_RDLCK) != 0) {
    syslog(LOG_INFO, "lockf failed for file %s, error: %i", path, errno);
  }
  return fd;
}

void close_shared_stream(int fd) {
  if (fd < 0) return;
  if (files::fcntl_lock(fd, F_UNLCK) != 0) {
    syslog(LOG_INFO, "unlockf failed , error: %i", errno);
  }
  files::close(fd);
}

}  // namespace qm
