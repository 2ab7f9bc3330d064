// SPDX-License-Identifier: MIT
// The command line of every quillmark command and of vaultline: one
// getopt_long parser, so that -h/--help, --version, "--opt=value" and
// "--opt value", and the messages about bad options are the same
// everywhere.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tool_options {

// Exit statuses of every command.
inline constexpr int done = 0;
inline constexpr int failed = 1;
inline constexpr int bad_usage = 2;

struct option {
  const char* name;  // the long name, without "--"
  int id;            // handed to the command; a character for a short option
  bool takes_value;
  char short_name = '\0';  // '\0': none
};

struct command {
  const char* program;  // as messages name it: "quillmark expand"
  std::span<const option> options;
  void (*print_help)(std::FILE* out);
  // Options only before the first operand (a command name, or values that
  // may start with "-"); otherwise options and operands in any order.
  bool options_first = false;
};

// Called for every option in command-line order: returns nothing to go on,
// or the exit status to end with (the message printed, see usage_error).
using option_handler = std::function<std::optional<int>(int id, const char* value)>;

// Parses argv[1..] with getopt_long: each option goes to on_option, the
// operands are returned in order ("--" ends the options). -h and --help
// print the help on standard output and end with 0; --version prints
// "PROGRAM VERSION", the copyright and the licence (as GNU programs do)
// and ends with 0; an unknown option, an option without
// its value or with a value it does not take is named on standard error
// and ends with 2. Long options may be abbreviated while that is
// unambiguous.
std::optional<int> parse(const command& cmd, int argc, char** argv, const option_handler& on_option,
                         std::vector<const char*>& operands);

// "PROGRAM: MESSAGE: 'VALUE'" (the value only when given) and the hint to
// --help on standard error; returns bad_usage.
int usage_error(const command& cmd, const std::string& message, const char* value = nullptr);

// A whole decimal number in [min, max] and nothing else: no blanks, no
// sign on an unsigned range, no other characters.
std::optional<long long> whole_number(const char* text, long long min, long long max);
std::optional<uint32_t> unsigned_32(const char* text);
// A number as strtod reads it (decimal, exponent, "nan", "inf"), whole.
std::optional<double> real_number(const char* text);

// The largest template read from standard input.
inline constexpr std::size_t template_limit = 64 * 1024;

// The TEMPLATE operand: the text itself, or for "-" one template read from
// standard input (up to template_limit bytes; one final line end is not
// part of it). Returns the exit status when it cannot be had, the message
// printed: bad_usage for a template that is too long or holds a NUL byte,
// failed when standard input cannot be read.
std::optional<int> read_template(const command& cmd, const char* operand, std::string& text);

// Flushes standard output. When what was written did not all arrive (a
// full disk; a closed pipe when SIGPIPE is ignored, which otherwise ends
// the process first), says so on standard error and returns false.
bool output_delivered(const char* program);

// status, or failed when the output was not delivered.
inline int finish_output(const char* program, int status) {
  return output_delivered(program) ? status : failed;
}

}  // namespace tool_options
