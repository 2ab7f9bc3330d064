// SPDX-License-Identifier: MIT
#include "answer.hpp"

#include "json_text.hpp"

namespace quillmark_cgi {

using quillmark_tool::json_string;

namespace {

// A status without a case here gets the text of 500, though write_answer still prints its own
// number, so a new status needs its own case.
const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 405:
      return "Method Not Allowed";
    default:
      return "Internal Server Error";
  }
}

}  // namespace

// Both texts pass through json_string, so quotes or stray bytes in them cannot break the JSON; an
// empty parameter leaves its member out.
answer error_answer(int status, std::string_view message, std::string_view parameter) {
  std::string body = "{\"error\":" + json_string(message);
  if (!parameter.empty()) body += ",\"parameter\":" + json_string(parameter);
  return {status, body + "}"};
}

void write_answer(std::FILE* out, const answer& a, bool head) {
  std::fprintf(out, "Status: %d %s\r\n", a.status, reason(a.status));
  // HTTP requires a 405 answer to list the allowed methods.
  if (a.status == 405) std::fputs("Allow: GET, HEAD\r\n", out);
  std::fputs(
      "Content-Type: application/json\r\n"
      "Cache-Control: no-store\r\n"
      "X-Content-Type-Options: nosniff\r\n"
      "Content-Security-Policy: default-src 'none'; frame-ancestors 'none'\r\n",
      out);
  // The 1 counts the newline sent after the body: "{}" gives 3. HEAD announces the same length but
  // sends no body.
  std::fprintf(out, "Content-Length: %zu\r\n\r\n", a.body.size() + 1);
  if (!head) {
    std::fwrite(a.body.data(), 1, a.body.size(), out);
    std::fputc('\n', out);
  }
  std::fflush(out);
}

}  // namespace quillmark_cgi
