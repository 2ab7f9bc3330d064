// SPDX-License-Identifier: MIT
#include "catalogue_listing.hpp"

#include <iterator>

namespace quillmark_tool {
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

// Every row of the table with its standing. The list holds whole copies of
// the kept rows in table order, so it is matched against the table in one pass.
std::vector<catalogue_row> rows_with_standing(const quillmark_modifier* list) {
  std::vector<catalogue_row> rows;
  for (const quillmark_modifier& m : quillmark_modifiers) {
    standing state = standing::withheld;
    if (m.listed != 0) {
      const bool kept = list->listed != 0 && list->text == m.text && list->group == m.group;
      state = kept ? standing::offered : standing::not_here;
      if (kept) ++list;
    }
    std::string why;
    if (state == standing::not_here) {
      why = "this camera has " + std::string(lacks_of(m.text)) + " now";
    }
    rows.push_back({&m, state, std::move(why), std::nullopt});
  }
  return rows;
}

}  // namespace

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

std::optional<catalogue_listing> catalogue_now() {
  quillmark_modifier* list = quillmark_get_modifiers();
  if (list == nullptr) return std::nullopt;
  std::vector<catalogue_row> rows = rows_with_standing(list);
  quillmark_release_modifiers(list);

  catalogue_listing listing;
  listing.rows = rows.size();
  for (const catalogue_row& r : rows) ++listing.counts[static_cast<std::size_t>(r.state)];
  for (std::size_t group = 0; group < std::size(group_themes); ++group) {
    listing.groups.push_back({group, group_themes[group], {}});
  }
  for (catalogue_row& r : rows) {
    const auto group = static_cast<std::size_t>(r.modifier->group);
    if (group < listing.groups.size()) listing.groups[group].rows.push_back(std::move(r));
  }
  return listing;
}

}  // namespace quillmark_tool
