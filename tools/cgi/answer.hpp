// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace quillmark_cgi {

// One answer of the program: a status and a JSON body.
struct answer {
  int status;
  std::string body;
};

// {"error": message} with status 400, 405 or 500; with a parameter (the one
// whose value is at fault), {"error": message, "parameter": parameter}.
answer error_answer(int status, std::string_view message, std::string_view parameter = {});

// Writes the CGI header lines and, unless head is set, the body.
void write_answer(std::FILE* out, const answer& a, bool head);

}  // namespace quillmark_cgi
