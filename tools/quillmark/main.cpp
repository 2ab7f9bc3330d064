// SPDX-License-Identifier: MIT
// quillmark: preview and inspect the names that a template gives, and the
// sequence numbers of the camera's events.
#include <syslog.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "commands.hpp"
#include "options.hpp"

namespace {

void print_usage(std::FILE* out) {
  std::fputs(
      "usage: quillmark COMMAND [options]\n"
      "       quillmark -h | --help | --version\n"
      "\n"
      "commands:\n"
      "  expand [options] TEMPLATE   print the names a template gives\n"
      "  modifiers [--all] [--json]  list the codes this camera can serve\n"
      "  check [--size N] [--json] TEMPLATE\n"
      "                              explain a template and warn about its mistakes\n"
      "  sequence list|show|set|reset [options] [EVENT_ID [N]]\n"
      "                              see, set and reset the events' sequence numbers\n"
      "\n"
      "Run 'quillmark COMMAND --help' for the options of a command.\n",
      out);
}

const tool_options::command quillmark_command{"quillmark", {}, print_usage, true};

struct subcommand {
  const char* name;
  int (*run)(int argc, char** argv);
};

constexpr subcommand subcommands[] = {
    {"expand", quillmark_tool::run_expand},
    {"modifiers", quillmark_tool::run_modifiers},
    {"check", quillmark_tool::run_check},
    {"sequence", quillmark_tool::run_sequence},
};

}  // namespace

int main(int argc, char** argv) {
  // What the library logs is shown where it happens, on standard error (and
  // in the system log where there is one); its debug messages stay out.
  openlog("quillmark", LOG_PERROR, LOG_USER);
  setlogmask(LOG_UPTO(LOG_INFO));

  std::vector<const char*> operands;
  const auto no_options = [](int, const char*) -> std::optional<int> { return std::nullopt; };
  if (const auto status =
          tool_options::parse(quillmark_command, argc, argv, no_options, operands)) {
    return *status;
  }
  if (operands.empty()) {
    print_usage(stderr);
    return tool_options::bad_usage;
  }
  // The command's own argv starts at its name, which getopt takes as argv[0].
  const int first = argc - static_cast<int>(operands.size());
  for (const subcommand& c : subcommands) {
    if (std::strcmp(operands.front(), c.name) == 0) return c.run(argc - first, argv + first);
  }
  return tool_options::usage_error(quillmark_command, "unknown command", operands.front());
}
