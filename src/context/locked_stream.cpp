#include "context/locked_stream.hpp"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>

namespace qm {

void lock_stream(std::FILE* stream, const char* path) {
  if (lockf(fileno(stream), F_LOCK, 0) != 0) {
    syslog(LOG_INFO, "lockf failed for file %s, error: %i", path, errno);
  }
}

std::FILE* open_locked_stream(const char* path, const char* mode, bool world_writable) {
  std::FILE* stream = std::fopen(path, mode);
  if (stream == nullptr) return nullptr;
  lock_stream(stream, path);
  if (world_writable && fchmod(fileno(stream), 0666) != 0) {
    syslog(LOG_INFO, "chmod for file:\"%s\" failed", path);
  }
  return stream;
}

void close_locked_stream(std::FILE* stream) {
  if (stream == nullptr) return;
  std::fflush(stream);
  // lockf works from the current offset: go back to the start so that the
  // whole file is released, not only what lies after the text just read.
  std::rewind(stream);
  if (lockf(fileno(stream), F_ULOCK, 0) != 0) {
    syslog(LOG_INFO, "unlockf failed , error: %i", errno);
  }
  std::fclose(stream);
}

}  // namespace qm
