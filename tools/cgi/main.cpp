// SPDX-License-Identifier: MIT
// quillmark.cgi: the template editor's questions to the camera, answered
// as CGI/1.1 under the camera's web server. One request, parsed and
// checked in full, then one answer; no state between requests.
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "answer.hpp"
#include "catalogue.hpp"
#include "preview.hpp"
#include "request.hpp"
#include "sequence.hpp"

namespace {

std::string_view variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

quillmark_cgi::answer answer_for(const quillmark_cgi::request& r) {
  using quillmark_cgi::operation;
  if (r.op == operation::preview) return quillmark_cgi::preview(r);
  if (r.op == operation::sequence) return quillmark_cgi::sequence_answer(r);
  return quillmark_cgi::catalogue(r);
}

}  // namespace

int main() {
  const std::string_view method = variable("REQUEST_METHOD");
  const auto parsed = quillmark_cgi::parse_request(method, variable("QUERY_STRING"));
  if (const auto* refused = std::get_if<quillmark_cgi::refusal>(&parsed)) {
    write_answer(stdout,
                 quillmark_cgi::error_answer(refused->status, refused->message, refused->parameter),
                 method == "HEAD");
    return 0;
  }
  const auto& r = std::get<quillmark_cgi::request>(parsed);
  write_answer(stdout, answer_for(r), r.head);
  return 0;
}
