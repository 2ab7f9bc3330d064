// quillmark expand: builds a naming context the way an action program does
// and prints the names that a template gives.
#include <getopt.h>
#include <quillmark.h>
#include <sys/time.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "code_reference.hpp"
#include "commands.hpp"

namespace quillmark_tool {
namespace {

struct expand_options {
  // Context from arguments; without any of them, from the environment.
  const char* event = nullptr;
  const char* event_id = nullptr;
  const char* video_source = nullptr;
  const char* trigger = nullptr;
  const char* window = nullptr;
  const char* user_string = nullptr;
  const char* start_timestamp = nullptr;
  bool context_from_arguments = false;

  const char* file = nullptr;
  std::optional<struct timeval> time;
  const char* passthrough = nullptr;
  std::size_t size = 256;
  unsigned long count = 1;
  bool store = true;
  const char* format = nullptr;
};

void print_expand_help(std::FILE* out) {
  std::fputs(
      "usage: quillmark expand [options] TEMPLATE\n"
      "\n"
      "Prints the name that TEMPLATE gives. The naming context comes from the\n"
      "environment (QUILLMARK_EVENTNAME and the other QUILLMARK_* variables, or the\n"
      "legacy EVENTNAME, SEQNUM_FILE, ... variables), or from these options:\n"
      "  --event NAME            event name (#e); required with the options below\n"
      "  --event-id ID           event id: names the sequence files, loads the number\n"
      "  --video-source N        video source (#v, #V)\n"
      "  --trigger T             trigger (#t)\n"
      "  --window NAME           motion window name (#w)\n"
      "  --user-string S         user string (#u)\n"
      "  --start-timestamp S     start timestamp (#N)\n"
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
      "  --count N               print N names, advancing the sequence number between\n"
      "                          them (default 1)\n"
      "  --no-store              do not store the sequence number at the end\n"
      "  --help                  show this text\n"
      "\n"
      "Exit status: 0 done, 1 a name did not fit or no context could be made,\n"
      "2 bad usage.\n"
      "\n"
      "Codes:\n",
      out);
  for (const code_reference& ref : code_references()) {
    std::fprintf(out, "  %-6.*s %.*s\n", static_cast<int>(ref.code.size()), ref.code.data(),
                 static_cast<int>(ref.shows.size()), ref.shows.data());
  }
}

int usage_error(const char* message, const char* value = nullptr) {
  if (value != nullptr) {
    std::fprintf(stderr, "quillmark expand: %s: '%s'\n", message, value);
  } else {
    std::fprintf(stderr, "quillmark expand: %s\n", message);
  }
  std::fputs("Try 'quillmark expand --help'.\n", stderr);
  return 2;
}

// A whole decimal number in [min, max], nothing else.
std::optional<long long> parse_number(const char* text, long long min, long long max) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < min || value > max) return std::nullopt;
  return value;
}

std::optional<struct timeval> parse_time(const char* text) {
  std::string seconds(text);
  std::string micros = "0";
  if (const auto colon = seconds.find(':'); colon != std::string::npos) {
    micros = seconds.substr(colon + 1);
    seconds.resize(colon);
  }
  const auto s = parse_number(seconds.c_str(), LONG_MIN, LONG_MAX);
  const auto us = parse_number(micros.c_str(), 0, 999999);
  if (!s || !us) return std::nullopt;
  struct timeval tv {};
  tv.tv_sec = static_cast<time_t>(*s);
  tv.tv_usec = static_cast<suseconds_t>(*us);
  return tv;
}

enum option_id {
  opt_event = 256,
  opt_event_id,
  opt_video_source,
  opt_trigger,
  opt_window,
  opt_user_string,
  opt_start_timestamp,
  opt_file,
  opt_time,
  opt_passthrough,
  opt_size,
  opt_count,
  opt_no_store,
  opt_help,
};

constexpr struct option long_options[] = {
    {"event", required_argument, nullptr, opt_event},
    {"event-id", required_argument, nullptr, opt_event_id},
    {"video-source", required_argument, nullptr, opt_video_source},
    {"trigger", required_argument, nullptr, opt_trigger},
    {"window", required_argument, nullptr, opt_window},
    {"user-string", required_argument, nullptr, opt_user_string},
    {"start-timestamp", required_argument, nullptr, opt_start_timestamp},
    {"file", required_argument, nullptr, opt_file},
    {"time", required_argument, nullptr, opt_time},
    {"passthrough", required_argument, nullptr, opt_passthrough},
    {"size", required_argument, nullptr, opt_size},
    {"count", required_argument, nullptr, opt_count},
    {"no-store", no_argument, nullptr, opt_no_store},
    {"help", no_argument, nullptr, opt_help},
    {nullptr, 0, nullptr, 0},
};

