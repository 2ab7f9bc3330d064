#include "context/locked_stream.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>

namespace qm {

void lock_stream(int fd, const char* path) {
  if (lockf(fd, F_LOCK, 0) != 0) {
    syslog(LOG_INFO, "lockf failed for file %s, error: %i", path, errno);
  }
}

int open_locked_stream(const char* path, int flags, bool world_writable) {
  const int fd = open(path, flags | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  lock_stream(fd, path);
  if (world_writable && fchmod(fd, 0666) != 0) {
    syslog(LOG_INFO, "chmod for file:\"%s\" failed", path);
  }
  return fd;
}

void close_locked_stream(int fd) {
  if (fd < 0) return;
  if (lockf(fd, F_ULOCK, 0) != 0) {
    syslog(LOG_INFO, "unlockf failed , error: %i", errno);
  }
  close(fd);
}

}  // namespace qm
