// SPDX-License-Identifier: MIT
// Fuzzes the event description #E: arbitrary triggers, motion windows,
// PTZ presets and video sources against arbitrary description lists (the
// configuration parser's double answers from the input: any groups, names
// and values, description templates of any conversions). Each run expands
// #E into a fenced buffer, with or without a capture time, checks what the
// expander left, that the event word table is empty again afterwards, and
// that a second #E of the context writes the same cached text without
// reading the list again.
//
// Input layout, see fuzz_input: header (8 bytes), then zero-separated
// texts: trigger, motion window, PTZ preset; the rest answers the doubles.
#include <quillmark.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "modifiers/event_description.hpp"
#include "support/answers.hpp"
#include "support/double_state.hpp"
#include "support/fenced_expansion.hpp"
#include "support/fuzz_input.hpp"

namespace {

using qm::fuzz::violated;

struct header {
  uint32_t video_source;
  uint16_t size;  // taken modulo 1025
  uint8_t flags;  // bit 0: with a capture time
  uint8_t unused;
};
static_assert(sizeof(header) == 8);

void check_word_table_empty() {
  for (const qm::event_word& row : qm::event_words) {
    if (row.description != nullptr) violated("the event word table kept a description");
  }
}

std::string expand(const char* format, quillmark_ctx* ctx, const header& h) {
  qm::fuzz::fenced_buffer out(h.size % 1025u);
  const struct timeval tv = {1234567890, 250000};
  const bool timed = (h.flags & 1) != 0;
  const int result =
      formatstring_full(out.dst(), out.size(), format, ctx, timed ? &tv : nullptr, nullptr);
  check_word_table_empty();
  return out.check(result, false, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  qm::fuzz::fuzz_input in(data, size);
  const auto h = in.header<header>();
  const std::string trigger = in.text();
  const std::string window = in.text();
  const std::string preset = in.text();
  qm::fuzz::answers::reset(in.rest());

  quillmark_ctx* ctx = quillmark_new("Front", nullptr, trigger.empty() ? nullptr : trigger.c_str(),
                                     window.empty() ? nullptr : window.c_str());
  if (ctx == nullptr) violated("no context");
  ctx->video_source = h.video_source;
  if (!preset.empty()) ctx->ptz_preset = strdup(preset.c_str());

  expand("#E", ctx, h);
  if (ctx->event_description != nullptr) {
    const std::string cached = ctx->event_description;
    const int opens = qm::fuzz::config_parser_opens();
    expand("#E", ctx, h);
    if (qm::fuzz::config_parser_opens() != opens) violated("a cached description read the list");
    if (cached != ctx->event_description) violated("the cached description changed");
  }
  quillmark_free(ctx);
  qm::fuzz::answers::check_all_returned();
  return 0;
}
