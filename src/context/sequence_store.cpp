// SPDX-License-Identifier: MIT
// quillmark_exit's store of the sequence number. Whatever happens to the
// storing process (killed at any point, a full file system, an I/O error, a
// file-size limit), the file afterwards holds the old number or the new one
// in a form the constructors read: an existing file is rewritten in place
// under its lock without ever being shorter than a number, and a new file
// appears under its name with the number already in it.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "context/locked_stream.hpp"
#include "context/private_name.hpp"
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

// Whether the process's file-size limit stops a file at end bytes: a write
// that starts there would raise SIGXFSZ, which ends the process unless it
// is caught or ignored.
bool size_limit_at(off_t end) {
  rlimit limit{};
  return getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
         static_cast<rlim_t>(end) >= limit.rlim_cur;
}

struct written {
  std::size_t len;  // bytes written from at
  int error;        // why fewer than asked, else 0
};

// Writes len bytes at offset at, going on after a short write, but never
// from an offset the file-size limit stops (EFBIG): the process lives to
// put the old bytes back.
written write_at(int fd, const char* bytes, std::size_t len, off_t at) {
  std::size_t done = 0;
  while (done < len) {
    const off_t offset = at + static_cast<off_t>(done);
    if (size_limit_at(offset)) return {done, EFBIG};
    const files::result w = files::pwrite(fd, bytes + done, len - done, offset);
    if (w.failed() && w.error == EINTR) continue;
    if (w.failed()) return {done, w.error};
    if (w.value == 0) return {done, EIO};
    done += static_cast<std::size_t>(w.value);
  }
  return {done, 0};
}

int sync_file(int fd) {
  const files::result synced = files::fsync(fd);
  return synced.failed() ? synced.error : 0;
}

// The file's directory, open since the sweep (fd -1 when it could not be).
// vfat's rename writes the new name's entry empty (no first cluster, length
// 0) and fills it in only when the file itself is written back, which the
// renaming store's fsync right after its rename does. Until then a sync of
// the directory, or of any file whose entry lies in the same sector of it,
// makes the empty entry durable, and a power cut leaves the name of an
// empty file. On such a file system (renames_empty) the stores keep that
// sync out with a lock of the directory (flock): a store that renames holds
// it exclusive from before its rename to the fsync after it, every other
// store holds it shared while it syncs. Lock order: the file's lock, then
// the directory's; no store waits for a file's lock while it holds the
// directory's. Elsewhere no store takes it.
struct directory {
  const char* path;  // with its trailing slash
  int fd;
  bool renames_empty;
};

bool renames_empty(int dir_fd) {
  struct statfs st {};
  return dir_fd >= 0 && !files::fstatfs(dir_fd, &st).failed() && st.f_type == MSDOS_SUPER_MAGIC;
}

// A lock refused (ENOLCK) leaves the store to go on without it; a signal
// does not.
void lock_directory(const directory& d, int operation) {
  if (!d.renames_empty) return;
  while (files::flock(d.fd, operation).error == EINTR) {
  }
}

// The file's own directory with its trailing slash ("./" for a bare name),
// on the heap; null when memory runs out.
char* directory_of(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return strdup("./");
  return strndup(path, static_cast<std::size_t>(slash - path) + 1);
}

// Syncs a directory under its shared lock (where it needs one); the close
// releases the lock.
void sync_directory(const char* path) {
  const files::result opened = files::open(path, O_RDONLY | O_CLOEXEC, 0);
  if (opened.failed()) return;
  const directory d{path, opened.fd(), renames_empty(opened.fd())};
  lock_directory(d, LOCK_SH);
  static_cast<void>(files::fsync(d.fd));
  files::close(d.fd);
}

// The sequence directory always, and a legacy file's own directory too, so
// that a new name survives a power loss; failures here are silent. The
// caller holds the file's directory's shared lock where it needs one.
void sync_directories(const directory& d) {
  const bool in_sequence_dir = std::strcmp(d.path, paths::sequence_dir) == 0;
  if (!in_sequence_dir) sync_directory(paths::sequence_dir);
  if (d.fd >= 0) {
    static_cast<void>(files::fsync(d.fd));
  } else {
    sync_directory(d.path);
  }
}

