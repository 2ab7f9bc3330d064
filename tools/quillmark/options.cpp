// SPDX-License-Identifier: MIT
#include "options.hpp"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#if !defined(QUILLMARK_VERSION) || !defined(QUILLMARK_COPYRIGHT)
#error "the build defines QUILLMARK_VERSION and QUILLMARK_COPYRIGHT (from LICENSE)"
#endif

namespace tool_options {
namespace {

// Ids for the two built-in options. They must differ from what getopt_long itself returns (-1 at
// the end, 1 for an operand, '?', ':' and option letters) and from every id that a command uses.
constexpr int help_id = -1000;
constexpr int version_id = -1001;

// The option as the user wrote it, without a joined value: "--size", "-s".
std::string written_option(const char* element, int short_option) {
  // The name is cut at the first "=": "--size=5" gives "--size". Anything that does not start with
  // "--" is named by its letter instead, so "-s5" gives "-s".
  if (element != nullptr && std::strncmp(element, "--", 2) == 0) {
    return std::string(element, std::strcspn(element, "="));
  }
  return std::string("-") + static_cast<char>(short_option);
}

// The long options whose names start with what was written after "--".
std::vector<std::string> candidates(const command& cmd, std::string_view written) {
  // Stays empty for a short option, which cannot be abbreviated.
  std::vector<std::string> names;
  if (!written.starts_with("--")) return names;
  written.remove_prefix(2);
  for (const option& o : cmd.options) {
    if (std::string_view(o.name).starts_with(written)) names.push_back(std::string("--") + o.name);
  }
  // parse() adds these two to getopt's table itself, so they are not in cmd.options, yet an
  // abbreviation can collide with them too.
  for (const char* builtin : {"help", "version"}) {
    if (std::string_view(builtin).starts_with(written)) {
      names.push_back(std::string("--") + builtin);
    }
  }
  return names;
}

// Turns getopt's result into one message and bad_usage. ':' means that a value is missing; '?'
// covers the rest, which is told apart below: a value that is not taken, an ambiguous
// abbreviation, or an unknown option.
int bad_option(const command& cmd, int result, const char* element) {
  const std::string written = written_option(element, optopt);
  if (result == ':') return usage_error(cmd, "option '" + written + "' needs a value");
  // For a known long option with an unwanted value, getopt_long leaves that option's id in optopt;
  // for an unknown one it leaves 0. So "--json=1" is reported here where --json exists, while
  // "--bogus=1" goes on to the checks below.
  if (optopt != 0 && element != nullptr && std::strchr(element, '=') != nullptr &&
      std::strncmp(element, "--", 2) == 0) {
    return usage_error(cmd, "option '" + written + "' takes no value");
  }
  // Only two or more matches mean ambiguity, because getopt_long would have accepted a single one.
  // "--e" with both --event and --example in the table lists both names.
  const std::vector<std::string> names = candidates(cmd, written);
  if (names.size() > 1) {
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    return usage_error(cmd, "ambiguous option '" + written + "' (" + list + ")");
  }
  return usage_error(cmd, "unknown option '" + written + "'");
}

// "PROGRAM VERSION", the copyright and the licence, as GNU programs print
// them.
void print_version(const command& cmd) {
  const std::string_view program = cmd.program;  // "quillmark expand" is quillmark's
  // Without a blank, find() gives npos and substr() keeps the whole name.
  const std::string_view name = program.substr(0, program.find(' '));
  std::printf(
      "%.*s %s\n"
      "Copyright (C) %s\n"
      "License MIT: the MIT License <https://spdx.org/licenses/MIT.html>.\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n",
      static_cast<int>(name.size()), name.data(), QUILLMARK_VERSION, QUILLMARK_COPYRIGHT);
}

}  // namespace

// Builds getopt's tables from cmd and then hands over the options one at a time. The handler runs
// during parsing, so what earlier options did has already happened when a later one is refused.
// Callers may rely on operands being complete only when nothing is returned.
std::optional<int> parse(const command& cmd, int argc, char** argv, const option_handler& on_option,
                         std::vector<const char*>& operands) {
  std::vector<struct ::option> table;
  // "-": operands come back in place (as 1), whatever POSIXLY_CORRECT says;
  // "+": the first operand ends the options.
  std::string short_options = cmd.options_first ? "+:h" : "-:h";
  for (const option& o : cmd.options) {
    // With a null flag pointer, getopt_long returns the id itself.
    table.push_back({o.name, o.takes_value ? required_argument : no_argument, nullptr, o.id});
    if (o.short_name != '\0') {
      short_options += o.short_name;
      if (o.takes_value) short_options += ':';
    }
  }
  table.push_back({"help", no_argument, nullptr, help_id});
  table.push_back({"version", no_argument, nullptr, version_id});
  // getopt_long finds the end of the table by this entry of zeros.
  table.push_back({nullptr, 0, nullptr, 0});

  optind = 0;  // 0 makes glibc start afresh, also after an earlier parse
  // Silences getopt's own messages; bad_option writes them instead.
  opterr = 0;
  for (;;) {
    const int result = getopt_long(argc, argv, short_options.c_str(), table.data(), nullptr);
    if (result == -1) break;
    // With the leading "-", getopt returns each operand as 1 with its text in optarg. An option id
    // of 1 would therefore be taken for an operand.
    if (result == 1) {
      operands.push_back(optarg);
      continue;
    }
    // The argument getopt finished last, for the message. When "--root" is the last word and lacks
    // its value, optind equals argc and this is "--root".
    const char* element = optind >= 1 && optind - 1 < argc ? argv[optind - 1] : nullptr;
    if (result == '?' || result == ':') return bad_option(cmd, result, element);
    // Ends at once: later arguments are not looked at, but a bad option before --help has already
    // ended the command with 2.
    if (result == 'h' || result == help_id) {
      cmd.print_help(stdout);
      return finish_output(cmd.program, done);
    }
    if (result == version_id) {
      print_version(cmd);
      return finish_output(cmd.program, done);
    }
    int id = result;
    // A short option comes back as its letter and a long one as its id. The letter is translated,
    // so that the handler sees one id for both spellings.
    for (const option& o : cmd.options) {
      if (o.short_name != '\0' && o.short_name == result) id = o.id;
    }
    if (const std::optional<int> status = on_option(id, optarg)) return status;
  }
  // Collects what getopt did not return: the arguments after "--", or with "+" everything from the
  // first operand on, including options meant for a subcommand.
  for (int i = optind; i < argc; ++i) operands.push_back(argv[i]);
  return std::nullopt;
}

int usage_error(const command& cmd, const std::string& message, const char* value) {
  if (value != nullptr) {
    std::fprintf(stderr, "%s: %s: '%s'\n", cmd.program, message.c_str(), value);
  } else {
    std::fprintf(stderr, "%s: %s\n", cmd.program, message.c_str());
  }
  std::fprintf(stderr, "Try '%s --help'.\n", cmd.program);
  return bad_usage;
}

std::optional<long long> whole_number(const char* text, long long min, long long max) {
  // strtoll would skip leading blanks and accept "+", so the first character is checked
  // beforehand: " 5" and "+5" are refused.
  if (text == nullptr || !(*text == '-' || (*text >= '0' && *text <= '9'))) return std::nullopt;
  // Refuses "-0" as well, although its value would be in range.
  if (*text == '-' && min >= 0) return std::nullopt;
  // strtoll reports overflow only through errno and does not clear it on success, so an old value
  // would look like a failure.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

// 4294967296 is refused by the range check, so the cast never cuts a number short.
std::optional<uint32_t> unsigned_32(const char* text) {
  const std::optional<long long> n = whole_number(text, 0, UINT32_MAX);
  if (!n) return std::nullopt;
  return static_cast<uint32_t>(*n);
}

std::optional<double> real_number(const char* text) {
  // strtod would skip leading blanks, so they are refused here.
  if (text == nullptr || *text == '\0' || std::strchr(" \t\n\v\f\r", *text) != nullptr) {
    return std::nullopt;
  }
  // Cleared so that ERANGE below can only come from this call. "1e999" gives infinity with ERANGE
  // and is refused; "inf" gives infinity without it and is accepted.
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // ERANGE on a value too small to hold is no fault: it reads as 0 or a
  // denormal; too large is.
  if (end == text || *end != '\0' || (errno == ERANGE && std::isinf(value))) return std::nullopt;
  return value;
}

std::optional<int> read_template(const command& cmd, const char* operand, std::string& text) {
  // The size and NUL checks below are for standard input only; an argument is a C string and
  // cannot hold a NUL.
  if (std::strcmp(operand, "-") != 0) {
    text = operand;
    return std::nullopt;
  }
  text.clear();
  char block[4096];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
    if (n == 0) break;
    if (n < 0) {
      // A signal that interrupts the read is no error; the read is tried again.
      if (errno == EINTR) continue;
      std::fprintf(stderr, "%s: cannot read the template from standard input: %s\n", cmd.program,
                   std::strerror(errno));
      return failed;
    }
    text.append(block, static_cast<std::size_t>(n));
    // One byte more than the limit may be the final line end.
    if (text.size() > template_limit + 1) break;
  }
  // Removed before the size check, so 65536 bytes plus a line end are accepted. Only one goes: a
  // text ending in two line ends keeps the first.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.size() > template_limit) {
    return usage_error(cmd, "the template on standard input is longer than " +
                                std::to_string(template_limit) + " bytes");
  }
  if (text.find('\0') != std::string::npos) {
    return usage_error(cmd, "the template on standard input holds a NUL byte");
  }
  return std::nullopt;
}

bool output_delivered(const char* program) {
  errno = 0;
  // ferror is asked as well because an earlier write may have failed even though this last flush
  // succeeds. In that case errno may still be 0, and the message falls back to "write error".
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    const int error = errno;
    std::fprintf(stderr, "%s: cannot write the output: %s\n", program,
                 error != 0 ? std::strerror(error) : "write error");
    return false;
  }
  return true;
}

}  // namespace tool_options
