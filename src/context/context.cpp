// SPDX-License-Identifier: MIT
#include <quillmark.h>
#include <syslog.h>

#include <cstdlib>
#include <cstring>

#include "context/sequence_files.hpp"
#include "context/sequence_reading.hpp"
#include "modifiers/suffixes.hpp"

namespace {

// Owned copy of an argument text; a copy that cannot be made stays absent.
char* copy_of(const char* text) { return text != nullptr ? strdup(text) : nullptr; }

// As the camera's 32-bit strtoul reads it, on every build: a host preview
// of a video source or maximum beyond 32 bits shows the camera's.
uint32_t decimal_value(const char* text) { return qm::read_camera_decimal(text).value; }

// calloc leaves every text NULL and every number 0, so quillmark_free() can release a context that
// is only partly filled.
quillmark_ctx* new_record() {
  return static_cast<quillmark_ctx*>(std::calloc(1, sizeof(quillmark_ctx)));
}

// Unlike quillmark_new(), this accepts a missing event name: without EVENTNAME the context is
// still returned, with event_name NULL. Each unset variable leaves its field as new_record()
// zeroed it.
quillmark_ctx* init_from_legacy_environment() {
  quillmark_ctx* ctx = new_record();
  if (ctx == nullptr) return nullptr;
  ctx->sequence_number = qm::first_sequence_number;
  ctx->seq_file_keyed = 0;
  if (const char* v = std::getenv("EVENTNAME")) ctx->event_name = copy_of(v);
  if (const char* v = std::getenv("SEQNUM_FILE")) {
    // The loader is handed only the context, so the path has to be stored there before the call.
    ctx->seq_file_path = copy_of(v);
    qm::load_legacy_sequence(*ctx);
  }
  ctx->max_sequence_number = qm::read_legacy_maximum().value;  // MAXSEQ
  if (const char* v = std::getenv("IMAGE")) ctx->video_source = decimal_value(v);
  if (const char* v = std::getenv("TRIGGER")) ctx->trigger = copy_of(v);
  if (const char* v = std::getenv("MOTIONWINDOW")) ctx->motion_window_name = copy_of(v);
  if (const char* v = std::getenv("PTZPRESET")) ctx->ptz_preset = copy_of(v);
  return ctx;
}

}  // namespace

extern "C" QUILLMARK_API quillmark_ctx* quillmark_new(const char* event_name,
                                                      const char* video_source, const char* trigger,
                                                      const char* motion_window_name) {
  if (event_name == nullptr) return nullptr;
  quillmark_ctx* ctx = new_record();
  if (ctx == nullptr) return nullptr;
  ctx->seq_file_keyed = 1;
  ctx->sequence_number = qm::first_sequence_number;
  // 0 means no limit, so numbering does not wrap until a maximum is set.
  ctx->max_sequence_number = 0;
  ctx->event_name = copy_of(event_name);
  if (video_source != nullptr) ctx->video_source = decimal_value(video_source);
  ctx->trigger = copy_of(trigger);
  ctx->motion_window_name = copy_of(motion_window_name);
  return ctx;
}

// Builds on quillmark_new() and adds the sequence state before the last two texts. The warning
// here covers a context that could not be made; a refused sequence file takes the second exit,
// which releases the copies already made.
extern "C" QUILLMARK_API quillmark_ctx* quillmark_init_event_name(
    const char* event_name, const char* event_id, const char* video_source, const char* trigger,
    const char* motion_window_name, const char* user_string, const char* start_timestamp) {
  quillmark_ctx* ctx = quillmark_new(event_name, video_source, trigger, motion_window_name);
  if (ctx == nullptr) {
    syslog(LOG_WARNING, "Failed to create quillmark instance");
    return nullptr;
  }
  // Without an event_id the sequence files are not consulted: the context keeps number 1, no
  // maximum and a NULL seq_file_path from quillmark_new(), so quillmark_exit() has nothing to
  // store.
  if (event_id != nullptr && !qm::load_keyed_sequence(*ctx, event_id)) {
    quillmark_free(ctx);
    return nullptr;
  }
  ctx->user_string = copy_of(user_string);
  ctx->start_timestamp = copy_of(start_timestamp);
  return ctx;
}

extern "C" QUILLMARK_API quillmark_ctx* quillmark_init(void) {
  const char* event_name = std::getenv("QUILLMARK_EVENTNAME");
  // Only an unset variable selects the legacy set. An empty QUILLMARK_EVENTNAME is a non-NULL text
  // and goes on to quillmark_init_event_name(), and the two sets are never mixed.
  if (event_name == nullptr) return init_from_legacy_environment();
  return quillmark_init_event_name(
      event_name, std::getenv("QUILLMARK_EVENTID"), std::getenv("QUILLMARK_VIDEOSOURCE"),
      std::getenv("QUILLMARK_TRIGGER"), std::getenv("QUILLMARK_MOTION_WINDOW_NAME"),
      std::getenv("QUILLMARK_USER_STRING"), std::getenv("START_PARAMETER_ACTION_START_TIMESTAMP"));
}

// free() accepts NULL, so absent texts need no test. A new owned text field must be added to this
// list or it leaks. The sequence number is not written here, which makes this the way to drop a
// context whose setup failed.
extern "C" QUILLMARK_API void quillmark_free(quillmark_ctx* ctx) {
  if (ctx == nullptr) return;
  // file_name is borrowed and spare is reserved: neither is released.
  std::free(ctx->seq_file_path);
  std::free(ctx->ip_address);
  std::free(ctx->host_name);
  std::free(ctx->mac_address);
  std::free(ctx->event_description);
  std::free(ctx->trigger);
  std::free(ctx->event_name);
  std::free(ctx->motion_window_name);
  std::free(ctx->ptz_preset);
  std::free(ctx->user_string);
  std::free(ctx->start_timestamp);
  std::free(ctx);
}