// Writes text over the start of a file of old_len bytes. A write that stops
// halfway puts back the old bytes it covered (only those it wrote, which lie
// within any size limit) and cuts the file back to old_len. Returns 0, or
// the errno of the failure.
int overwrite(int fd, const char* text, std::size_t len, off_t old_len) {
  char old[sizeof stored_text::text + 1];
  const std::size_t covered =
      old_len < static_cast<off_t>(len) ? static_cast<std::size_t>(old_len) : len;
  const bool kept = files::pread(fd, old, covered, 0).value == static_cast<ssize_t>(covered);
  const written w = write_at(fd, text, len, 0);
  if (w.error == 0) return 0;
  if (w.len > 0 && kept) {
    write_at(fd, old, std::min(covered, w.len), 0);
    if (static_cast<off_t>(w.len) > old_len) static_cast<void>(files::ftruncate(fd, old_len));
  }
  return w.error;
}

// A growing store's first step: the file made as long as the new text,
// line ends after the old text (at which "NUMBER=%u" and "%u" stop), and
// synced. A power cut then finds the old number whether the new length is
// on the disk or not, and the new text is written within that length, so
// its bytes can never be read at the old one. A failure cuts the file back.
int lengthen(int fd, off_t old_len, std::size_t new_len) {
  char ends[sizeof stored_text::text];
  const std::size_t added = new_len - static_cast<std::size_t>(old_len);
  std::memset(ends, '\n', added);
  const written w = write_at(fd, ends, added, old_len);
  int error = w.error;
  if (error == 0) error = sync_file(fd);
  if (error != 0 && w.len > 0) static_cast<void>(files::ftruncate(fd, old_len));
  return error;
}

