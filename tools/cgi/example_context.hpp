// SPDX-License-Identifier: MIT
#pragma once

#include <quillmark.h>
#include <sys/time.h>

#include "answer.hpp"
#include "request.hpp"

namespace quillmark_cgi {

// A naming context from the request's example values, as an action program
// makes one; with an event id the constructor reads the event's maximum and
// sequence number. Null when none could be made. The caller frees it
// without storing (quillmark_free): a request writes no file.
quillmark_ctx* example_context(const request& r);

// The answer when example_context made none: the server's fault (an
// unusable sequence file, no memory), not the request's.
answer no_context_answer(const request& r);

// The request's capture time, or now.
struct timeval capture_time_of(const request& r);

}  // namespace quillmark_cgi
