// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <quillmark.h>
#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "context/locked_stream.hpp"
#include "context/sequence_files.hpp"
#include "context/stored_number.hpp"
#include "modifiers/suffixes.hpp"
#include "platform/paths.hpp"

namespace qm {
namespace {

// The directory, the event id and the suffix (".seq" or ".maxseq"), as
// "%s%s.seq" formats them, on the heap; null when memory runs out. The
// length goes to ignored, as a formatted length does.
char* event_file_path(const char* dir, const char* event_id, const char* suffix) {
  const std::size_t dir_len = std::strlen(dir);
  const std::size_t id_len = std::strlen(event_id);
  const std::size_t suffix_len = std::strlen(suffix);
  const std::size_t len = dir_len + id_len + suffix_len;
  char* path = static_cast<char*>(std::malloc(len + 1));
  if (path == nullptr) return nullptr;
  std::memcpy(path, dir, dir_len);
  std::memcpy(path + dir_len, event_id, id_len);
  std::memcpy(path + dir_len + id_len, suffix, suffix_len + 1);
  ignored = static_cast<int>(len);
  return path;
}

// An event id becomes part of a file name inside the two event directories;
// one that could leave them names no file.
bool names_event_file(const char* event_id) {
  return std::strchr(event_id, '/') == nullptr && std::strcmp(event_id, ".") != 0 &&
         std::strcmp(event_id, "..") != 0;
}

void load_maximum(quillmark_ctx& ctx, const char* event_id) {
  if (const char* value = std::getenv("QUILLMARK_MAXSEQ")) {
    ctx.max_sequence_number = read_camera_decimal(value).value;  // as the camera's strtoul
    return;
  }
  char* path = event_file_path(paths::maximum_dir, event_id, ".maxseq");
  if (path == nullptr) return;
  const int fd = open_locked_stream(path, O_RDWR, false);
  if (fd >= 0) {
    static_cast<void>(scan_stored_number(fd, "MAX=", &ctx.max_sequence_number));
    close_locked_stream(fd);
  } else if (errno == EACCES || errno == EROFS) {
    // Readable but not writable (a root-owned file, a read-only /etc): the
    // limit still holds, read under a shared lock.
    const int shared = open_shared_stream(path);
    if (shared >= 0) {
      static_cast<void>(scan_stored_number(shared, "MAX=", &ctx.max_sequence_number));
      close_shared_stream(shared);
    }
  }
  std::free(path);
}

bool fail_sequence_init() {
  syslog(LOG_WARNING, "Failed to init sequence numbers");
  return false;
}

}  // namespace

bool load_keyed_sequence(quillmark_ctx& ctx, const char* event_id) {
  if (!names_event_file(event_id)) return fail_sequence_init();
  load_maximum(ctx, event_id);
  ctx.seq_file_path = event_file_path(paths::sequence_dir, event_id, ".seq");
  if (ctx.seq_file_path == nullptr) return fail_sequence_init();
  const int fd = open_locked_stream(ctx.seq_file_path, O_RDWR, false);
  if (fd < 0) {
    if (errno == ENOENT) return true;  // first run of the event: exit creates the file
    std::free(ctx.seq_file_path);
    ctx.seq_file_path = nullptr;
    return fail_sequence_init();
  }
  const int converted = scan_stored_number(fd, "NUMBER=", &ctx.sequence_number);
  close_locked_stream(fd);
  return converted == 1 || fail_sequence_init();
}

void load_legacy_sequence(quillmark_ctx& ctx) {
  if (ctx.seq_file_path == nullptr) return;
  const int fd = open_locked_stream(ctx.seq_file_path, O_RDWR, true);
  if (fd >= 0) {
    ignored = scan_stored_number(fd, "", &ctx.sequence_number);
    close_locked_stream(fd);
  }
}

}  // namespace qm

extern "C" QUILLMARK_API void quillmark_set_max_sequence_number(quillmark_ctx* ctx, uint32_t max) {
  if (ctx != nullptr) ctx->max_sequence_number = max;
}

extern "C" QUILLMARK_API void quillmark_set_sequence_number(quillmark_ctx* ctx, uint32_t number) {
  if (ctx == nullptr) return;
  const bool above_maximum = ctx->max_sequence_number != 0 && number > ctx->max_sequence_number;
  ctx->sequence_number = above_maximum ? 1 : number;
}

extern "C" QUILLMARK_API uint32_t quillmark_get_sequence_number(const quillmark_ctx* ctx) {
  return ctx != nullptr ? ctx->sequence_number : 0;
}

extern "C" QUILLMARK_API void quillmark_nextstring(quillmark_ctx* ctx) {
  if (ctx == nullptr) return;
  ++ctx->sequence_number;  // unsigned: 4294967295 becomes 0
  if (ctx->max_sequence_number != 0 && ctx->sequence_number > ctx->max_sequence_number) {
    ctx->sequence_number = 1;
  }
}

extern "C" QUILLMARK_API void quillmark_exit(quillmark_ctx* ctx) {
  if (ctx == nullptr) {
    syslog(LOG_WARNING, "quillmark_exit used with NULL argument");
    return;
  }
  if (ctx->seq_file_path != nullptr) static_cast<void>(qm::store_sequence(*ctx));
  quillmark_free(ctx);
}
