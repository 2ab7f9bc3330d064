// SPDX-License-Identifier: MIT
#include "context/sequence_reading.hpp"

#include <fcntl.h>
#include <quillmark.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "context/locked_stream.hpp"
#include "context/stored_number.hpp"
#include "modifiers/suffixes.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace qm {
namespace {

// The scan of a maximum file, which is read under the lock it was opened with.
void scan_maximum(int fd, maximum_reading& r) {
  // Set before the scan, so a file that was opened counts as the source even when it gives no
  // limit.
  r.source = maximum_source::file;
  r.converted = scan_stored_number(fd, "MAX=", &r.value);  // a file without one: no limit
}

void take_glimpse(int fd, file_glimpse& g) {
  struct stat st {};
  g.stat_taken = !files::fstat(fd, &st).failed();
  // st starts zeroed, so a failed fstat leaves size and modified at 0, and only stat_taken tells
  // that from an empty file.
  g.size = static_cast<std::uint64_t>(st.st_size);
  g.modified = st.st_mtime;
  // Reads at offset 0 whatever position the scan left behind. A file of 48 bytes or more fills
  // head with no terminator, so head_len must bound its use.
  const files::result got = files::pread(fd, g.head, sizeof g.head, 0);
  g.head_len = got.value > 0 ? static_cast<std::size_t>(got.value) : 0;
}

// A maximum from the environment, read as the camera's strtoul reads it.
maximum_reading maximum_from_environment(const char* value) {
  return {read_camera_decimal(value).value, maximum_source::environment, 0};
}

}  // namespace

bool names_event_file(const char* event_id) {
  // The dot names are compared whole, so "a..b" passes while ".." does not.
  return std::strchr(event_id, '/') == nullptr && std::strcmp(event_id, ".") != 0 &&
         std::strcmp(event_id, "..") != 0;
}

char* event_file_path(const char* dir, const char* event_id, const char* suffix) {
  const std::size_t dir_len = std::strlen(dir);
  const std::size_t id_len = std::strlen(event_id);
  const std::size_t suffix_len = std::strlen(suffix);
  // No slash is added, so dir must end in one: "d/", "cam" and ".seq" give 2 + 3 + 4 = 9, and 10
  // bytes are allocated.
  const std::size_t len = dir_len + id_len + suffix_len;
  char* path = static_cast<char*>(std::malloc(len + 1));
  if (path == nullptr) return nullptr;
  std::memcpy(path, dir, dir_len);
  std::memcpy(path + dir_len, event_id, id_len);
  // The extra byte copies the suffix's terminator, which ends the whole path.
  std::memcpy(path + dir_len + id_len, suffix, suffix_len + 1);
  ignored = static_cast<int>(len);
  return path;
}

maximum_reading read_legacy_maximum() {
  const char* value = std::getenv("MAXSEQ");
  return value != nullptr ? maximum_from_environment(value) : maximum_reading{};
}

maximum_reading read_maximum(const char* event_id) {
  // A variable that is set decides alone: the file is not opened, even when the value reads as 0.
  if (const char* value = std::getenv("QUILLMARK_MAXSEQ")) return maximum_from_environment(value);
  maximum_reading r;
  char* path = event_file_path(paths::maximum_dir, event_id, ".maxseq");
  if (path == nullptr) return r;
  const files::result opened = open_locked_stream(path, O_RDWR, false);
  // Any other open error, such as ENOENT, leaves r at its defaults: no limit and no source.
  if (!opened.failed()) {
    scan_maximum(opened.fd(), r);
    close_locked_stream(opened.fd());
  } else if (opened.error == EACCES || opened.error == EROFS) {
    // Readable but not writable (a root-owned file, a read-only /etc): the
    // limit still holds, read under a shared lock.
    const files::result shared = open_shared_stream(path);
    if (!shared.failed()) {
      scan_maximum(shared.fd(), r);
      close_shared_stream(shared.fd());
    }
  }
  std::free(path);
  return r;
}

sequence_reading read_sequence_file(const char* path, bool keyed, bool world_writable,
                                    uint32_t number, file_glimpse* glimpse) {
  sequence_reading r;
  // Set before the open, so every failure hands back the caller's number.
  r.number = number;
  const files::result opened = open_locked_stream(path, O_RDWR, world_writable);
  if (opened.failed()) {
    r.error = opened.error;
    // A missing file is kept apart because load_keyed_sequence accepts it as a first run but fails
    // on other open errors.
    r.result = r.error == ENOENT ? sequence_read::missing : sequence_read::not_opened;
    return r;
  }
  const int fd = opened.fd();
  r.converted = scan_stored_number(fd, keyed ? "NUMBER=" : "", &r.number);
  // For a keyed file, "NUMBER=7" converts one value and gives 7; a bare "7" converts none and is
  // no_number.
  r.result = r.converted == 1 ? sequence_read::number : sequence_read::no_number;
  if (glimpse != nullptr) take_glimpse(fd, *glimpse);
  close_locked_stream(fd);
  return r;
}

}  // namespace qm
