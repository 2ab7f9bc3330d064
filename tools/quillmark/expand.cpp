// SPDX-License-Identifier: MIT
// quillmark expand: builds a naming context the way an action program does
// and prints the names that a template gives. It reads the camera's files
// as an action program does and, unless told to store, leaves them as they
// are: a preview run beside the real action programs never moves their
// sequence numbers.
#include <quillmark.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camera_root.hpp"
#include "code_reference.hpp"
#include "commands.hpp"
#include "context/sequence_files.hpp"
#include "context_options.hpp"
#include "json_text.hpp"
#include "name_fit.hpp"
#include "options.hpp"

namespace quillmark_tool {
namespace {

using tool_options::usage_error;

// The result of parsing, read by the functions below. The text pointers refer to the option values
// and are not owned; format is a copy of its own, since the template may come from standard input.
struct expand_options {
  context_options context;
  const char* passthrough = nullptr;
  std::size_t size = 256;
  unsigned long count = 1;
  bool store = false;
  bool json = false;
  std::string format;
};

// Printed in two halves, because the paths between them are not fixed text.
void print_expand_help(std::FILE* out) {
  std::fputs(
      "usage: quillmark expand [options] TEMPLATE\n"
      "\n"
      "Prints the name that TEMPLATE gives (\"-\": one template read from standard\n"
      "input, at most 65536 bytes, without its final line end). The naming context\n"
      "comes from the environment (QUILLMARK_EVENTNAME and the other QUILLMARK_*\n"
      "variables, or the legacy EVENTNAME, SEQNUM_FILE, ... variables), or from:\n"
      "  --event NAME            event name (#e); required with the options below\n"
      "  --event-id ID           event id: names the sequence files, loads the number\n"
      "  --video-source N        video source (#v, #V), 0 to 4294967295\n"
      "  --trigger T             trigger (#t, #E)\n"
      "  --window NAME           motion window name (#w)\n"
      "  --user-string S         user string (#u)\n"
      "  --start-timestamp S     start timestamp (#N)\n"
      "\n"
      "Values the caller sets in the context (with either kind of context):\n"
      "  --value-c N             value_c (#c), 0 to 4294967295\n"
      "  --value-F N             value_F (#F), 0 to 4294967295\n"
      "  --value-r X             value_r (#r, #R), a real number (1.5, 1e12, nan, inf)\n"
      "  --value-b N             value_b (#b, #B), 0 to 4294967295\n"
      "  --ptz-preset NAME       ptz_preset (#E of a preset trigger)\n"
      "\n"
      "Capture time and expansion:\n"
      "  --file NAME             expand for this image file name: #f shows it and the\n"
      "                          time is read from it (SECONDS:MICROSECONDS...)\n"
      "  --time S[:US]           capture time in seconds and microseconds since 1970\n"
      "                          (default: now)\n"
      "  --passthrough SET       copy \"#c\" unchanged for every character c in SET\n"
      "                          (not with --file)\n"
      "  --size N                output buffer size in bytes, terminator included\n"
      "                          (default 256)\n"
      "  --count N               name N images as an action program does: expand, then\n"
      "                          advance the sequence number, N times (default 1)\n"
      "  --store                 store the number after the last name shown, as\n"
      "                          quillmark_exit does (a failure is reported);\n"
      "                          without it the tool ends with quillmark_free and\n"
      "                          changes no file\n"
      "  --no-store              the default (accepted for scripts); the last of\n"
      "                          --store and --no-store counts\n"
      "  --json                  one JSON object per name: name, result, fits, size,\n"
      "                          sequence_number\n"
      "  --root DIR              read the camera's fixed paths under DIR (see below)\n"
      "  -h, --help              show this text\n"
      "  --version               show the version\n"
      "\n"
      "The camera's fixed paths in this build:\n",
      out);
  // Reads the path variables at the time of the call, so a --root that was taken before the help
  // is printed shows here with its prefix.
  print_camera_paths(out);
  std::fputs(
      "\n"
      "To preview a whole camera, copy its files into DIR (the paths above, below\n"
      "DIR) and its status cache groups into a folder, then run\n"
      "  VAULTLINE_DIR=FOLDER quillmark expand --root DIR --event NAME --event-id ID\n"
      "      [options] TEMPLATE\n"
      "Library messages (for instance \"Failed to init sequence numbers\") appear on\n"
      "standard error.\n"
      "\n"
      "Exit status: 0 done; 1 a name did not fit, no context could be made, the\n"
      "capture time cannot be converted to local time, the output could not be\n"
      "written, or the number could not be stored; 2 bad usage.\n"
      "\n"
      "Codes (%<c>: any strftime conversion c):\n",
      out);
  for (const code_reference& ref : code_references()) {
    // A string_view need not end in a null byte, so the length goes along as the precision. The 6
    // pads the code column; the casts are there because printf takes an int for *.
    std::fprintf(out, "  %-6.*s %.*s\n", static_cast<int>(ref.code.size()), ref.code.data(),
                 static_cast<int>(ref.shows.size()), ref.shows.data());
  }
}

enum option_id {
  // Starts after the context options, so that no id of this command falls into the range that
  // is_context_option tests.
  opt_passthrough = context_option_end,
  opt_size,
  opt_count,
  opt_store,
  opt_no_store,
  opt_json,
  opt_root,
};

constexpr tool_options::option expand_own_options[] = {
    {"passthrough", opt_passthrough, true},
    {"size", opt_size, true},
    {"count", opt_count, true},
    {"store", opt_store, false},
    {"no-store", opt_no_store, false},
    {"json", opt_json, false},
    {"root", opt_root, true},
};

constexpr auto expand_option_table = with_context_options(expand_own_options);

// Ties name, option table and help together for the parser and for usage errors, which name the
// command by it.
const tool_options::command expand_command{"quillmark expand", expand_option_table,
                                           print_expand_help};

// Called once per option, in the order of the command line, so a repeated option overwrites the
// earlier value. An empty result means go on; a number is the exit status of a usage error.
std::optional<int> take_option(expand_options& o, int id, const char* value) {
  if (is_context_option(id)) return take_context_option(expand_command, o.context, id, value);
  switch (id) {
    case opt_passthrough:
      o.passthrough = value;
      break;
    case opt_size: {
      // 0 is allowed: it asks what the library does with no room at all, and run_expand keeps a
      // spare byte for it.
      const auto n = tool_options::whole_number(value, 0, 1 << 20);
      if (!n) return usage_error(expand_command, "--size needs a number from 0 to 1048576", value);
      o.size = static_cast<std::size_t>(*n);
      break;
    }
    case opt_count: {
      // At least 1, so the loop in run_expand runs and a name is printed whenever a context could
      // be made.
      const auto n = tool_options::whole_number(value, 1, 1000000);
      if (!n) return usage_error(expand_command, "--count needs a number from 1 to 1000000", value);
      o.count = static_cast<unsigned long>(*n);
      break;
    }
    case opt_store:
      o.store = true;
      break;
    case opt_no_store:
      // A plain assignment to the same flag is what makes the last of --store and --no-store
      // count.
      o.store = false;
      break;
    case opt_json:
      o.json = true;
      break;
    case opt_root:
      // Done at once and not after parsing: the paths must be changed before make_naming_context
      // lets the library read the camera's files.
      if (!take_camera_paths_under(value)) {
        return tool_options::usage_error(expand_command, root_is_no_folder, value);
      }
      break;
  }
  return std::nullopt;
}

// Parses argv into options; returns an exit status when the command is done.
std::optional<int> parse_expand_options(int argc, char** argv, expand_options& o) {
  // The operands are counted only after the option rules have been checked, so a command line with
  // both mistakes reports the options first.
  std::vector<const char*> operands;
  const auto status = tool_options::parse(
      expand_command, argc, argv,
      [&](int id, const char* value) { return take_option(o, id, value); }, operands);
  if (status) return status;
  if (const auto wrong = finish_context_options(expand_command, o.context)) return wrong;
  // expand_once calls quillmark() for a file, and that call has no parameter for the set, so it
  // would be dropped without a word.
  if (o.context.file && o.passthrough) {
    return usage_error(expand_command, "--passthrough cannot be used with --file");
  }
  if (operands.size() != 1) return usage_error(expand_command, "expected exactly one TEMPLATE");
  // The template is read last, so a wrong command line is refused without waiting for standard
  // input.
  return tool_options::read_template(expand_command, operands.front(), o.format);
}

// The one place that picks the library call, used for the name itself and again by fits_in_size,
// so both expand in the same way. With a file the time is not passed: capture_time has read it
// from the same name.
int expand_once(const expand_options& o, quillmark_ctx* ctx, const struct timeval& tv, char* dst,
                std::size_t size) {
  if (o.context.file != nullptr) return quillmark(dst, size, o.format.c_str(), ctx, o.context.file);
  return formatstring_full(dst, size, o.format.c_str(), ctx, &tv, o.passthrough);
}

// Judges the result against --size, and gives name_fits a way to expand the same template again
// into a larger buffer. It has to run before the sequence number advances, or the second expansion
// would show another number than the first.
bool fits_in_size(const expand_options& o, quillmark_ctx* ctx, const struct timeval& tv, int result,
                  const char* dst) {
  return quillmark_tool::name_fits(o.size, result, dst, [&](char* larger, std::size_t size) {
    return expand_once(o, ctx, tv, larger, size);
  });
}

// What quillmark_exit stores before it frees the context, and whether it
// was stored: quillmark_exit itself only logs a failure.
bool store_as_exit_does(const quillmark_ctx* ctx) {
  // Without a sequence file there is nothing to store, and that counts as success: --store then
  // reports no error.
  return ctx->seq_file_path == nullptr || qm::store_sequence(*ctx);
}

// The plain form is one name and a line end. The JSON form is one object per line, with size being
// the --size value and not the length of the name.
void print_name(const expand_options& o, const char* name, int result, bool fits,
                uint32_t sequence_number) {
  if (!o.json) {
    std::printf("%s\n", name);
    return;
  }
  // The number is cast to unsigned long to match %lu, as the width of uint32_t's own type is the
  // platform's choice.
  std::printf(
      "{\"name\": %s, \"result\": %d, \"fits\": %s, \"size\": %zu, "
      "\"sequence_number\": %lu}\n",
      json_string(name).c_str(), result, fits ? "true" : "false", o.size,
      static_cast<unsigned long>(sequence_number));
}

}  // namespace

// Makes one context and uses it for the whole run: show the number, expand, test the fit, print,
// advance, repeat. Storing comes after the loop and only on request, then the context is freed. A
// name that does not fit sets the exit status but does not end the loop.
int run_expand(int argc, char** argv) {
  expand_options o;
  if (const auto status = parse_expand_options(argc, argv, o)) return *status;

  // Set once, so the names of one --count run share a capture time and are told apart by the
  // sequence number, if the template shows it.
  struct timeval tv {};
  quillmark_ctx* ctx = make_naming_context(expand_command.program, o.context, tv);
  if (ctx == nullptr) return tool_options::failed;
  std::vector<char> dst(o.size + 1, '\0');  // one spare byte keeps it terminated for size 0
  int status = tool_options::done;
  for (unsigned long i = 0; i < o.count; ++i) {
    // Clears the last name, so that an expansion that writes nothing, as with size 0, prints an
    // empty name and not the one before.
    dst[0] = '\0';
    // Read before the advance below, so the JSON reports the number that belongs to this name.
    const uint32_t shown = quillmark_get_sequence_number(ctx);
    // The library is told o.size and not the real size of dst, so the spare byte stays out of its
    // reach and the result is that of a buffer of the size asked for.
    const int result = expand_once(o, ctx, tv, dst.data(), o.size);
    const bool fits = fits_in_size(o, ctx, tv, result, dst.data());
    print_name(o, dst.data(), result, fits, shown);
    if (!fits) {
      std::fprintf(stderr, "quillmark expand: the name does not fit in %zu bytes\n", o.size);
      status = tool_options::failed;
    }
    // With --count 3 and a context at 7, the names carry 7, 8 and 9, and the context is left at
    // 10, which is the number that --store writes.
    quillmark_nextstring(ctx);  // one advance per image named, as an action program does
  }
  // Names that did not reach their reader are not taken: nothing is stored.
  const bool delivered = tool_options::output_delivered("quillmark expand");
  // The test of delivered comes before the call, so a lost output keeps the file as it was. A
  // failed store changes the exit status, but the names are already out.
  if (o.store && delivered && !store_as_exit_does(ctx)) {
    std::fputs("quillmark expand: the sequence number could not be stored\n", stderr);
    status = tool_options::failed;
  }
  // quillmark_free and not quillmark_exit, which would store the number by itself, even without
  // --store.
  quillmark_free(ctx);
  // Lost output outranks whatever the loop found: the command has failed even if each name did
  // fit.
  return delivered ? status : tool_options::failed;
}

}  // namespace quillmark_tool
