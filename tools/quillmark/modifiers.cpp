// SPDX-License-Identifier: MIT
// quillmark modifiers: the codes that this camera can serve now, as the
// library's catalogue gives them to a user interface, and with --example
// what each one gives.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camera_root.hpp"
#include "catalogue_examples.hpp"
#include "catalogue_listing.hpp"
#include "code_reference.hpp"
#include "commands.hpp"
#include "context_options.hpp"
#include "json_text.hpp"
#include "options.hpp"
#include "utf8.hpp"

namespace quillmark_tool {
namespace {

// Without --all only offered rows pass. Both printers and any_shown ask here, so the text and the
// JSON list the same rows.
bool shown(const catalogue_row& r, bool all) { return all || r.state == standing::offered; }

// Lets the printers drop a whole group, heading included, when none of its rows would be printed.
// A group without rows counts as not shown even with --all.
bool any_shown(const catalogue_group& group, bool all) {
  for (const catalogue_row& r : group.rows) {
    if (shown(r, all)) return true;
  }
  return false;
}

void print_text(const catalogue_listing& listing, bool all) {
  // The counts are taken over the whole listing, not over the rows printed below, so the offered
  // figure is the same with and without --all.
  std::printf("%zu codes this camera can serve now", listing.count(standing::offered));
  if (all) {
    std::printf("; %zu not on this camera; %zu withheld", listing.count(standing::not_here),
                listing.count(standing::withheld));
  }
  std::printf(" (%zu rows in the catalogue).\n", listing.rows);
  std::puts("<n>: the code is followed by a number, counting from 1 (#U1, #TC2).");
  for (const catalogue_group& group : listing.groups) {
    if (!any_shown(group, all)) continue;
    // The theme is passed with its length, because "%.*s" then reads just that many bytes and
    // needs no terminating NUL.
    std::printf("\n%2zu %.*s\n", group.number, static_cast<int>(group.theme.size()),
                group.theme.data());
    for (const catalogue_row& r : group.rows) {
      if (!shown(r, all)) continue;
      // The suffix is joined to the code before printing so that the column width covers both: a
      // three-character code with "<n>" fills six of the eight columns and gets two blanks.
      const std::string code =
          std::string(r.modifier->text) + (r.modifier->takes_number != 0 ? "<n>" : "");
      std::printf("   %-8s %s", code.c_str(), std::string(shows_of(r.modifier->text)).c_str());
      // The example in quotes, so that its blanks show; a control byte from
      // outside never reaches the terminal.
      if (r.example) std::printf(" -> \"%s\"", printable_text(*r.example).c_str());
      // Reached only with --all, since shown() has already dropped every row that is not offered.
      if (r.state != standing::offered) std::printf("  [%s]", standing_name(r.state));
      std::putchar('\n');
    }
  }
}

void print_json_text(std::string_view text) { std::fputs(json_string(text).c_str(), stdout); }

// Writes the object piece by piece to standard output. Each separator is printed before an element
// instead of after it, so the last element of an array is never followed by a comma. "offered" and
// "rows" describe the whole listing, whatever is left out of "groups".
void print_json(const catalogue_listing& listing, bool all, bool examples) {
  std::printf("{\n  \"offered\": %zu,\n  \"rows\": %zu,\n  \"groups\": [",
              listing.count(standing::offered), listing.rows);
  const char* group_separator = "\n";
  for (const catalogue_group& group : listing.groups) {
    if (!any_shown(group, all)) continue;
    std::printf("%s    {\"group\": %zu, \"theme\": ", group_separator, group.number);
    print_json_text(group.theme);
    std::fputs(", \"codes\": [\n", stdout);
    // Changed only once a group has really been printed; a skipped group must not leave a comma in
    // front of the first one shown.
    group_separator = ",\n";
    // Starts empty again for each group, because each group opens its own "codes" array.
    const char* code_separator = "";
    for (const catalogue_row& r : group.rows) {
      if (!shown(r, all)) continue;
      std::printf("%s      {\"code\": ", code_separator);
      print_json_text(r.modifier->text);
      std::printf(", \"takes_number\": %s, \"shows\": ",
                  r.modifier->takes_number != 0 ? "true" : "false");
      print_json_text(shows_of(r.modifier->text));
      std::fputs(", \"state\": ", stdout);
      print_json_text(standing_name(r.state));
      // The key is absent without --example and null when a row has no example, so a reader of the
      // JSON can tell "not asked for" from "none".
      if (examples) {
        std::fputs(", \"example\": ", stdout);
        if (r.example) {
          print_json_text(*r.example);
        } else {
          std::fputs("null", stdout);
        }
      }
      std::putchar('}');
      code_separator = ",\n";
    }
    std::fputs("\n    ]}", stdout);
  }
  // Begins with a line end because the last group is left without one. When no group was printed
  // the array is still closed correctly, as an empty one.
  std::fputs("\n  ]\n}\n", stdout);
}

void print_modifiers_help(std::FILE* out) {
  std::fputs(
      "usage: quillmark modifiers [--all] [--json] [--root DIR] [--example [options]]\n"
      "\n"
      "Lists the template codes that this camera can serve now, as a user interface\n"
      "offers them (quillmark_get_modifiers): by group, with what each code shows.\n"
      "Codes whose sensor data, limits, optics, lens name or first fan this camera\n"
      "lacks are left out.\n"
      "  --all        the whole catalogue (quillmark_modifiers), each row marked\n"
      "               offered, not on this camera, or withheld\n"
      "  --json       the same as JSON\n"
      "  --root DIR   read the camera's fixed paths under DIR, as quillmark expand\n"
      "  --example    also what each code gives, alone, expanded by the library\n"
      "               (a code that takes a number with 1: #TC1); none for a code\n"
      "               not on this camera\n"
      "  -h, --help   show this text\n"
      "  --version    show the version\n"
      "\n"
      "With --example the naming context comes from the options of quillmark expand\n"
      "that make one (--event, --event-id, --video-source, --trigger, --window,\n"
      "--user-string, --start-timestamp, --value-c, --value-F, --value-r, --value-b,\n"
      "--ptz-preset, --file, --time), or from the environment without them; the\n"
      "capture time is now without --time or --file. Nothing is stored.\n"
      "\n"
      "Exit status: 0 done, 1 no list could be made, no context could be made, the\n"
      "capture time cannot be converted to local time, or the output could not be\n"
      "written, 2 bad usage.\n",
      out);
}

// These ids continue where the context options end. One callback receives both kinds, so an
// overlap would send an option to the wrong branch.
enum option_id { opt_all = context_option_end, opt_json, opt_root, opt_example };

constexpr tool_options::option modifiers_own_options[] = {
    {"all", opt_all, false},
    {"json", opt_json, false},
    {"root", opt_root, true},
    {"example", opt_example, false},
};

// The command below holds only a span over this table, so the table has to be a named object that
// lives as long as the command.
constexpr auto modifiers_option_table = with_context_options(modifiers_own_options);

const tool_options::command modifiers_command{"quillmark modifiers", modifiers_option_table,
                                              print_modifiers_help};

}  // namespace

// Works in a fixed order: parse, check the options against each other, build the listing, add the
// examples, print. Nothing of the list is printed until all the steps that can refuse or fail are
// over, so an error leaves no half-written JSON behind.
int run_modifiers(int argc, char** argv) {
  bool all = false;
  bool json = false;
  bool example = false;
  context_options context;
  std::vector<const char*> operands;
  const auto take_option = [&](int id, const char* value) -> std::optional<int> {
    if (is_context_option(id)) return take_context_option(modifiers_command, context, id, value);
    if (id == opt_all) all = true;
    if (id == opt_json) json = true;
    if (id == opt_example) example = true;
    // Takes effect while the command line is still being read, and so before catalogue_now(),
    // wherever --root stands among the options.
    if (id == opt_root && !take_camera_paths_under(value)) {
      return tool_options::usage_error(modifiers_command, root_is_no_folder, value);
    }
    return std::nullopt;
  };
  // A status here is not always an error: --help and --version also end the command this way, with
  // 0 once their output is delivered.
  if (const auto status =
          tool_options::parse(modifiers_command, argc, argv, take_option, operands)) {
    return *status;
  }
  if (!operands.empty()) {
    return tool_options::usage_error(modifiers_command, "unexpected argument", operands.front());
  }
  // Has to wait until parsing is over, when all the context options have been collected.
  if (const auto wrong = finish_context_options(modifiers_command, context)) return *wrong;
  // Context options affect only the examples, so without --example they are refused with status 2
  // instead of being silently ignored.
  if (context.given && !example) {
    return tool_options::usage_error(modifiers_command, "the context options need --example");
  }
  std::optional<catalogue_listing> listing = catalogue_now();
  if (!listing) {
    std::fputs("quillmark modifiers: no memory for the list\n", stderr);
    return tool_options::failed;
  }
  if (example) {
    // The examples are written into the listing's rows, where both printers find them. The context
    // is needed only for that step and is released before printing, so the printers must not
    // depend on it.
    example_values values;
    values.ctx = make_naming_context(modifiers_command.program, context, values.time);
    if (values.ctx == nullptr) return tool_options::failed;
    values.file = context.file;
    add_examples(*listing, values);
    quillmark_free(values.ctx);  // a listing stores no number
  }
  if (json) {
    print_json(*listing, all, example);
  } else {
    print_text(*listing, all);
  }
  return tool_options::finish_output(modifiers_command.program, tool_options::done);
}

}  // namespace quillmark_tool
