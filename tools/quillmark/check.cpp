// quillmark check: what each piece of a template is, and what to fix.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "commands.hpp"
#include "json.hpp"
#include "template_check.hpp"

namespace quillmark_tool {
namespace {

void print_check_help(std::FILE* out) {
  std::fputs(
      "usage: quillmark check [--size N] [--json] TEMPLATE\n"
      "\n"
      "Walks TEMPLATE with the expander's own scanner and prints each piece: literal\n"
      "text, a % code, a # code, a pair copied unchanged because no code exists, or a\n"
      "code that ends the template early. It warns, with the position (counting from\n"
      "1), about codes without a handler, codes withheld or not servable on this\n"
      "camera now, bad suffixes of #T #U #J and the sensor codes, % conversions that\n"
      "strftime does not define, characters that many file systems refuse, and, with\n"
      "--size, names that may not fit in a buffer of N bytes.\n"
      "\n"
      "  --size N   the output buffer size, terminator included\n"
      "  --json     the same as JSON\n"
      "\n"
      "Exit status: 0 nothing to warn about, 1 warnings, 2 bad usage.\n",
      out);
}

int usage_error(const char* message) {
  std::fprintf(stderr, "quillmark check: %s\nTry 'quillmark check --help'.\n", message);
  return 2;
}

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
  return "";
}

void print_text(const check_report& report) {
  for (const check_piece& piece : report.pieces) {
    std::printf("%4zu  %-10s %-8s %s\n", piece.position, piece.text.c_str(), kind_name(piece.type),
                piece.meaning.c_str());
  }
  for (const check_warning& w : report.warnings) {
    std::printf("warning: position %zu: %s\n", w.position, w.message.c_str());
  }
  std::printf("longest name: %s%zu characters\n", report.unbounded ? "at least " : "",
              report.longest_converted);
}

void print_json(const char* format, const check_report& report) {
  std::printf("{\"template\":%s,\"pieces\":[", json_string(format).c_str());
  const char* separator = "";
  for (const check_piece& piece : report.pieces) {
    std::printf("%s{\"position\":%zu,\"text\":%s,\"kind\":\"%s\",\"meaning\":%s}", separator,
                piece.position, json_string(piece.text).c_str(), kind_name(piece.type),
                json_string(piece.meaning).c_str());
    separator = ",";
  }
  std::printf("],\"warnings\":[");
  separator = "";
  for (const check_warning& w : report.warnings) {
    std::printf("%s{\"position\":%zu,\"text\":%s,\"message\":%s}", separator, w.position,
                json_string(w.text).c_str(), json_string(w.message).c_str());
    separator = ",";
  }
  std::printf("],\"longest\":%zu,\"longest_before_strftime\":%zu,\"unbounded\":%s}\n",
              report.longest_converted, report.longest_scan, report.unbounded ? "true" : "false");
}

}  // namespace

int run_check(int argc, char** argv) {
  std::optional<std::size_t> size;
  bool json = false;
  const char* format = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0) {
      print_check_help(stdout);
      return 0;
    }
    if (std::strcmp(arg, "--json") == 0) {
      json = true;
    } else if (std::strcmp(arg, "--size") == 0) {
      if (++i == argc) return usage_error("--size needs a number");
      char* end = nullptr;
      const unsigned long long n = std::strtoull(argv[i], &end, 10);
      if (*argv[i] == '\0' || *argv[i] == '-' || *end != '\0' || n > (1u << 20)) {
        return usage_error("--size needs a number from 0 to 1048576");
      }
      size = static_cast<std::size_t>(n);
    } else if (std::strcmp(arg, "--") == 0 && i + 2 == argc) {
      format = argv[++i];
    } else if (arg[0] == '-' && arg[1] == '-') {
      return usage_error("unknown option");
    } else if (format == nullptr) {
      format = arg;
    } else {
      return usage_error("expected exactly one TEMPLATE");
    }
  }
  if (format == nullptr) return usage_error("expected exactly one TEMPLATE");
  const check_report report = check_template(format, offered_codes(), size);
  if (json) {
    print_json(format, report);
  } else {
    print_text(report);
  }
  return report.warnings.empty() ? 0 : 1;
}

}  // namespace quillmark_tool
