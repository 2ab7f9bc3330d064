// quillmark: preview and inspect the names that a template gives.
#include <cstdio>
#include <cstring>

#include "commands.hpp"

namespace {

void print_usage(std::FILE* out) {
  std::fputs(
      "usage: quillmark COMMAND [options]\n"
      "\n"
      "commands:\n"
      "  expand [options] TEMPLATE   print the names a template gives\n"
      "  modifiers [--all] [--json]  list the codes this camera can serve\n"
      "  check [--size N] [--json] TEMPLATE\n"
      "                              explain a template and warn about its mistakes\n"
      "\n"
      "Run 'quillmark COMMAND --help' for the options of a command.\n",
      out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    print_usage(stderr);
    return 2;
  }
  const char* command = argv[1];
  if (std::strcmp(command, "expand") == 0) return quillmark_tool::run_expand(argc - 1, argv + 1);
  if (std::strcmp(command, "check") == 0) return quillmark_tool::run_check(argc - 1, argv + 1);
  if (std::strcmp(command, "modifiers") == 0) {
    return quillmark_tool::run_modifiers(argc - 1, argv + 1);
  }
  if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0) {
    print_usage(stdout);
    return 0;
  }
  std::fprintf(stderr, "quillmark: unknown command '%s'\n", command);
  print_usage(stderr);
  return 2;
}
