// quillmark modifiers: the codes that this camera can serve now, as the
// library's catalogue gives them to a user interface.
#include <quillmark.h>

#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camera_root.hpp"
#include "code_reference.hpp"
#include "commands.hpp"
#include "json.hpp"
#include "options.hpp"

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
      "usage: quillmark modifiers [--all] [--json] [--root DIR]\n"
      "\n"
      "Lists the template codes that this camera can serve now, as a user interface\n"
      "offers them (quillmark_get_modifiers): by group, with what each code shows.\n"
      "Codes whose sensor data, limits, optics, lens name or first fan this camera\n"
      "lacks are left out.\n"
      "  --all        the whole catalogue (quillmark_modifiers), each row marked\n"
      "               offered, not on this camera, or withheld\n"
      "  --json       the same as JSON\n"
      "  --root DIR   read the camera's fixed paths under DIR, as quillmark expand\n"
      "  -h, --help   show this text\n"
      "  --version    show the version\n"
      "\n"
      "Exit status: 0 done, 1 no list could be made or the output could not be\n"
      "written, 2 bad usage.\n",
      out);
}

enum option_id { opt_all = 256, opt_json, opt_root };

constexpr tool_options::option modifiers_option_table[] = {
    {"all", opt_all, false},
    {"json", opt_json, false},
    {"root", opt_root, true},
};

const tool_options::command modifiers_command{"quillmark modifiers", modifiers_option_table,
                                              print_modifiers_help};

}  // namespace

int run_modifiers(int argc, char** argv) {
  bool all = false;
  bool json = false;
  std::vector<const char*> operands;
  const auto take_option = [&](int id, const char* value) -> std::optional<int> {
    if (id == opt_all) all = true;
    if (id == opt_json) json = true;
    if (id == opt_root && !take_camera_paths_under(value)) {
      return tool_options::usage_error(modifiers_command, root_is_no_folder, value);
    }
    return std::nullopt;
  };
  if (const auto status =
          tool_options::parse(modifiers_command, argc, argv, take_option, operands)) {
    return *status;
  }
  if (!operands.empty()) {
    return tool_options::usage_error(modifiers_command, "unexpected argument", operands.front());
  }
  quillmark_modifier* list = quillmark_get_modifiers();
  if (list == nullptr) {
    std::fputs("quillmark modifiers: no memory for the list\n", stderr);
    return tool_options::failed;
  }
  const std::vector<row> rows = rows_with_standing(list);
  quillmark_release_modifiers(list);
  if (json) {
    print_json(rows, all);
  } else {
    print_text(rows, all);
  }
  return tool_options::finish_output(modifiers_command.program, tool_options::done);
}

}  // namespace quillmark_tool
