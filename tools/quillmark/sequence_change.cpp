// SPDX-License-Identifier: MIT
// quillmark sequence set and reset. The number goes through a naming
// context of the event and the library's store, as an action program's
// quillmark_exit stores it: the lock, the write that leaves the old or the
// new number whatever happens, and every message are the library's.
#include <quillmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "context/sequence_files.hpp"
#include "context/sequence_reading.hpp"
#include "context/stored_number.hpp"
#include "json_text.hpp"
#include "platform/paths.hpp"
#include "sequence_command.hpp"

namespace quillmark_tool {
namespace {

int refuse(const char* event_id, const std::string& why) {
  std::fprintf(stderr, "%s: %s: %s\n", sequence_command.program, shown(event_id).c_str(),
               why.c_str());
  return tool_options::failed;
}

// The context that a run of the event makes: the constructor reads the
// maximum and the number under their locks. A file that the constructor
// cannot use is replaced (--force): the context is then made as the
// constructor makes it, without reading that file.
quillmark_ctx* event_context(const sequence_report& before, const char* event_id) {
  if (before.usable()) {
    return quillmark_init_event_name(event_id, event_id, nullptr, nullptr, nullptr, nullptr,
                                     nullptr);
  }
  quillmark_ctx* ctx =
      quillmark_init_event_name(event_id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (ctx == nullptr) return nullptr;
  ctx->max_sequence_number = qm::read_maximum(event_id).value;
  ctx->seq_file_path = qm::event_file_path(qm::paths::sequence_dir, event_id, ".seq");
  if (ctx->seq_file_path == nullptr) {
    quillmark_free(ctx);
    return nullptr;
  }
  return ctx;
}

// The store creates a file where there is none; what stands at the name
// and is no regular file (a FIFO, a dangling link) is taken away first.
// Only a name in the sequence folder is removed, never what a link points
// at; a folder stays.
bool clear_the_name(const sequence_report& before, const char* event_id) {
  struct stat now {};
  const int found = lstat(before.file.c_str(), &now);
  int error = errno;
  if (found != 0 && error == ENOENT) return true;
  if (found == 0 && S_ISREG(now.st_mode)) return true;  // the store rewrites it in place
  if (found == 0) {
    if (unlink(before.file.c_str()) == 0) return true;
    error = errno;
  }
  refuse(event_id, "cannot remove " + before.what_it_holds() + " at " + shown(before.file) + ": " +
                       std::strerror(error));
  return false;
}

}  // namespace

int change_number(const sequence_options& o, const char* event_id, uint32_t number) {
  const sequence_report before = event_report(event_id);
  if (!before.usable()) {
    if (before.kind == S_IFDIR) {
      return refuse(event_id,
                    shown(before.file) + " is a folder: it is not replaced, not even with --force");
    }
    if (!o.force) {
      return refuse(event_id, shown(before.file) + " cannot be used, it is " +
                                  before.what_it_holds() + ": " + before.consequence +
                                  "; --force replaces it");
    }
  }
  quillmark_ctx* ctx = event_context(before, event_id);
  if (ctx == nullptr) return refuse(event_id, "no naming context could be made");
  const uint32_t was = quillmark_get_sequence_number(ctx);
  quillmark_set_sequence_number(ctx, number);
  if (quillmark_get_sequence_number(ctx) != number) {
    const std::string why = std::to_string(number) + " is above the maximum " +
                            std::to_string(ctx->max_sequence_number) + " (from " +
                            shown(before.maximum_from) + "): the library would store " +
                            std::to_string(quillmark_get_sequence_number(ctx)) +
                            " in its place, as a number above the maximum starts again at 1";
    quillmark_free(ctx);
    return refuse(event_id, why);
  }
  const qm::stored_text text = qm::stored_text_of(number, true);
  std::string what = before.state == sequence_state::usable ? "(was " + std::to_string(was) + ")"
                     : before.usable()                      ? "(a new file)"
                                       : "in place of " + before.what_it_holds();
  if (o.dry_run) {
    std::printf("%s: would store %lu %s: %s would hold %s\n", shown(event_id).c_str(),
                static_cast<unsigned long>(number), what.c_str(), shown(before.file).c_str(),
                json_string(std::string_view(text.text, text.len)).c_str());
    quillmark_free(ctx);
    return tool_options::finish_output(sequence_command.program, tool_options::done);
  }
  if (!before.usable() && !clear_the_name(before, event_id)) {
    quillmark_free(ctx);
    return tool_options::failed;
  }
  // quillmark_exit's store and free, with the outcome that it only logs.
  const bool stored = qm::store_sequence(*ctx);
  quillmark_free(ctx);
  if (!stored) return refuse(event_id, "the sequence number could not be stored");
  std::printf("%s: stored %lu %s\n", shown(event_id).c_str(), static_cast<unsigned long>(number),
              what.c_str());
  return tool_options::finish_output(sequence_command.program, tool_options::done);
}

}  // namespace quillmark_tool
