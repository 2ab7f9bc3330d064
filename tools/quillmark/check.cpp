// SPDX-License-Identifier: MIT
// quillmark check: what each piece of a template is, and what to fix.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camera_root.hpp"
#include "commands.hpp"
#include "context_options.hpp"
#include "json_text.hpp"
#include "options.hpp"
#include "template_check.hpp"
#include "utf8.hpp"

namespace quillmark_tool {
namespace {

void print_check_help(std::FILE* out) {
  std::fputs(
      "usage: quillmark check [--size N] [--json] [--strict] [--root DIR] TEMPLATE\n"
      "\n"
      "Walks TEMPLATE (\"-\": one template read from standard input, at most 65536\n"
      "bytes, without its final line end) with the expander's own scanner and prints\n"
      "each piece: literal text, a % code, a # code, a pair copied unchanged because\n"
      "no code exists, or a code that ends the template early. Then, with the\n"
      "positions (in characters, counting from 1), its messages:\n"
      "  error    what cannot work: codes without a handler, bad suffixes of #T #U\n"
      "           #J and the sensor codes, % conversions that strftime does not define\n"
      "  warning  a real risk in this template: characters that many file systems\n"
      "           refuse, codes this camera cannot serve now, conversions that the\n"
      "           end pass joins across pieces, and, with --size, names that may not\n"
      "           fit in a buffer of N bytes\n"
      "  note     what is true of every value from outside (it may contain any\n"
      "           character; the name has no fixed length)\n"
      "\n"
      "  --size N     the output buffer size, terminator included\n"
      "  --json       the same as JSON; positions as \"byte\" (counting bytes) and\n"
      "               \"char\" (counting UTF-8 characters), both from 1\n"
      "  --strict     notes count as well for the exit status\n"
      "  --root DIR   read the camera's fixed paths under DIR, as quillmark expand\n"
      "  -h, --help   show this text\n"
      "  --version    show the version\n"
      "\n"
      "With a context (any of the options of quillmark expand that make one: --event,\n"
      "--event-id, --video-source, --trigger, --window, --user-string,\n"
      "--start-timestamp, --value-c, --value-F, --value-r, --value-b, --ptz-preset,\n"
      "--file, --time), the check also expands TEMPLATE with the library, as\n"
      "quillmark expand does (and stores nothing), and shows the real name, its\n"
      "length in bytes and the refused characters it holds; a message about values\n"
      "that the context shows is then a warning, and the others hold for other\n"
      "values.\n"
      "\n"
      "Exit status: 0 no message, or notes only (without --strict); 1 a warning or\n"
      "an error, a name of the context that does not fit, or output that could not\n"
      "be written; 2 bad usage.\n",
      out);
}

// The ids go on where the context options end, so a single id space serves both and take_option
// can tell by range which side handles a value.
enum option_id { opt_size = context_option_end, opt_json, opt_strict, opt_root };

constexpr tool_options::option check_own_options[] = {
    {"size", opt_size, true},
    {"json", opt_json, false},
    {"strict", opt_strict, false},
    {"root", opt_root, true},
};

// One table for the parser: the rows shared with quillmark expand come first, then the four above.
// A new own option needs a row there, an id in option_id and a case in take_option.
constexpr auto check_option_table = with_context_options(check_own_options);

const tool_options::command check_command{"quillmark check", check_option_table, print_check_help};

// These words are part of the output, in the text form and as "kind" in the JSON, so changing one
// changes what scripts read. Plain conversions and the hundredths piece share the word "strftime";
// a reader cannot tell them apart by kind.
const char* kind_name(check_piece::kind kind) {
  switch (kind) {
    case check_piece::kind::literal:
      return "literal";
    case check_piece::kind::strftime_code:
      return "strftime";
    case check_piece::kind::hundredths:
      return "strftime";
    case check_piece::kind::escape:
      return "escape";
    case check_piece::kind::code:
      return "code";
    case check_piece::kind::copied_pair:
      return "copied";
    case check_piece::kind::template_end:
      return "ends";
  }
  // Reached when the value matches no case above. With no default in the switch, a compiler can
  // still warn about an enumerator that has no word.
  return "";
}

// The character position (counting from 1) of a byte position.
std::size_t char_position(std::string_view format, std::size_t byte_position) {
  // The text before the position is byte_position - 1 bytes long; its characters plus one give the
  // answer. In "é%Y" the % is byte 3: two bytes stand before it, they are one character, so the
  // result is 2. The argument must be at least 1, as 0 would wrap around and count the whole text.
  return utf8_characters(format.substr(0, byte_position - 1)) + 1;
}

// text as a terminal shows it, then blanks up to width characters.
std::string padded(const std::string& text, std::size_t width) {
  // Escaping has to come before padding: a control byte grows to the four characters of \xNN, and
  // a width measured earlier would push the next column out of line.
  return utf8_padded(printable_text(text), width);
}

// "position 5" or "positions 1, 4" (characters, from 1).
std::string positions_of(std::string_view format, const check_warning& w) {
  std::string places;
  for (const byte_range& at : w.positions) {
    // Ranges count bytes from 0 while char_position takes a position from 1, hence the + 1.
    places += (places.empty() ? "" : ", ") + std::to_string(char_position(format, at.start + 1));
  }
  // The plural follows the number of ranges, not the number of distinct characters they cover.
  return (w.positions.size() > 1 ? "positions " : "position ") + places;
}

// Prints in a fixed order: the pieces, the messages, the longest name and, when the template was
// expanded, the real name. Template text and messages pass through printable_text or json_string
// on their way out, so a control character in them cannot act on the terminal.
void print_text(std::string_view format, const check_report& report) {
  for (const check_piece& piece : report.pieces) {
    // The text column is padded by padded() and not by a printf width, because printf counts bytes
    // and would misplace the columns after a multibyte character. The kind words are ASCII, so
    // %-8s does for them.
    std::printf("%4zu  %s %-8s %s\n", char_position(format, piece.position),
                padded(piece.text, 10).c_str(), kind_name(piece.type),
                printable_text(piece.meaning).c_str());
  }
  for (const check_warning& w : report.warnings) {
    std::printf("%s: %s: %s\n", severity_name(w.severity), positions_of(format, w).c_str(),
                printable_text(w.message).c_str());
  }
  // When the report is unbounded the figure is a lower limit, which is what "at least" tells the
  // reader.
  std::printf("longest name: %s%zu bytes\n", report.unbounded ? "at least " : "",
              report.longest_converted);
  if (const auto& e = report.expansion) {
    // whole is the complete name, and its length here is in bytes, unlike the positions above,
    // which count characters.
    std::printf("with this context: %s (%zu bytes)\n", printable_text(e->whole).c_str(),
                e->whole.size());
    if (!e->fits) {
      // Quoted as JSON so that an empty or cut result can still be seen with its exact ends.
      std::printf("the name does not fit: the library leaves %s\n", json_string(e->name).c_str());
    }
    if (!e->refused.empty()) {
      std::string shown;
      // refused is taken byte by byte and each one is quoted on its own: a colon and a question
      // mark show as ":" "?", which keeps a blank visible too.
      for (const char c : e->refused) {
        if (!shown.empty()) shown += ' ';
        shown += json_string(std::string(1, c));
      }
      std::printf("it holds %s, which many file systems refuse\n", shown.c_str());
    }
  }
}

// Gives two members without braces, so that callers can add more members to the same object.
// byte_position counts from 1, as char_position needs.
std::string json_position(std::string_view format, std::size_t byte_position) {
  return "\"byte\":" + std::to_string(byte_position) +
         ",\"char\":" + std::to_string(char_position(format, byte_position));
}

// A range is half open and counts from 0: start 3 and end 5 give "byte":4 and a text of two bytes.
std::string json_positions(std::string_view format, const check_warning& w) {
  std::string out = "[";
  for (const byte_range& at : w.positions) {
    // out begins as "[", so a size above 1 means that an element is already there and a comma is
    // due.
    if (out.size() > 1) out += ',';
    out += '{';  // appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) on "{" + ...
    out += json_position(format, at.start + 1);
    out += ",\"text\":";
    out += json_string(format.substr(at.start, at.end - at.start));
    out += '}';
  }
  return out + "]";
}

// Writes one object on one line, in pieces, so the braces and brackets opened in one printf are
// closed in a later one. Values that come from the template or the messages go through
// json_string; the kind and severity words are put between quotes as they are and must stay free
// of characters that JSON escapes.
void print_json(std::string_view format, const check_report& report) {
  std::printf("{\"template\":%s,\"pieces\":[", json_string(format).c_str());
  // Empty before the first element and a comma from then on, so no comma trails; it is reset for
  // the second array.
  const char* separator = "";
  for (const check_piece& piece : report.pieces) {
    std::printf("%s{%s,\"text\":%s,\"kind\":\"%s\",\"meaning\":%s}", separator,
                json_position(format, piece.position).c_str(), json_string(piece.text).c_str(),
                kind_name(piece.type), json_string(piece.meaning).c_str());
    separator = ",";
  }
  std::printf("],\"warnings\":[");
  separator = "";
  for (const check_warning& w : report.warnings) {
    std::printf("%s{%s,\"text\":%s,\"message\":%s,\"severity\":\"%s\",\"positions\":%s}", separator,
                json_position(format, w.position).c_str(), json_string(w.text).c_str(),
                json_string(w.message).c_str(), severity_name(w.severity),
                json_positions(format, w).c_str());
    separator = ",";
  }
  std::printf("],\"longest\":%zu,\"longest_before_strftime\":%zu,\"unbounded\":%s",
              report.longest_converted, report.longest_scan, report.unbounded ? "true" : "false");
  // The "expansion" member is left out when there was none, so a reader of the JSON has to test
  // for it instead of expecting null.
  if (const auto& e = report.expansion) {
    std::printf(
        ",\"expansion\":{\"name\":%s,\"result\":%d,\"fits\":%s,\"whole\":%s,\"length\":%zu,"
        "\"refused\":%s}",
        json_string(e->name).c_str(), e->result, e->fits ? "true" : "false",
        json_string(e->whole).c_str(), e->whole.size(), json_string(e->refused).c_str());
  }
  std::printf("}\n");
}

struct check_options {
  // Empty when --size was not given, which differs from --size 0: the optional goes to
  // check_template as it is.
  std::optional<std::size_t> size;
  bool json = false;
  bool strict = false;
  context_options context;
};

// Handles one option for the parser: an empty result means go on, a number is the exit status that
// ends the command. Context options are passed on first, so the switch sees the ids of this
// command alone.
std::optional<int> take_option(int id, const char* value, check_options& o) {
  context_options& context = o.context;
  if (is_context_option(id)) return take_context_option(check_command, context, id, value);
  switch (id) {
    case opt_size: {
      // 1 << 20 is the 1048576 of the message below; the two have to change together.
      const auto n = tool_options::whole_number(value, 0, 1 << 20);
      if (!n) {
        return tool_options::usage_error(check_command, "--size needs a number from 0 to 1048576",
                                         value);
      }
      o.size = static_cast<std::size_t>(*n);
      break;
    }
    case opt_json:
      o.json = true;
      break;
    case opt_strict:
      o.strict = true;
      break;
    case opt_root:
      // Takes effect while the options are still being parsed, so the paths are already in place
      // when run_check makes the context.
      if (!take_camera_paths_under(value)) {
        return tool_options::usage_error(check_command, root_is_no_folder, value);
      }
      break;
  }
  return std::nullopt;
}

// A message that counts for the exit status: a warning or an error, and
// with --strict a note as well.
bool counts(const check_warning& w, bool strict) {
  return strict || w.severity != check_severity::note;
}

}  // namespace

// Parses the options, reads the template, checks the context options as a group, expands if there
// is a context, then prints and works out the exit status. Each step before the report can end the
// command with its own status, and up to there no context has been left to free.
int run_check(int argc, char** argv) {
  check_options o;
  context_options& context = o.context;
  std::vector<const char*> operands;
  if (const auto status = tool_options::parse(
          check_command, argc, argv,
          [&](int id, const char* value) { return take_option(id, value, o); }, operands)) {
    return *status;
  }
  if (operands.size() != 1) {
    return tool_options::usage_error(check_command, "expected exactly one TEMPLATE");
  }
  std::string format;
  if (const auto status = tool_options::read_template(check_command, operands.front(), format)) {
    return *status;
  }
  if (const auto wrong = finish_context_options(check_command, context)) return *wrong;
  // With a context, the library expands the template as quillmark expand
  // does; the context is freed, never stored.
  check_context values;
  // Without any context option no context is made at all, not even from the environment, and
  // check_template gets a null pointer in its place.
  if (context.given) {
    struct timeval tv {};
    values.ctx = make_naming_context(check_command.program, context, tv);
    if (values.ctx == nullptr) return tool_options::failed;
    values.time = tv;
    // Null unless --file was given; the capture time in tv has then been read from that same name.
    values.file = context.file;
  }
  const check_report report =
      check_template(format.c_str(), o.size, context.given ? &values : nullptr);
  // Freed before anything is printed. The report must therefore hold its own copies and never
  // point into the context.
  if (values.ctx != nullptr) quillmark_free(values.ctx);
  if (o.json) {
    print_json(format, report);
  } else {
    print_text(format, report);
  }
  // Notes alone leave this true unless --strict is set. A name that does not fit makes it false
  // even when no message counts.
  const bool clean = std::none_of(report.warnings.begin(), report.warnings.end(),
                                  [&](const check_warning& w) { return counts(w, o.strict); }) &&
                     (!report.expansion || report.expansion->fits);
  // The status passes through finish_output because the help text also promises 1 for output that
  // could not be written.
  return tool_options::finish_output(check_command.program, clean ? 0 : 1);
}

}  // namespace quillmark_tool
