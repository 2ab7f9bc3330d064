// SPDX-License-Identifier: MIT
#pragma once

#include "answer.hpp"
#include "request.hpp"

namespace quillmark_cgi {

// op=codes: the whole catalogue as JSON, every row with its state on this
// camera now: {"offered", "rows", "groups": [{"group", "theme", "codes":
// [{"code", "takes_number", "shows", "state", "why"}]}]}, the shape of
// `quillmark modifiers --all --json` plus, for a code this camera cannot
// serve, why not. With example values, each row also has "example": what
// the code alone gives with them (null for a row not on this camera).
answer catalogue(const request& r);

}  // namespace quillmark_cgi
