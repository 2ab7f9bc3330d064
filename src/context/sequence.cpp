// SPDX-License-Identifier: MIT
#include <quillmark.h>
#include <syslog.h>

#include <cstdlib>

#include "context/sequence_files.hpp"
#include "context/sequence_reading.hpp"
#include "platform/paths.hpp"

namespace qm {
namespace {

// Carries a context's sequence number from load to store. A loader fills in the number from the
// file that seq_file_path names, the exported functions set, read and advance it in memory alone,
// and quillmark_exit writes it back before freeing the context. The path ties both ends together:
// when it is null, exit stores nothing and only frees. The maximum, where 0 means no limit, is
// applied when a number is set or advanced, not when one is loaded.
bool fail_sequence_init() {
  syslog(LOG_WARNING, "Failed to init sequence numbers");
  return false;
}

}  // namespace

bool load_keyed_sequence(quillmark_ctx& ctx, const char* event_id) {
  // Must come first: read_maximum builds a path from the id without checking it.
  if (!names_event_file(event_id)) return fail_sequence_init();
  ctx.max_sequence_number = read_maximum(event_id).value;
  ctx.seq_file_path = event_file_path(paths::sequence_dir, event_id, ".seq");
  if (ctx.seq_file_path == nullptr) return fail_sequence_init();
  const sequence_reading r =
      read_sequence_file(ctx.seq_file_path, true, false, ctx.sequence_number);
  switch (r.result) {
    case sequence_read::number:
      ctx.sequence_number = r.number;
      return true;
    case sequence_read::missing:
      return true;  // first run of the event: exit creates the file
    case sequence_read::not_opened:
      std::free(ctx.seq_file_path);
      ctx.seq_file_path = nullptr;
      break;
    case sequence_read::no_number:
      break;
  }
  return fail_sequence_init();
}

void load_legacy_sequence(quillmark_ctx& ctx) {
  if (ctx.seq_file_path == nullptr) return;
  const sequence_reading r =
      read_sequence_file(ctx.seq_file_path, false, true, ctx.sequence_number);
  ctx.sequence_number = r.number;
  // converted holds a scan result only once the file was open; otherwise ignored keeps its earlier
  // value.
  if (r.result != sequence_read::missing && r.result != sequence_read::not_opened) {
    ignored = r.converted;
  }
}

}  // namespace qm

extern "C" QUILLMARK_API void quillmark_set_max_sequence_number(quillmark_ctx* ctx, uint32_t max) {
  if (ctx != nullptr) ctx->max_sequence_number = max;
}

extern "C" QUILLMARK_API void quillmark_set_sequence_number(quillmark_ctx* ctx, uint32_t number) {
  if (ctx == nullptr) return;
  // With a maximum of 5, 5 is kept and 6 becomes 1; 0 is accepted as it is.
  const bool above_maximum = ctx->max_sequence_number != 0 && number > ctx->max_sequence_number;
  ctx->sequence_number = above_maximum ? 1 : number;
}

extern "C" QUILLMARK_API uint32_t quillmark_get_sequence_number(const quillmark_ctx* ctx) {
  return ctx != nullptr ? ctx->sequence_number : 0;
}

extern "C" QUILLMARK_API void quillmark_nextstring(quillmark_ctx* ctx) {
  if (ctx == nullptr) return;
  ++ctx->sequence_number;  // unsigned: 4294967295 becomes 0
  // With a maximum of 3, the numbers run 2, 3, 1; a wrap to 0 passes this test.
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
