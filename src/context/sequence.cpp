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
// once the lock is held. flags may add O_CREAT.
std::FILE* open_for_store(const char* path, int flags) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC | flags, 0666);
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

// The number as the file holds it: "NUMBER=%u" or "%u\n".
struct stored_text {
  char text[24];
  std::size_t len;
};

stored_text stored_text_of(const quillmark_ctx& ctx) {
  stored_text t{};
  const int n = std::snprintf(t.text, sizeof t.text, ctx.seq_file_keyed ? "NUMBER=%u" : "%u\n",
                              ctx.sequence_number);
  t.len = n > 0 ? static_cast<std::size_t>(n) : 0;
  return t;
}

// The first store of an event. Created empty and locked afterwards, the
// file could be opened by another process in between and found empty (its
// constructor then fails), so the number goes into a file of this process's
// own next to it, which is then linked to the name. False when that cannot
// be done: the name exists by now (a dangling link included), or the file
// system has no links.
bool create_with_number(const char* path, const stored_text& t) {
  const int len = std::snprintf(nullptr, 0, "%s.%ld.tmp", path, static_cast<long>(getpid()));
  if (len < 0) return false;
  char* own = static_cast<char*>(std::malloc(static_cast<std::size_t>(len) + 1));
  if (own == nullptr) return false;
  ignored = std::snprintf(own, static_cast<std::size_t>(len) + 1, "%s.%ld.tmp", path,
                          static_cast<long>(getpid()));
  bool linked = false;
  const int fd = open(own, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    linked = write(fd, t.text, t.len) == static_cast<ssize_t>(t.len) && fsync(fd) == 0 &&
             link(own, path) == 0;
    unlink(own);
    close(fd);
  }
  std::free(own);
  return linked;
}

void store_sequence(const quillmark_ctx& ctx) {
  const char* path = ctx.seq_file_path;
  const stored_text t = stored_text_of(ctx);
  std::FILE* stream = open_for_store(path, 0);
  if (stream == nullptr && errno == ENOENT && create_with_number(path, t)) {
    sync_sequence_dir();
    return;
  }
  if (stream == nullptr) stream = open_for_store(path, O_CREAT);
  if (stream == nullptr) {
    syslog(LOG_WARNING, "failed to open %s for writing: %s\n", path, std::strerror(errno));
    return;
  }
  static_cast<void>(ftruncate(fileno(stream), 0));
  static_cast<void>(std::fwrite(t.text, 1, t.len, stream));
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
