// SPDX-License-Identifier: MIT
#pragma once

#include <quillmark.h>

namespace qm {

// Loads the maximum and the current number of an event into a keyed
// context, and sets its seq_file_path. False when the sequence file exists
// but cannot be used (logged); the caller then frees the context.
bool load_keyed_sequence(quillmark_ctx& ctx, const char* event_id);

// Reads the legacy sequence file named by ctx.seq_file_path, making it
// world-writable; a file that is missing or holds no number leaves 1.
void load_legacy_sequence(quillmark_ctx& ctx);

// Stores ctx.sequence_number into ctx.seq_file_path (present) in the form
// of ctx.seq_file_keyed, for quillmark_exit (and the quillmark tool's
// --store, which reports a failure); false when it was not stored, the
// reason logged.
bool store_sequence(const quillmark_ctx& ctx);

}  // namespace qm