// A later store: the file exists and its lock is held throughout; it stays
// the same file. Each step is synced before the next, so that whatever a
// power cut keeps of the steps, the file reads as the old number or the new
// one. Growing: lengthen (above), then the new text over the old. Shrinking:
// the new text and a line end over the old, synced, then the cut to the
// text's length. The same length: the new text over the old. At no point
// does the file hold less than a whole number for a reader that takes the
// lock. Returns 0, or the errno of the failure (after which the file holds
// the old number, or the new one when only the cut or the last sync failed).
int rewrite_in_place(int fd, const stored_text& t) {
  struct stat st {};
  if (const files::result r = files::fstat(fd, &st); r.failed()) return r.error;
  const off_t old_len = st.st_size;
  char text[sizeof t.text + 1];
  std::memcpy(text, t.text, t.len);
  std::size_t len = t.len;
  const bool shorter = static_cast<off_t>(t.len) < old_len;
  if (shorter && text[len - 1] != '\n') text[len++] = '\n';
  // A file that holds no number yet (the last way's new one) has none to keep.
  const bool longer = static_cast<off_t>(t.len) > old_len && old_len > 0;
  if (longer) {
    if (const int error = lengthen(fd, old_len, t.len); error != 0) return error;
  }
  if (const int error = overwrite(fd, text, len, longer ? static_cast<off_t>(len) : old_len);
      error != 0) {
    if (longer) static_cast<void>(files::ftruncate(fd, old_len));
    return error;
  }
  if (shorter) {
    if (const int error = sync_file(fd); error != 0) return error;
    if (const files::result r = files::ftruncate(fd, static_cast<off_t>(t.len)); r.failed()) {
      return r.error;
    }
  }
  return sync_file(fd);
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

creation link_result(const files::result& linked, const char* path) {
  if (!linked.failed()) return creation::stored;
  if (linked.error == EEXIST) return creation::name_taken;
  if (link_unsupported(linked.error)) return creation::cannot_link;
  log_write_failure(path, linked.error);
  return creation::failed;
}

// The number written into a new file and synced, so that it is on the disk
// before the file gets its name. Returns 0, or the errno of the failure.
int fill(int fd, const stored_text& t) {
  const written w = write_at(fd, t.text, t.len, 0);
  return w.error != 0 ? w.error : sync_file(fd);
}

// An unnamed file in the file's directory, written and synced, then linked
// to the name through /proc (which needs no privilege, unlike linkat with
// AT_EMPTY_PATH). linkat never replaces a name that exists by then.
creation create_unnamed(const char* path, const directory& d, const stored_text& t) {
  const files::result opened = files::open(d.path, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (opened.failed()) return creation::cannot_link;
  const int fd = opened.fd();
  lock_directory(d, LOCK_SH);
  const int error = fill(fd, t);
  lock_directory(d, LOCK_UN);
  if (error != 0) {
    files::close(fd);
    log_write_failure(path, error);
    return creation::failed;
  }
  char self[32];
  ignored = std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  const files::result linked = files::linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW);
  files::close(fd);
  return link_result(linked, path);
}

// A private name of dir, made with O_EXCL and held under its lock; -1 with
// the error when none can be made. A name that a sweep of another store
// removed between the create and the lock (its link count is 0 then) is
// given up for a new one, and so is a name that exists already.
files::result make_private_file(char* own, std::size_t dir_len) {
  constexpr int attempts = 4;
  files::result made{-1, EEXIST};
  for (int attempt = 0; attempt < attempts; ++attempt) {
    char name[private_name_len + 1];
    make_private_name(name);
    std::memcpy(own + dir_len, name, sizeof name);
    made = open_regular_file(own, O_WRONLY | O_CREAT | O_EXCL);
    if (made.failed()) {
      if (made.error == EEXIST) continue;
      return made;
    }
    // Refused only while a sweep holds the name to remove it. (Without
    // locks of open files no sweep can take one, and none removes the name.)
    const files::result locked = files::ofd_lock(made.fd(), F_WRLCK);
    const bool swept = locked.failed() && (locked.error == EAGAIN || locked.error == EACCES);
    struct stat st {};
    if (!swept) {
      if (!files::fstat(made.fd(), &st).failed()) {
        if (st.st_nlink == 1) return made;
      } else {
        files::unlink(own);  // it may still be this name: no sweep took it
      }
    }
    files::close(made.fd());
    made = {-1, EEXIST};
  }
  return made;
}

// Where unnamed files are refused: a private name in the same directory
// (context/private_name.hpp), written and synced, then linked to the name
// and removed; where links are refused too (vfat, exfat), renamed to the
// name without replacing one. Neither replaces a name that exists by then.
// The name is held under its lock until the end, so that a later store
// removes it only once this process is gone. The directory's lock is held
// shared around the fill's sync, exclusive from before a rename to the
// fsync after it (struct directory).
creation create_private(const char* path, const directory& d, const stored_text& t) {
  const std::size_t dir_len = std::strlen(d.path);
  char* own = static_cast<char*>(std::malloc(dir_len + private_name_len + 1));
  if (own == nullptr) {
    log_open_failure(path, ENOMEM);
    return creation::failed;
  }
  std::memcpy(own, d.path, dir_len);
  const files::result made = make_private_file(own, dir_len);
  if (made.failed()) {
    log_open_failure(path, made.error);
    std::free(own);
    return creation::failed;
  }
  creation outcome;
  bool renamed = false;
  lock_directory(d, LOCK_SH);
  if (const int error = fill(made.fd(), t); error != 0) {
    log_write_failure(path, error);
    outcome = creation::failed;
  } else {
    outcome = link_result(files::linkat(AT_FDCWD, own, AT_FDCWD, path, 0), path);
    if (outcome == creation::cannot_link) {
      lock_directory(d, LOCK_EX);
      outcome = link_result(files::rename(own, path, RENAME_NOREPLACE), path);
      renamed = outcome == creation::stored;
    }
    // vfat moves the file's entry to the new name empty and fills it in
    // only when the file itself is written back (struct directory).
    if (renamed) {
      if (const int unsynced = sync_file(made.fd()); unsynced != 0) {
        log_write_failure(path, unsynced);
        outcome = creation::failed;
      }
    }
  }
  lock_directory(d, LOCK_UN);
  if (!renamed) files::unlink(own);
  files::close(made.fd());
  std::free(own);
  return outcome;
}

// A file system that can neither link nor rename without replacing: the
// file is created empty (never through a symbolic link), locked at once,
// and then stored into as a later store does (written over, cut to the
// length): a store of another process that came in between the create and
// the lock may have written its number already. A reader that comes in
// before the lock can find the file empty; there is no way around that
// here. A store that fails takes away a file that holds no number then.
creation create_then_lock(const char* path, const directory& d, const stored_text& t) {
  const files::result made = open_regular_file(path, O_RDWR | O_CREAT | O_EXCL);
  if (made.failed()) {
    if (made.error == EEXIST) return creation::name_taken;
    log_open_failure(path, made.error);
    return creation::failed;
  }
  const int fd = made.fd();
  lock_stream(fd, path);
  lock_directory(d, LOCK_SH);
  creation outcome = creation::stored;
  if (const int error = rewrite_in_place(fd, t); error != 0) {
    log_write_failure(path, error);
    uint32_t number = 0;
    if (scan_stored_number(fd, t.keyed ? "NUMBER=" : "", &number) != 1) files::unlink(path);
    outcome = creation::failed;
  }
  lock_directory(d, LOCK_UN);
  close_locked_stream(fd);
  return outcome;
}

creation create_with_number(const char* path, const directory& d, const stored_text& t) {
  creation outcome = create_unnamed(path, d, t);
  if (outcome == creation::cannot_link) outcome = create_private(path, d, t);
  if (outcome == creation::cannot_link) outcome = create_then_lock(path, d, t);
  return outcome;
}

// Opens an existing file for the store and locks it: for update, so that
// the old text can be put back after a write that stops halfway, or for
// writing only where the file may not be read.
files::result open_for_store(const char* path) {
  const files::result opened = open_locked_stream(path, O_RDWR, false);
  if (!opened.failed() || opened.error != EACCES) return opened;
  return open_locked_stream(path, O_WRONLY, false);
}

// The last component of the path is empty: it names no file to create.
bool names_no_file(const char* path) {
  const std::size_t len = std::strlen(path);
  return len == 0 || path[len - 1] == '/';
}

bool store_into(const char* path, const directory& d, const stored_text& t) {
  // Another process may create or remove the file between the attempts; a
  // dangling symbolic link at the name stays "taken" and is never followed.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const files::result opened = open_for_store(path);
    if (!opened.failed()) {
      lock_directory(d, LOCK_SH);
      const int error = rewrite_in_place(opened.fd(), t);
      if (error != 0) log_write_failure(path, error);
      sync_directories(d);
      lock_directory(d, LOCK_UN);
      close_locked_stream(opened.fd());
      return error == 0;
    }
    if (opened.error != ENOENT || names_no_file(path)) {
      log_open_failure(path, opened.error);
      return false;
    }
    switch (create_with_number(path, d, t)) {
      case creation::stored:
        lock_directory(d, LOCK_SH);
        sync_directories(d);
        lock_directory(d, LOCK_UN);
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

// The file's directory is opened once: first, before any lock is held, to
// remove the private names that killed stores left there, then to lock and
// sync it.
bool store_into(const char* path, const char* dir, const stored_text& t) {
  const files::result opened = files::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  const int dir_fd = opened.failed() ? -1 : opened.fd();
  if (dir_fd >= 0) remove_abandoned_private_names(dir_fd, dir);
  const directory d{dir, dir_fd, renames_empty(dir_fd)};
  const bool stored = store_into(path, d, t);
  if (dir_fd >= 0) files::close(dir_fd);
  return stored;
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
