// SPDX-License-Identifier: MIT
// Fuzzes the expander: arbitrary templates into buffers of 0 to 4096 bytes,
// with or without a pass-through set, a capture time (negative and huge
// ones included), a context with arbitrary texts and values, through
// formatstring_full or quillmark. Every run checks what the expander left:
// nothing outside the buffer, the text terminated within size, a nonzero
// result equal to the text's length; LeakSanitizer checks that nothing
// stays allocated once the context is freed. The status cache, the
// description list, the network calls and the sensor data driver are
// doubles that answer from the input's last part (support/answers.hpp).
//
// Input layout (little endian), see fuzz_input:
//   header (48 bytes), then zero-separated texts: pass-through set, event
//   name, trigger, motion window, user string, start timestamp, file name,
//   template; the rest answers the doubles. QUILLMARK_FUZZ_SHOW=1 prints
//   what an input expands to.
#include <quillmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/answers.hpp"
#include "support/fenced_expansion.hpp"
#include "support/fuzz_input.hpp"

namespace {

struct header {
  uint16_t size;  // taken modulo 4097
  uint8_t flags;
  uint8_t unused;
  uint32_t sequence_number;
  int64_t seconds;
  int64_t microseconds;
  uint32_t video_source;
  uint32_t value_c;
  uint32_t value_F;
  uint32_t value_b;
  double value_r;
};
static_assert(sizeof(header) == 48);

enum flag : uint8_t {
  with_time = 1,
  with_passthrough = 2,
  with_context = 4,
  through_quillmark = 8,  // the file name is the image name; its time is the capture time
  null_dst = 16,
};

struct texts {
  std::string passthrough, event_name, trigger, window, user, start, file_name, format;
};

const char* absent_if_empty(const std::string& text) {
  return text.empty() ? nullptr : text.c_str();
}

quillmark_ctx* make_context(const header& h, const texts& t) {
  quillmark_ctx* ctx = quillmark_init_event_name(
      t.event_name.c_str(), nullptr, nullptr, absent_if_empty(t.trigger), absent_if_empty(t.window),
      absent_if_empty(t.user), absent_if_empty(t.start));
  if (ctx == nullptr) return nullptr;
  // The context only borrows the file name, as after a quillmark call.
  ctx->file_name = const_cast<char*>(absent_if_empty(t.file_name));
  ctx->sequence_number = h.sequence_number;
  ctx->video_source = h.video_source;
  ctx->value_c = h.value_c;
  ctx->value_F = h.value_F;
  ctx->value_b = h.value_b;
  ctx->value_r = h.value_r;
  return ctx;
}

// The capture time quillmark takes from an image name: "SECONDS:MICROSECONDS"
// at the start of its last path component.
struct timeval time_of_name(const std::string& name) {
  struct timeval tv {};
  const std::size_t slash = name.rfind('/');
  const char* component = name.c_str() + (slash == std::string::npos ? 0 : slash + 1);
  long seconds = 0;
  long microseconds = 0;
  static_cast<void>(std::sscanf(component, "%ld:%ld", &seconds, &microseconds));
  tv.tv_sec = seconds;
  tv.tv_usec = microseconds;
  return tv;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  qm::fuzz::fuzz_input in(data, size);
  const auto h = in.header<header>();
  texts t;
  for (std::string* field : {&t.passthrough, &t.event_name, &t.trigger, &t.window, &t.user,
                             &t.start, &t.file_name, &t.format}) {
    *field = in.text();
  }
  qm::fuzz::answers::reset(in.rest());
  quillmark_ctx* ctx = (h.flags & with_context) != 0 ? make_context(h, t) : nullptr;
  qm::fuzz::fenced_buffer out(h.size % 4097);
  const bool dst_null = (h.flags & null_dst) != 0;
  char* dst = dst_null ? nullptr : out.dst();

  struct timeval tv {};
  bool timed = false;
  int result;
  if ((h.flags & through_quillmark) != 0) {
    tv = time_of_name(t.file_name);
    timed = true;
    result = quillmark(dst, out.size(), t.format.c_str(), ctx, t.file_name.c_str());
  } else {
    timed = (h.flags & with_time) != 0;
    tv.tv_sec = static_cast<time_t>(h.seconds);
    tv.tv_usec = static_cast<suseconds_t>(h.microseconds);
    const char* passthrough = (h.flags & with_passthrough) != 0 ? t.passthrough.c_str() : nullptr;
    result = formatstring_full(dst, out.size(), t.format.c_str(), ctx, timed ? &tv : nullptr,
                               passthrough);
  }
  const std::string text = out.check(result, dst_null, timed && qm::fuzz::local_time_fails(tv));
  // For writing seeds: QUILLMARK_FUZZ_SHOW=1 expander_fuzz SEED shows what it gives.
  static const bool show = std::getenv("QUILLMARK_FUZZ_SHOW") != nullptr;
  if (show) std::fprintf(stderr, "result %d: \"%s\"\n", result, text.c_str());
  quillmark_free(ctx);
  qm::fuzz::answers::check_all_returned();
  return 0;
}
