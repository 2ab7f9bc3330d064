// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace quillmark_cgi {

// The whole catalogue as JSON, every row with its state on this camera now:
// {"offered", "rows", "groups": [{"group", "theme", "codes": [{"code",
// "takes_number", "shows", "state", "why"}]}]}, the shape of
// `quillmark modifiers --all --json` plus, for a code this camera cannot
// serve, why not. Empty when no list could be made.
std::string catalogue_json();

}  // namespace quillmark_cgi
