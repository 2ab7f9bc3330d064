// quillmark modifiers: the codes that this camera can serve now, as the
// library's catalogue gives them to a user interface.
#include <quillmark.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "code_reference.hpp"
#include "commands.hpp"
#include "json.hpp"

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

// Where a row of the table stands on this camera.
enum class standing { offered, not_here, withheld };

struct row {
  const quillmark_modifier* modifier;
  standing state;
};

// Every row of the table with its standing. The list holds whole copies of
// the kept rows in table order, so it is matched against the table in one pass.
std::vector<row> rows_with_standing(const quillmark_modifier* list) {
  std::vector<row> rows;
  for (const quillmark_modifier& m : quillmark_modifiers) {
    standing state = standing::withheld;
    if (m.listed != 0) {
      const bool kept = list->listed != 0 && list->text == m.text && list->group == m.group;
      state = kept ? standing::offered : standing::not_here;
      if (kept) ++list;
    }
    rows.push_back({&m, state});
  }
  return rows;
}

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

bool shown(const row& r, bool all) { return all || r.state == standing::offered; }

std::size_t count(const std::vector<row>& rows, standing state) {
  std::size_t n = 0;
  for (const row& r : rows) n += r.state == state ? 1 : 0;
  return n;
}

void print_text(const std::vector<row>& rows, bool all) {
  std::printf("%zu codes this camera can serve now", count(rows, standing::offered));
  if (all) {
    std::printf("; %zu not on this camera; %zu withheld", count(rows, standing::not_here),
                count(rows, standing::withheld));
  }
  std::printf(" (%zu rows in the catalogue).\n", rows.size());
  std::puts("<n>: the code is followed by a number, counting from 1 (#U1, #TC2).");
  for (std::size_t group = 0; group < std::size(group_themes); ++group) {
    bool header = false;
    for (const row& r : rows) {
      if (r.modifier->group != static_cast<int32_t>(group) || !shown(r, all)) continue;
      if (!header) {
        std::printf("\n%2zu %.*s\n", group, static_cast<int>(group_themes[group].size()),
                    group_themes[group].data());
        header = true;
      }
      const std::string code =
          std::string(r.modifier->text) + (r.modifier->takes_number != 0 ? "<n>" : "");
      std::printf("   %-8s %s", code.c_str(), std::string(shows_of(r.modifier->text)).c_str());
      if (r.state != standing::offered) std::printf("  [%s]", standing_name(r.state));
      std::putchar('\n');
    }
  }
}

void print_json_text(std::string_view text) { std::fputs(json_string(text).c_str(), stdout); }

void print_json(const std::vector<row>& rows, bool all) {
  std::printf("{\n  \"offered\": %zu,\n  \"rows\": %zu,\n  \"groups\": [",
              count(rows, standing::offered), rows.size());
  const char* group_separator = "\n";
  for (std::size_t group = 0; group < std::size(group_themes); ++group) {
    const char* code_separator = nullptr;
    for (const row& r : rows) {
      if (r.modifier->group != static_cast<int32_t>(group) || !shown(r, all)) continue;
      if (code_separator == nullptr) {
        std::printf("%s    {\"group\": %zu, \"theme\": ", group_separator, group);
        print_json_text(group_themes[group]);
        std::fputs(", \"codes\": [\n", stdout);
        group_separator = ",\n";
        code_separator = "";
      }
      std::printf("%s      {\"code\": ", code_separator);
      print_json_text(r.modifier->text);
      std::printf(", \"takes_number\": %s, \"shows\": ",
                  r.modifier->takes_number != 0 ? "true" : "false");
      print_json_text(shows_of(r.modifier->text));
      std::fputs(", \"state\": ", stdout);
      print_json_text(standing_name(r.state));
      std::putchar('}');
      code_separator = ",\n";
    }
    if (code_separator != nullptr) std::fputs("\n    ]}", stdout);
  }
  std::fputs("\n  ]\n}\n", stdout);
}

void print_modifiers_help(std::FILE* out) {
  std::fputs(
      "usage: quillmark modifiers [--all] [--json]\n"
      "\n"
      "Lists the template codes that this camera can serve now, as a user interface\n"
      "offers them (quillmark_get_modifiers): by group, with what each code shows.\n"
      "Codes whose sensor data, limits, optics, lens name or first fan this camera\n"
      "lacks are left out.\n"
      "  --all     the whole catalogue (quillmark_modifiers), each row marked\n"
      "            offered, not on this camera, or withheld\n"
      "  --json    the same as JSON\n"
      "  --help    show this text\n"
      "\n"
      "Exit status: 0 done, 1 no list could be made, 2 bad usage.\n",
      out);
}

}  // namespace

int run_modifiers(int argc, char** argv) {
  bool all = false;
  bool json = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--all") == 0) {
      all = true;
    } else if (std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (std::strcmp(argv[i], "--help") == 0) {
      print_modifiers_help(stdout);
      return 0;
    } else {
      std::fprintf(stderr, "quillmark modifiers: unknown argument '%s'\n", argv[i]);
      std::fputs("Try 'quillmark modifiers --help'.\n", stderr);
      return 2;
    }
  }
  quillmark_modifier* list = quillmark_get_modifiers();
  if (list == nullptr) {
    std::fputs("quillmark modifiers: no memory for the list\n", stderr);
    return 1;
  }
  const std::vector<row> rows = rows_with_standing(list);
  quillmark_release_modifiers(list);
  if (json) {
    print_json(rows, all);
  } else {
    print_text(rows, all);
  }
  return 0;
}

}  // namespace quillmark_tool