// Parses argv into options; returns an exit status when the command is done.
std::optional<int> parse_expand_options(int argc, char** argv, expand_options& o) {
  optind = 1;
  opterr = 0;
  for (;;) {
    const int previous = optind;
    const int id = getopt_long(argc, argv, "+", long_options, nullptr);
    if (id == -1) break;
    switch (id) {
      case opt_event:
        o.event = optarg;
        break;
      case opt_event_id:
        o.event_id = optarg;
        break;
      case opt_video_source:
        o.video_source = optarg;
        break;
      case opt_trigger:
        o.trigger = optarg;
        break;
      case opt_window:
        o.window = optarg;
        break;
      case opt_user_string:
        o.user_string = optarg;
        break;
      case opt_start_timestamp:
        o.start_timestamp = optarg;
        break;
      case opt_file:
        o.file = optarg;
        break;
      case opt_time:
        o.time = parse_time(optarg);
        if (!o.time) return usage_error("--time needs SECONDS[:MICROSECONDS]", optarg);
        break;
      case opt_passthrough:
        o.passthrough = optarg;
        break;
      case opt_size: {
        const auto n = parse_number(optarg, 0, 1 << 20);
        if (!n) return usage_error("--size needs a number from 0 to 1048576", optarg);
        o.size = static_cast<std::size_t>(*n);
        break;
      }
      case opt_count: {
        const auto n = parse_number(optarg, 1, 1000000);
        if (!n) return usage_error("--count needs a number from 1 to 1000000", optarg);
        o.count = static_cast<unsigned long>(*n);
        break;
      }
      case opt_no_store:
        o.store = false;
        break;
      case opt_help:
        print_expand_help(stdout);
        return 0;
      default: {
        const char* bad = argv[previous];
        return usage_error(
            optopt != 0 || id == ':' ? "option needs a value or is unknown" : "unknown option",
            bad);
      }
    }
  }
  o.context_from_arguments = o.event || o.event_id || o.video_source || o.trigger || o.window ||
                             o.user_string || o.start_timestamp;
  if (o.context_from_arguments && o.event == nullptr) {
    return usage_error("--event is required with the other context options");
  }
  if (o.file && o.time) return usage_error("--file and --time exclude each other");
  if (o.file && o.passthrough) return usage_error("--passthrough cannot be used with --file");
  if (optind != argc - 1) return usage_error("expected exactly one TEMPLATE");
  o.format = argv[optind];
  return std::nullopt;
}

quillmark_ctx* make_context(const expand_options& o) {
  if (!o.context_from_arguments) return quillmark_init();
  return quillmark_init_event_name(o.event, o.event_id, o.video_source, o.trigger, o.window,
                                   o.user_string, o.start_timestamp);
}

int expand_once(const expand_options& o, quillmark_ctx* ctx, char* dst, std::size_t size) {
  if (o.file != nullptr) return quillmark(dst, size, o.format, ctx, o.file);
  struct timeval now {};
  if (!o.time) gettimeofday(&now, nullptr);
  const struct timeval* tv = o.time ? &*o.time : &now;
  return formatstring_full(dst, size, o.format, ctx, tv, o.passthrough);
}

// A result of 0 also stands for an empty name; it is a failure when the
// library left text behind, or when a larger buffer would hold the name.
bool did_not_fit(const expand_options& o, quillmark_ctx* ctx, int result, const char* dst) {
  if (result != 0 || o.format[0] == '\0' || o.size == 0) return false;
  if (dst[0] != '\0') return true;
  std::vector<char> larger(o.size * 2 + 4096);
  return expand_once(o, ctx, larger.data(), larger.size()) != 0;
}

}  // namespace

int run_expand(int argc, char** argv) {
  expand_options o;
  if (const auto status = parse_expand_options(argc, argv, o)) return *status;

  quillmark_ctx* ctx = make_context(o);
  if (ctx == nullptr) {
    std::fputs(
        "quillmark expand: no naming context could be made (no event name, or the "
        "event's sequence file cannot be used; see the system log)\n",
        stderr);
    return 1;
  }
  std::vector<char> dst(o.size + 1, '\0');  // one spare byte keeps it terminated for size 0
  int status = 0;
  for (unsigned long i = 0; i < o.count; ++i) {
    if (i > 0) quillmark_nextstring(ctx);
    dst[0] = '\0';
    const int result = expand_once(o, ctx, dst.data(), o.size);
    std::printf("%s\n", dst.data());
    if (did_not_fit(o, ctx, result, dst.data())) {
      std::fprintf(stderr, "quillmark expand: the name does not fit in %zu bytes\n", o.size);
      status = 1;
    }
  }
  std::fflush(stdout);
  if (o.store) {
    quillmark_exit(ctx);
  } else {
    quillmark_free(ctx);
  }
  return status;
}

}  // namespace quillmark_tool
