// SPDX-License-Identifier: MIT
// The catalogue for the editor: every row of the library's table, and where
// it stands on this camera now, read from the list a user interface gets.
#include "catalogue.hpp"

#include <optional>

#include "catalogue_listing.hpp"
#include "check_engine.hpp"
#include "json_text.hpp"

namespace quillmark_cgi {

using quillmark_tool::json_string;

std::string catalogue_json() {
  using quillmark_tool::standing;
  const std::optional<quillmark_tool::catalogue_listing> listing = quillmark_tool::catalogue_now();
  if (!listing) return {};
  std::string out = "{\"offered\":" + std::to_string(listing->count(standing::offered)) +
                    ",\"rows\":" + std::to_string(listing->rows) + ",\"groups\":[";
  for (const quillmark_tool::catalogue_group& group : listing->groups) {
    if (group.number != 0) out += ',';
    out += "{\"group\":" + std::to_string(group.number) + ",\"theme\":" + json_string(group.theme) +
           ",\"codes\":[";
    const char* separator = "";
    for (const quillmark_tool::catalogue_row& r : group.rows) {
      const quillmark_modifier& m = *r.modifier;
      out += separator;
      separator = ",";
      out += "{\"code\":" + json_string(m.text) +
             ",\"takes_number\":" + (m.takes_number != 0 ? "true" : "false") +
             ",\"shows\":" + json_string(shows_of(m.text)) +
             ",\"state\":" + json_string(quillmark_tool::standing_name(r.state));
      if (!r.why.empty()) out += ",\"why\":" + json_string(r.why);
      out += '}';
    }
    out += "]}";
  }
  return out + "]}";
}

}  // namespace quillmark_cgi
