// SPDX-License-Identifier: MIT
// The catalogue for the editor: every row of the library's table, and where
// it stands on this camera now, read from the list a user interface gets.
#include "catalogue.hpp"

#include <quillmark.h>

#include <cstring>
#include <iterator>
#include <string_view>

#include "check_engine.hpp"
#include "json_text.hpp"

namespace quillmark_cgi {
namespace {

// The theme of each group of the catalogue, by group number.
constexpr std::string_view group_themes[] = {
    "date and time representations",
    "time of day and time zone",
    "year",
    "month",
    "week",
    "day",
    "hour",
    "minute",
    "second",
    "network identity, fan and temperature sensors",
    "stream and image values",
    "PTZ",
    "event",
    "sensor data, limits and optics",
    "sequence number, dynamic text and escapes",
};

// The codes that the list offers only when the camera can serve them.
struct guard {
  std::string_view codes;  // blank-separated
  std::string_view lacks;  // why the list leaves them out
};

constexpr guard guards[] = {
    {"#U", "no status of the first fan in the status cache"},
    {"#av #gv #Gv #hv", "no readings from the sensor data driver"},
    {"#al #ah #gl #gh #Gl #Gh #hl #hh", "no limits from the sensor data driver"},
    {"#lv", "no optics value from the sensor data driver"},
    {"#ln", "no lens name in the status cache"},
};

std::string_view lacks_of(std::string_view code) {
  for (const guard& g : guards) {
    std::string_view rest = g.codes;
    while (!rest.empty()) {
      const std::size_t blank = rest.find(' ');
      if (rest.substr(0, blank) == code) return g.lacks;
      rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
    }
  }
  return "not what this code needs";
}

enum class standing { offered, not_here, withheld };

const char* standing_name(standing state) {
  switch (state) {
    case standing::offered:
      return "offered";
    case standing::not_here:
      return "not on this camera";
    case standing::withheld:
      return "withheld";
  }
  return "";
}

}  // namespace

std::string catalogue_json() {
  quillmark_modifier* list = quillmark_get_modifiers();
  if (list == nullptr) return {};
  // The list holds whole copies of the kept rows in table order: one pass
  // over the table matches them.
  standing states[std::size(quillmark_modifiers)];
  std::size_t offered = 0;
  const quillmark_modifier* kept = list;
  for (std::size_t i = 0; i < std::size(quillmark_modifiers); ++i) {
    const quillmark_modifier& m = quillmark_modifiers[i];
    states[i] = standing::withheld;
    if (m.listed == 0) continue;
    const bool here = kept->listed != 0 && kept->text == m.text && kept->group == m.group;
    states[i] = here ? standing::offered : standing::not_here;
    if (here) {
      ++kept;
      ++offered;
    }
  }
  quillmark_release_modifiers(list);

  std::string out = "{\"offered\":" + std::to_string(offered) +
                    ",\"rows\":" + std::to_string(std::size(quillmark_modifiers)) + ",\"groups\":[";
  for (std::size_t group = 0; group < std::size(group_themes); ++group) {
    if (group != 0) out += ',';
    out += "{\"group\":" + std::to_string(group) +
           ",\"theme\":" + json_string(group_themes[group]) + ",\"codes\":[";
    const char* separator = "";
    for (std::size_t i = 0; i < std::size(quillmark_modifiers); ++i) {
      const quillmark_modifier& m = quillmark_modifiers[i];
      if (m.group != static_cast<int32_t>(group)) continue;
      out += separator;
      separator = ",";
      out += "{\"code\":" + json_string(m.text) +
             ",\"takes_number\":" + (m.takes_number != 0 ? "true" : "false") +
             ",\"shows\":" + json_string(shows_of(m.text)) +
             ",\"state\":" + json_string(standing_name(states[i]));
      if (states[i] == standing::not_here) {
        out +=
            ",\"why\":" + json_string("this camera has " + std::string(lacks_of(m.text)) + " now");
      }
      out += '}';
    }
    out += "]}";
  }
  return out + "]}";
}

}  // namespace quillmark_cgi
