// SPDX-License-Identifier: MIT
// quillmark sequence: the numbers the camera keeps for its events, seen as
// the next run of each event will find them, and set or reset through the
// library's own store, while action programs run.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "camera_root.hpp"
#include "commands.hpp"
#include "context/sequence_reading.hpp"
#include "json_text.hpp"
#include "options.hpp"
#include "platform/paths.hpp"
#include "sequence_command.hpp"
#include "sequence_listing.hpp"
#include "utf8.hpp"

namespace quillmark_tool {
namespace {

void print_sequence_help(std::FILE* out) {
  std::fputs(
      "usage: quillmark sequence list [--json] [--root DIR]\n"
      "       quillmark sequence show [--json] [--root DIR] EVENT_ID\n"
      "       quillmark sequence set [--force] [--dry-run] [--root DIR] EVENT_ID N\n"
      "       quillmark sequence reset [--force] [--dry-run] [--root DIR] EVENT_ID\n"
      "\n"
      "Shows and changes the sequence numbers that the camera keeps for its events,\n"
      "in the files that action programs read and store under their lock:\n"
      "  list        every event's sequence file, and the legacy file when SEQNUM_FILE\n"
      "              is set: the number the next image gets, the maximum that\n"
      "              applies, the number stored after that image, when the file was\n"
      "              written, and whether a run can use it, or why not; and the\n"
      "              private files that stores left behind\n"
      "  show        the same for one event id\n"
      "  set         stores N (0 to 4294967295): the event's next image is numbered N\n"
      "  reset       stores 1, the number a new event starts at\n"
      "\n"
      "  --json       list and show print JSON\n"
      "  --force      set and reset replace a file that runs cannot use, and say\n"
      "               what it held (a folder is never replaced)\n"
      "  --dry-run    set and reset say what they would store, and store nothing\n"
      "  --root DIR   read the camera's fixed paths under DIR, as quillmark expand\n"
      "  -h, --help   show this text\n"
      "  --version    show the version\n"
      "\n"
      "Files are read as a naming context reads them, and set and reset store as\n"
      "quillmark_exit does: under the file's lock, waiting while another program\n"
      "holds it, so that a run storing at the same time leaves its number or this\n"
      "one, never a mix. A number above the event's maximum is refused: the library\n"
      "would store 1 in its place.\n"
      "\n"
      "Exit status: 0 done; 1 refused or not stored (the reason on standard error),\n"
      "the sequence folder cannot be read, or the output could not be written;\n"
      "2 bad usage.\n",
      out);
}

// Starting at 256 keeps the ids above every character value, so none can be confused with 'h' or
// with the 1 that getopt returns for an operand.
enum option_id { opt_json = 256, opt_force, opt_dry_run, opt_root };

constexpr tool_options::option sequence_option_table[] = {
    {"json", opt_json, false},
    {"force", opt_force, false},
    {"dry-run", opt_dry_run, false},
    {"root", opt_root, true},
};

// Local time, as a person at the camera reads it.
std::string local_time(const std::optional<std::time_t>& t) {
  if (!t) return "-";
  struct tm local {};
  // The format gives 19 characters for a four-digit year, which is also the width of the MODIFIED
  // column.
  char text[32];
  // A time that cannot be converted or does not fit is shown as its plain count of seconds, so the
  // information is not lost.
  if (localtime_r(&*t, &local) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) {
    return std::to_string(static_cast<long long>(*t));
  }
  return text;
}

// Tests whether there is a number, not its value: a stored 0 prints as "0".
std::string number_or_dash(const std::optional<uint32_t>& n) {
  return n ? std::to_string(*n) : "-";
}

// A maximum of 0 means that none applies. The source and the note are added only when present, so
// the longest form reads "500, from FILE (NOTE)".
std::string maximum_text(const sequence_report& r) {
  std::string text = r.maximum != 0 ? std::to_string(r.maximum) : "none";
  if (!r.maximum_from.empty()) text += ", from " + shown(r.maximum_from);
  if (!r.maximum_note.empty()) text += " (" + r.maximum_note + ")";
  return text;
}

std::string next_text(const sequence_report& r) {
  const std::optional<uint32_t> after = r.next();
  if (!after) return "-";
  std::string text = std::to_string(*after) + " (stored after the next image";
  // Explains why the number after the next image is not simply one higher: either the event's
  // maximum is reached or, where there is none, the 32-bit range ends.
  if (r.wraps()) {
    text += r.maximum != 0 ? ": the maximum is reached, numbering starts again at 1"
                           : ": 4294967295 is the last 32-bit number";
  }
  return text + ")";
}

std::string state_text(const sequence_report& r) {
  switch (r.state) {
    case sequence_state::usable:
      return "usable";
    case sequence_state::missing:
      return "no file yet: a new event, whose store creates the file";
    // Every state other than usable and missing ends here, so a newly added state is reported as
    // unusable until it gets its own case.
    default:
      return "unusable: " + r.reason();
  }
}

// What an unusable file holds, for show and list; "" when nothing was read.
std::string held_text(const sequence_report& r) {
  if (!r.held || !r.size || *r.size == 0) return "";
  // Quoted as a JSON string, so that line ends and other control characters below 0x20 in a
  // damaged file appear as escapes and cannot break up the output.
  std::string text = json_string(*r.held);
  // The report may keep fewer bytes than the file has. With 64 kept of 5000, the text ends in
  // "..." and the size still reads 5000 bytes.
  if (*r.size > r.held->size()) text += "...";
  return text + " (" + std::to_string(*r.size) + " bytes)";
}

void print_report(const sequence_report& r) {
  const auto line = [](const char* what, const std::string& value) {
    std::printf("%-10s %s\n", what, value.c_str());
  };
  line("event id", shown(r.event_id));
  line("file", shown(r.file));
  line("state", state_text(r));
  // The line is left out altogether when there is nothing to quote.
  if (const std::string held = held_text(r); !held.empty()) line("holds", held);
  line("number", r.number ? std::to_string(*r.number) + " (the next image's)" : "-");
  line("maximum", maximum_text(r));
  line("next", next_text(r));
  line("modified", local_time(r.modified));
}

// The STATE column of the list, put together from left to right. The replacement for a missing
// file overwrites the whole text, so it has to come before the suffixes are added.
std::string short_state(const sequence_report& r) {
  std::string text(state_name(r.state));
  // State names are written with underscores; the table shows blanks instead.
  for (char& c : text) c = c == '_' ? ' ' : c;
  if (r.state == sequence_state::missing) text = "no file";
  if (r.wraps()) text += ", wraps";
  if (const std::string held = held_text(r); !held.empty()) text += ": holds " + held;
  return text;
}

// Goes through the events twice: first to find the widest name, then to print. The names are kept
// in between, so the text that was measured is the text that is printed.
void print_listing_text(const sequence_listing& found) {
  std::vector<std::string> names;
  std::size_t width = 5;  // "EVENT"
  for (const sequence_report& r : found.events) {
    names.push_back(shown(r.event_id));
    // Counted in characters, not bytes: a name with a two-byte letter would otherwise make the
    // column too wide.
    width = std::max(width, utf8_characters(names.back()));
  }
  // The legacy row is labelled with this fixed text, which is wider than the heading "EVENT" and
  // has to fit too.
  if (found.legacy) width = std::max(width, std::strlen("SEQNUM_FILE"));
  // One sentence takes the place of a table without rows. Private files are still listed below it,
  // since they can be there without any sequence file.
  if (found.events.empty() && !found.legacy) {
    std::printf("no sequence files in %s%s\n", shown(qm::paths::sequence_dir).c_str(),
                found.no_directory ? " (it does not exist yet)" : "");
  } else {
    // Must keep the same column widths as the row format below. The name is padded by utf8_padded
    // because printf counts bytes when it pads.
    std::printf("%s  %10s  %10s  %10s  %-19s  %s\n", utf8_padded("EVENT", width).c_str(), "NUMBER",
                "MAXIMUM", "NEXT", "MODIFIED", "STATE");
    // The strings made in the argument list live until the printf call is over, so their c_str()
    // pointers stay valid for it, also the one inside the conditional.
    const auto row = [&](const std::string& name, const sequence_report& r) {
      std::printf("%s  %10s  %10s  %10s  %-19s  %s\n", utf8_padded(name, width).c_str(),
                  number_or_dash(r.number).c_str(),
                  r.maximum != 0 ? std::to_string(r.maximum).c_str() : "-",
                  number_or_dash(r.next()).c_str(), local_time(r.modified).c_str(),
                  short_state(r).c_str());
    };
    // names[i] belongs to events[i], because the loop above added one name for each event in the
    // same order.
    for (std::size_t i = 0; i < found.events.size(); ++i) row(names[i], found.events[i]);
    if (found.legacy) row("SEQNUM_FILE", *found.legacy);
  }
  for (const private_file& f : found.private_files) {
    std::printf("private file of the store: %s (%s): left by a store that did not finish\n",
                shown(f.name).c_str(), local_time(f.modified).c_str());
  }
}

// Builds the whole object in memory and prints it with a single call. Names go through
// json_string, which escapes quotes and control characters.
void print_listing_json(const sequence_listing& found) {
  std::string out = "{\"sequence_dir\":" + json_string(qm::paths::sequence_dir) + ",\"events\":[";
  const char* separator = "";
  for (const sequence_report& r : found.events) {
    out += separator;  // appended, not joined: GCC 12 at -O3 warns (-Wrestrict)
    out += report_json(r);
    separator = ",";
  }
  // The key is always present, with null when there is no legacy file, so readers need not test
  // for it.
  out += "],\"legacy\":" + (found.legacy ? report_json(*found.legacy) : "null");
  out += ",\"private_files\":[";
  separator = "";
  for (const private_file& f : found.private_files) {
    // The time is given in UTC here, while the text listing shows local time.
    out += std::string(separator) + "{\"name\":" + json_string(f.name) +
           ",\"modified\":" + (f.modified ? json_string(utc_time(*f.modified)) : "null") + "}";
    separator = ",";
  }
  std::printf("%s]}\n", out.c_str());
}

int list(const sequence_options& o) {
  const sequence_listing found = list_sequence_files();
  // A folder that does not exist yet is not an error of this kind: print_listing_text has its own
  // words for it, and the command then ends with 0. Only a non-zero error, an errno value, ends
  // with 1.
  if (found.error != 0) {
    std::fprintf(stderr, "%s: cannot read the sequence folder %s: %s\n", sequence_command.program,
                 shown(qm::paths::sequence_dir).c_str(), std::strerror(found.error));
    return tool_options::failed;
  }
  if (o.json) {
    print_listing_json(found);
  } else {
    print_listing_text(found);
  }
  return tool_options::finish_output(sequence_command.program, tool_options::done);
}

// A missing or unusable file is part of the report, not a failure: the status is 0 as long as the
// output arrives. Scripts have to look at the state that is printed.
int show(const sequence_options& o, const char* event_id) {
  const sequence_report r = event_report(event_id);
  if (o.json) {
    std::printf("%s\n", report_json(r).c_str());
  } else {
    print_report(r);
  }
  return tool_options::finish_output(sequence_command.program, tool_options::done);
}

// The operands each action takes after its name.
struct action {
  const char* name;
  // Does not count the action's own name, which is operands[0].
  std::size_t operands;
  const char* usage;  // what the operands are, for the message
};

// check_operands finds the action here, but run_sequence chooses what to run by name and treats
// whatever is not list, show or reset as set. A new action therefore needs its own branch there as
// well as a row here.
constexpr action actions[] = {
    {"list", 0, "list takes no EVENT_ID"},
    {"show", 1, "show needs one EVENT_ID"},
    {"set", 2, "set needs an EVENT_ID and a number N"},
    {"reset", 1, "reset needs one EVENT_ID"},
};

// Checks everything that can be judged without reading a file. When it returns nothing, chosen
// points into actions and the operands number exactly what that action takes, which is what lets
// run_sequence index them without further tests.
std::optional<int> check_operands(const std::vector<const char*>& operands,
                                  const sequence_options& o, const action*& chosen) {
  using tool_options::usage_error;
  if (operands.empty()) return usage_error(sequence_command, "expected list, show, set or reset");
  chosen = nullptr;
  for (const action& a : actions) {
    if (std::strcmp(operands.front(), a.name) == 0) chosen = &a;
  }
  if (chosen == nullptr) return usage_error(sequence_command, "unknown action", operands.front());
  // The extra one is the action's name: "set EVENT_ID N" makes three operands for an action that
  // takes two.
  if (operands.size() != chosen->operands + 1) return usage_error(sequence_command, chosen->usage);
  // Comparing with a string_view compares the text; two plain char pointers would only compare
  // addresses.
  const bool changes =
      chosen->name == std::string_view("set") || chosen->name == std::string_view("reset");
  // Options of the wrong action are refused, not ignored, so that "list --dry-run" or "set --json"
  // cannot seem to have had an effect.
  if (o.json && changes) return usage_error(sequence_command, "--json belongs to list and show");
  if ((o.force || o.dry_run) && !changes) {
    return usage_error(sequence_command, "--force and --dry-run belong to set and reset");
  }
  // Comes after the count check, which guarantees that operands[1] exists. The id becomes a file
  // name in the sequence folder, so one that would lead elsewhere is refused before any path is
  // used.
  if (chosen->operands > 0 && !qm::names_event_file(operands[1])) {
    return usage_error(sequence_command,
                       "EVENT_ID names a file in the sequence folder: it must not hold \"/\" "
                       "nor be \".\" or \"..\"",
                       operands[1]);
  }
  return std::nullopt;
}

}  // namespace

// Holds a span over sequence_option_table, not a copy, so the two must live equally long; both
// last for the whole program.
const tool_options::command sequence_command{"quillmark sequence", sequence_option_table,
                                             print_sequence_help};

// An empty text is printed as a pair of quotes, because a blank in a message or a column would
// look like a missing value.
std::string shown(std::string_view text) { return text.empty() ? "\"\"" : printable_text(text); }

// Parses, checks the operands and then runs one action. Nothing is read or stored for an event
// before the whole command line has been accepted.
int run_sequence(int argc, char** argv) {
  sequence_options o;
  std::vector<const char*> operands;
  const auto take_option = [&](int id, const char* value) -> std::optional<int> {
    if (id == opt_json) o.json = true;
    if (id == opt_force) o.force = true;
    if (id == opt_dry_run) o.dry_run = true;
    // The paths are switched as soon as the option is met. The actions run only after parsing, so
    // --root also works after the operands, as in "list --root DIR".
    if (id == opt_root && !take_camera_paths_under(value)) {
      return tool_options::usage_error(sequence_command, root_is_no_folder, value);
    }
    return std::nullopt;
  };
  if (const auto status =
          tool_options::parse(sequence_command, argc, argv, take_option, operands)) {
    return *status;
  }
  const action* chosen = nullptr;
  // Must come before chosen is used: it is still null when the check refuses the operands.
  if (const auto wrong = check_operands(operands, o, chosen)) return *wrong;
  const std::string_view name = chosen->name;
  if (name == "list") return list(o);
  if (name == "show") return show(o, operands[1]);
  // Takes the same way as set, with a fixed number, so --force and --dry-run are handed on alike
  // for both.
  if (name == "reset") return change_number(o, operands[1], qm::first_sequence_number);
  // Only set gets this far, so operands[2] exists. 4294967296 and "12x" are refused here; "-1" is
  // normally stopped earlier as an unknown option and reaches this line only after "--", where it
  // is refused too.
  const std::optional<uint32_t> number = tool_options::unsigned_32(operands[2]);
  if (!number) {
    return tool_options::usage_error(sequence_command, "N needs a number from 0 to 4294967295",
                                     operands[2]);
  }
  return change_number(o, operands[1], *number);
}

}  // namespace quillmark_tool
