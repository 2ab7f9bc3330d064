#include <fcntl.h>
#include <quillmark.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "context/locked_stream.hpp"
#include "context/sequence_files.hpp"
#include "platform/paths.hpp"

namespace qm {
namespace {

// "%s%s.seq" or "%s%s.maxseq" of a directory and an event id, on the heap;
// null when memory runs out.
char* event_file_path(const char* format, const char* dir, const char* event_id) {
  const int len = std::snprintf(nullptr, 0, format, dir, event_id);
  if (len < 0) return nullptr;
  char* path = static_cast<char*>(std::malloc(static_cast<std::size_t>(len) + 1));
  if (path == nullptr) return nullptr;
  ignored = std::snprintf(path, static_cast<std::size_t>(len) + 1, format, dir, event_id);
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
    ctx.max_sequence_number = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
    return;
  }
  char* path = event_file_path("%s%s.maxseq", paths::maximum_dir, event_id);
  if (path == nullptr) return;
  if (std::FILE* stream = open_locked_stream(path, "r+", false)) {
    static_cast<void>(std::fscanf(stream, "MAX=%u", &ctx.max_sequence_number));
    close_locked_stream(stream);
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
  ctx.seq_file_path = event_file_path("%s%s.seq", paths::sequence_dir, event_id);
  if (ctx.seq_file_path == nullptr) return fail_sequence_init();
  std::FILE* stream = open_locked_stream(ctx.seq_file_path, "r+", false);
  if (stream == nullptr) {
    if (errno == ENOENT) return true;  // first run of the event: exit creates the file
    std::free(ctx.seq_file_path);
    ctx.seq_file_path = nullptr;
    return fail_sequence_init();
  }
  const int converted = std::fscanf(stream, "NUMBER=%u", &ctx.sequence_number);
  close_locked_stream(stream);
  return converted == 1 || fail_sequence_init();
}

void load_legacy_sequence(quillmark_ctx& ctx) {
  if (ctx.seq_file_path == nullptr) return;
  if (std::FILE* stream = open_locked_stream(ctx.seq_file_path, "r+", true)) {
    ignored = std::fscanf(stream, "%u", &ctx.sequence_number);
    close_locked_stream(stream);
  }
}

namespace {

// Opens the sequence file for writing without discarding its content, so
// that a reader holding the lock never sees it empty; the caller truncates
// once the lock is held.
std::FILE* open_for_store(const char* path) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* stream = fdopen(fd, "w");
  if (stream == nullptr) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return nullptr;
  }
  lock_stream(stream, path);
  return stream;
}

void sync_sequence_dir() {
  const int fd = open(paths::sequence_dir, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

void store_sequence(const quillmark_ctx& ctx) {
  std::FILE* stream = open_for_store(ctx.seq_file_path);
  if (stream == nullptr) {
    syslog(LOG_WARNING, "failed to open %s for writing: %s\n", ctx.seq_file_path,
           std::strerror(errno));
    return;
  }
  static_cast<void>(ftruncate(fileno(stream), 0));
  if (ctx.seq_file_keyed) {
    std::fprintf(stream, "NUMBER=%u", ctx.sequence_number);
  } else {
    std::fprintf(stream, "%u\n", ctx.sequence_number);
  }
  std::fflush(stream);
  fsync(fileno(stream));
  sync_sequence_dir();
  close_locked_stream(stream);
}

}  // namespace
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
  if (ctx->seq_file_path != nullptr) qm::store_sequence(*ctx);
  quillmark_free(ctx);
}
