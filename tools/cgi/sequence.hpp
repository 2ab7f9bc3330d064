// SPDX-License-Identifier: MIT
#pragma once

#include "answer.hpp"
#include "request.hpp"

namespace quillmark_cgi {

// op=sequence: what the event's sequence file holds and what its next run
// makes of it, as `quillmark sequence show --json` gives it: the number the
// next image gets, the maximum that applies, the number stored after it and
// whether that wraps, the file's state. It only reads: no file is created,
// written or given another mode.
answer sequence_answer(const request& r);

}  // namespace quillmark_cgi
