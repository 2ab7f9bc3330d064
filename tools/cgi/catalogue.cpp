// SPDX-License-Identifier: MIT
// The catalogue for the editor: every row of the library's table, where it
// stands on this camera now, read from the list a user interface gets, and
// with example values what each code gives.
#include "catalogue.hpp"

#include <optional>

#include "catalogue_examples.hpp"
#include "catalogue_listing.hpp"
#include "check_engine.hpp"
#include "example_context.hpp"
#include "json_text.hpp"

namespace quillmark_cgi {

using quillmark_tool::json_string;

answer catalogue(const request& r) {
  using quillmark_tool::standing;
  std::optional<quillmark_tool::catalogue_listing> listing = quillmark_tool::catalogue_now();
  if (!listing) return error_answer(500, "no memory for the catalogue");
  if (r.context_given) {
    quillmark_ctx* ctx = example_context(r);
    if (ctx == nullptr) return no_context_answer(r);
    quillmark_tool::add_examples(*listing, {ctx, capture_time_of(r), nullptr});
    quillmark_free(ctx);  // stores no number
  }
  const bool examples = r.context_given;
  std::string out = "{\"offered\":" + std::to_string(listing->count(standing::offered)) +
                    ",\"rows\":" + std::to_string(listing->rows) + ",\"groups\":[";
  for (const quillmark_tool::catalogue_group& group : listing->groups) {
    if (group.number != 0) out += ',';
    out += "{\"group\":" + std::to_string(group.number) + ",\"theme\":" + json_string(group.theme) +
           ",\"codes\":[";
    const char* separator = "";
    for (const quillmark_tool::catalogue_row& row : group.rows) {
      const quillmark_modifier& m = *row.modifier;
      out += separator;
      separator = ",";
      out += "{\"code\":" + json_string(m.text) +
             ",\"takes_number\":" + (m.takes_number != 0 ? "true" : "false") +
             ",\"shows\":" + json_string(shows_of(m.text)) +
             ",\"state\":" + json_string(quillmark_tool::standing_name(row.state));
      if (!row.why.empty()) out += ",\"why\":" + json_string(row.why);
      if (examples) out += ",\"example\":" + (row.example ? json_string(*row.example) : "null");
      out += '}';
    }
    out += "]}";
  }
  return {200, out + "]}"};
}

}  // namespace quillmark_cgi
