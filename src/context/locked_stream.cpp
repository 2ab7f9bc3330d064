// SPDX-License-Identifier: MIT
#include "context/locked_stream.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>

namespace qm {
namespace {

void log_lock_failure(const char* path, const files::result& locked) {
  if (locked.failed()) syslog(LOG_INFO, "lockf failed for file %s, error: %i", path, locked.error);
}

void log_unlock_failure(const files::result& unlocked) {
  if (unlocked.failed()) syslog(LOG_INFO, "unlockf failed , error: %i", unlocked.error);
}

}  // namespace

files::result open_regular_file(const char* path, int flags, mode_t mode) {
  const files::result opened = files::open(path, flags | O_CLOEXEC | O_NONBLOCK, mode);
  // Both flags must be present to skip the check, since O_CREAT alone may open something that
  // already exists. O_RDWR | O_CREAT, for example, masks to O_CREAT and is checked.
  if (opened.failed() || (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) return opened;
  struct stat st {};
  // Tests the descriptor rather than the path, so the answer is about the very file that was
  // opened, even if the name is replaced meanwhile.
  const files::result checked = files::fstat(opened.fd(), &st);
  if (!checked.failed() && S_ISREG(st.st_mode)) return opened;
  files::close(opened.fd());
  // A failing fstat is reported as ENXIO too.
  return {-1, ENXIO};
}

// Length 0 reaches from the current offset to the end of the file, however far it grows.
void lock_stream(int fd, const char* path) { log_lock_failure(path, files::lockf(fd, F_LOCK, 0)); }

files::result open_locked_stream(const char* path, int flags, bool world_writable) {
  const files::result opened = open_regular_file(path, flags);
  if (opened.failed()) return opened;
  lock_stream(opened.fd(), path);
  // The mode given to open is cut by the umask, so 0666 is set again here; a failure is only
  // logged.
  if (world_writable && files::fchmod(opened.fd(), 0666).failed()) {
    syslog(LOG_INFO, "chmod for file:\"%s\" failed", path);
  }
  return opened;
}

void close_locked_stream(int fd) {
  if (fd < 0) return;
  log_unlock_failure(files::lockf(fd, F_ULOCK, 0));
  files::close(fd);
}

files::result open_shared_stream(const char* path) {
  const files::result opened = open_regular_file(path, O_RDONLY);
  if (opened.failed()) return opened;
  // lockf needs a descriptor open for writing to take a lock, so a read-only one uses an fcntl
  // read lock.
  log_lock_failure(path, files::fcntl_lock(opened.fd(), F_RDLCK));
  return opened;
}

void close_shared_stream(int fd) {
  if (fd < 0) return;
  log_unlock_failure(files::fcntl_lock(fd, F_UNLCK));
  files::close(fd);
}

}  // namespace qm
