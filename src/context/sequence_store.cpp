// SPDX-License-Identifier: MIT
// quillmark_exit's store of the sequence number. Whatever happens to the
// storing process (killed at any point, a full file system, an I/O error),
// the file afterwards holds the old number or the new one in a form the
// constructors read: an existing file is rewritten in place under its lock
// without ever being shorter than a number, and a new file appears under
// its name with the number already in it.
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "context/locked_stream.hpp"
#include "context/sequence_files.hpp"
#include "context/stored_number.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace qm {
namespace {

void log_open_failure(const char* path, int error) {
  syslog(LOG_WARNING, "failed to open %s for writing: %s\n", path, std::strerror(error));
}

void log_write_failure(const char* path, int error) {
  syslog(LOG_WARNING, "failed to write %s: %s\n", path, std::strerror(error));
}

// Writes len bytes at the start of the file, going on after a short write.
// Returns how many bytes were written; errno tells why when it is short.
std::size_t write_from_start(int fd, const char* text, std::size_t len) {
  std::size_t done = 0;
  while (done < len) {
    const ssize_t n = files::pwrite(fd, text + done, len - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool write_whole(int fd, const char* text, std::size_t len) {
  return write_from_start(fd, text, len) == len;
}

// The file's own directory with its trailing slash ("./" for a bare name),
// on the heap; null when memory runs out.
char* directory_of(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return strdup("./");
  return strndup(path, static_cast<std::size_t>(slash - path) + 1);
}

void sync_directory(const char* dir) {
  const int fd = files::open(dir, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return;
  static_cast<void>(files::fsync(fd));
  files::close(fd);
}

// The sequence directory always, and a legacy file's own directory too, so
// that a new name survives a power loss; failures here are silent.
void sync_directories(const char* file_dir) {
  sync_directory(paths::sequence_dir);
  if (std::strcmp(file_dir, paths::sequence_dir) != 0) sync_directory(file_dir);
}

// A later store: the file exists and its lock is held. The new text is
// written over the old one from the start. When it is shorter, a line end
// follows it, at which "NUMBER=%u" and "%u" stop, and only then is the file
// cut to the text's length: at no point does the file hold less than a
// whole number, old or new. Returns 0, or the errno of the failure.
int rewrite_in_place(int fd, const stored_text& t) {
  struct stat st {};
  if (files::fstat(fd, &st) != 0) return errno;
  const off_t old_len = st.st_size;
  char text[sizeof t.text + 1];
  std::memcpy(text, t.text, t.len);
  std::size_t len = t.len;
  const bool shorter = static_cast<off_t>(t.len) < old_len;
  if (shorter && text[len - 1] != '\n') text[len++] = '\n';
  // The old bytes that the write covers, to put back should it stop halfway.
  char old[sizeof text];
  const std::size_t covered =
      old_len < static_cast<off_t>(len) ? static_cast<std::size_t>(old_len) : len;
  const bool kept = files::pread(fd, old, covered, 0) == static_cast<ssize_t>(covered);
  const std::size_t written = write_from_start(fd, text, len);
  if (written != len) {
    const int error = errno;
    if (written > 0 && kept) {
      write_whole(fd, old, covered);
      if (static_cast<off_t>(written) > old_len) static_cast<void>(files::ftruncate(fd, old_len));
    }
    return error;
  }
  if (shorter && files::ftruncate(fd, static_cast<off_t>(t.len)) != 0) return errno;
  if (files::fsync(fd) != 0) return errno;
  return 0;
}

// What became of an attempt to create the file with its number.
enum class creation {
  stored,       // the file is there with the number
  name_taken,   // the name exists by now: store into it, or give up on a dangling link
  cannot_link,  // this way does not work here: try the next
  failed,       // logged; nothing was created
};

// Errors of a link that mean the kernel or the file system offers no such
// link, rather than that this store failed.
bool link_unsupported(int error) {
  return error == ENOENT || error == EPERM || error == EOPNOTSUPP || error == EXDEV ||
         error == EINVAL || error == ENOSYS || error == EACCES;
}

creation link_result(int result, int error, const char* path) {
  if (result == 0) return creation::stored;
  if (error == EEXIST) return creation::name_taken;
  if (link_unsupported(error)) return creation::cannot_link;
  log_write_failure(path, error);
  return creation::failed;
}

// An unnamed file in the file's directory, written and synced, then linked
// to the name through /proc (which needs no privilege, unlike linkat with
// AT_EMPTY_PATH). linkat never replaces a name that exists by then.
creation create_unnamed(const char* path, const char* dir, const stored_text& t) {
  const int fd = files::open(dir, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return creation::cannot_link;
  if (!write_whole(fd, t.text, t.len) || files::fsync(fd) != 0) {
    const int error = errno;
    files::close(fd);
    log_write_failure(path, error);
    return creation::failed;
  }
  char self[32];
  ignored = std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  const int result = files::linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW);
  const int error = errno;
  files::close(fd);
  return link_result(result, error, path);
}

// Where unnamed files are refused: a private name of fixed length in the
// same directory, whatever the event id, so that it always fits the name
// limit. It is made from the thread id (the process id in a process of one
// thread), so two threads that store at once never share it, and a name
// left by a killed process is taken over by the next of that id and hinders
// no one. It is removed before it is made again, never truncated: a process
// killed after its link leaves the private name on the same file as the
// sequence file.
creation create_private(const char* path, const char* dir, const stored_text& t) {
  const std::size_t dir_len = std::strlen(dir);
  constexpr std::size_t name_len = sizeof ".quillmark-0000000000.tmp";
  char* own = static_cast<char*>(std::malloc(dir_len + name_len));
  if (own == nullptr) {
    log_open_failure(path, ENOMEM);
    return creation::failed;
  }
  std::memcpy(own, dir, dir_len);
  ignored =
      std::snprintf(own + dir_len, name_len, ".quillmark-%010ld.tmp", static_cast<long>(gettid()));
  files::unlink(own);
  const int fd = open_regular_file(own, O_WRONLY | O_CREAT | O_EXCL);
  if (fd < 0) {
    log_open_failure(path, errno);
    std::free(own);
    return creation::failed;
  }
  creation outcome;
  bool renamed = false;
  if (!write_whole(fd, t.text, t.len) || files::fsync(fd) != 0) {
    log_write_failure(path, errno);
    outcome = creation::failed;
  } else {
    outcome = link_result(files::linkat(AT_FDCWD, own, AT_FDCWD, path, 0), errno, path);
    // Without links (vfat), a rename that refuses to replace a name does
    // the same and leaves no private name behind.
    if (outcome == creation::cannot_link) {
      outcome = link_result(files::rename(own, path, RENAME_NOREPLACE), errno, path);
      renamed = outcome == creation::stored;
    }
  }
  if (!renamed) files::unlink(own);
  files::close(fd);
  std::free(own);
  return outcome;
}

// A file system that can neither link nor rename without replacing: the
// file is created empty (never through a symbolic link) and locked at once.
// A reader that opens it in between can find it empty; there is no way
// around that here. A write that fails, even halfway, takes the file away
// again: a part of a number would fail every later construction.
creation create_then_lock(const char* path, const stored_text& t) {
  const int fd = open_regular_file(path, O_WRONLY | O_CREAT | O_EXCL);
  if (fd < 0) {
    if (errno == EEXIST) return creation::name_taken;
    log_open_failure(path, errno);
    return creation::failed;
  }
  lock_stream(fd, path);
  creation outcome = creation::stored;
  if (!write_whole(fd, t.text, t.len) || files::fsync(fd) != 0) {
    log_write_failure(path, errno);
    files::unlink(path);
    outcome = creation::failed;
  }
  close_locked_stream(fd);
  return outcome;
}

creation create_with_number(const char* path, const char* dir, const stored_text& t) {
  creation outcome = create_unnamed(path, dir, t);
  if (outcome == creation::cannot_link) outcome = create_private(path, dir, t);
  if (outcome == creation::cannot_link) outcome = create_then_lock(path, t);
  return outcome;
}

// Opens an existing file for the store and locks it: for update, so that
// the old text can be put back after a write that stops halfway, or for
// writing only where the file may not be read.
int open_for_store(const char* path) {
  const int fd = open_locked_stream(path, O_RDWR, false);
  if (fd >= 0 || errno != EACCES) return fd;
  return open_locked_stream(path, O_WRONLY, false);
}

// The last component of the path is empty: it names no file to create.
bool names_no_file(const char* path) {
  const std::size_t len = std::strlen(path);
  return len == 0 || path[len - 1] == '/';
}

bool store_into(const char* path, const char* dir, const stored_text& t) {
  // Another process may create or remove the file between the attempts; a
  // dangling symbolic link at the name stays "taken" and is never followed.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = open_for_store(path);
    if (fd >= 0) {
      const int error = rewrite_in_place(fd, t);
      if (error != 0) log_write_failure(path, error);
      sync_directories(dir);
      close_locked_stream(fd);
      return error == 0;
    }
    if (errno != ENOENT || names_no_file(path)) {
      log_open_failure(path, errno);
      return false;
    }
    switch (create_with_number(path, dir, t)) {
      case creation::stored:
        sync_directories(dir);
        return true;
      case creation::name_taken:
        continue;
      default:
        return false;
    }
  }
  log_write_failure(path, EEXIST);
  return false;
}

}  // namespace

bool store_sequence(const quillmark_ctx& ctx) {
  char* dir = directory_of(ctx.seq_file_path);
  if (dir == nullptr) {
    log_open_failure(ctx.seq_file_path, ENOMEM);
    return false;
  }
  const bool stored = store_into(ctx.seq_file_path, dir,
                                 stored_text_of(ctx.sequence_number, ctx.seq_file_keyed != 0));
  std::free(dir);
  return stored;
}

}  // namespace qm
