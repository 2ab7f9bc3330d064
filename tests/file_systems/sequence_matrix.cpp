// SPDX-License-Identifier: MIT
// The sequence files' store on one real file system, the one DIR lies on:
// which way of the store it forces, stores whose every call fails (ENOSPC,
// EIO), storing processes killed at random moments, 8 processes of two PID
// namespaces (one without /proc) storing two events at once, and a maximum
// file once the file system is remounted read-only. After everything: the
// file holds the old number or the new one in a form the constructors
// read, the next construction succeeds, once another store of the
// directory has run no file of the library's own is left, nothing appears
// outside DIR, and no event ever gets another event's number.
// scripts/sequence-matrix runs it on each file system in the camera in a
// box; the suite runs it on a tmpfs of its own.
//   sequence_matrix [--dir DIR] [--mount-point MP] [--name NAME] [--way WAY]
//                   [--kills N] [--rounds N] [--tmpfs]
// WAY: unnamed, private_link, private_rename, last or any (the default).
// --mount-point MP: DIR's file system is mounted there; the read-only step
// remounts it (as root). --tmpfs: DIR is a tmpfs of a mount namespace of
// the program's own (as root; otherwise a temporary folder, and no
// read-only step). Prints one line per step and "NAME: N bad states";
// exits 1 when there is one.
#include <fcntl.h>
#include <quillmark.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "context/private_name.hpp"
#include "platform/paths.hpp"
#include "support/file_faults.hpp"
#include "support/syslog_capture.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using qm::test::file_faults::call;
using qm::test::file_faults::fault;

struct options {
  std::string dir;
  std::string mount_point;
  std::string name = "this file system";
  std::string way = "any";
  int kills = 100;
  int rounds = 20;
  bool tmpfs = false;
};

options opt;
int bad = 0;  // bad states seen

void report_bad(const std::string& what) {
  ++bad;
  if (bad <= 20) std::printf("  BAD: %s\n", what.c_str());
}

std::string text_of(uint32_t number, bool keyed) {
  return keyed ? "NUMBER=" + std::to_string(number) : std::to_string(number) + "\n";
}

// One store of the matrix: the keyed file or the legacy one, missing or
// holding a number before, and the number stored.
struct store_case {
  const char* name;
  bool keyed;
  bool first;
  uint32_t old_number;
  uint32_t new_number;
};

constexpr store_case store_cases[] = {
    {"keyed first", true, true, 0, 10},      {"keyed 9 to 10", true, false, 9, 10},
    {"keyed 100 to 7", true, false, 100, 7}, {"legacy first", false, true, 0, 10},
    {"legacy 9 to 10", false, false, 9, 10}, {"legacy 100 to 7", false, false, 100, 7},
};

std::string seq_path(const store_case& c) {
  return opt.dir + (c.keyed ? "matrix.seq" : "legacy.seq");
}

quillmark_ctx* open_context(const store_case& c) {
  if (c.keyed) {
    return quillmark_init_event_name("Front", "matrix", nullptr, nullptr, nullptr, nullptr,
                                     nullptr);
  }
  setenv("SEQNUM_FILE", seq_path(c).c_str(), 1);
  return quillmark_init();
}

void put_old_file(const store_case& c) {
  std::error_code ignored_error;
  fs::remove(seq_path(c), ignored_error);
  if (!c.first) qm::test::write_file(seq_path(c), text_of(c.old_number, c.keyed));
}

// What the file holds: "missing", "old", "old, lengthened" (line ends
// after the old number: a growing store's first step), "new", "new, not
// yet cut" (a line end after the new number and the tail of the old one),
// or what is wrong with it.
std::string file_state(const store_case& c) {
  const std::string path = seq_path(c);
  if (!fs::exists(path)) return "missing";
  const std::string content = qm::test::read_file(path);
  if (content == text_of(c.new_number, c.keyed)) return "new";
  const std::string old = text_of(c.old_number, c.keyed);
  if (!c.first && content == old) return "old";
  if (!c.first && content.size() > old.size() && content.rfind(old, 0) == 0 &&
      content.find_first_not_of('\n', old.size()) == std::string::npos) {
    return "old, lengthened";
  }
  const std::string cut_at = text_of(c.new_number, c.keyed) + (c.keyed ? "\n" : "");
  if (!c.first && content.rfind(cut_at, 0) == 0 && content.size() <= 10) return "new, not yet cut";
  return "broken \"" + content + "\"";
}

// The files of the matrix's events in DIR (and the folder that mkfs.ext4 makes).
const std::set<std::string> known_files = {"matrix.seq", "legacy.seq", "next.seq",
                                           "a.seq",      "b.seq",      "limited.maxseq",
                                           "ro.seq",     "lost+found"};

void check_nothing_left(const std::string& what);

// The checks after a store that something stopped: the file holds the old
// number or the new one, the next construction reads it, and after a store
// of another event of the directory nothing else is left.
void check_after(const store_case& c, const std::string& what) {
  const std::string state = file_state(c);
  const bool file_ok = c.first ? state == "missing" || state == "new"
                               : state == "old" || state == "old, lengthened" || state == "new" ||
                                     state == "new, not yet cut";
  if (!file_ok) report_bad(what + ": file " + state);
  quillmark_ctx* ctx = open_context(c);
  if (ctx == nullptr) {
    report_bad(what + ": the next construction failed");
  } else {
    const uint32_t n = ctx->sequence_number;
    if (n != c.new_number && n != (c.first ? 1 : c.old_number)) {
      report_bad(what + ": the next construction read " + std::to_string(n));
    }
    quillmark_free(ctx);
  }
  check_nothing_left(what);
}

// A store of another event of the directory, which removes the private
// names of stores that are gone: then no file but the events' is left.
void check_nothing_left(const std::string& what) {
  quillmark_exit(
      quillmark_init_event_name("Front", "next", nullptr, nullptr, nullptr, nullptr, nullptr));
  for (const auto& entry : fs::directory_iterator(opt.dir)) {
    const std::string name = entry.path().filename().string();
    if (known_files.count(name) == 0) {
      report_bad(what + ": left " + name);
      fs::remove(entry.path());
    }
  }
}

// The way a first store's trace took: what gave the file its name, the
// first link or rename that succeeded (a call without "=ERROR"), or none.
std::string way_of(const std::string& trace) {
  bool unnamed_file = false;  // the last file made was an unnamed one
  for (const std::string& word : qm::test::file_faults::calls_of(trace)) {
    if (word == "open(tmpfile)") unnamed_file = true;
    if (word.rfind("open(excl)", 0) == 0) unnamed_file = false;
    if (word == "linkat") return unnamed_file ? "unnamed" : "private_link";
    if (word == "rename(noreplace)") return "private_rename";
  }
  return "last";
}

std::string traced_first_store() {
  put_old_file(store_cases[0]);
  quillmark_ctx* ctx = open_context(store_cases[0]);
  if (ctx == nullptr) return "construction failed";
  quillmark_set_sequence_number(ctx, 10);
  qm::test::file_faults::plan({});
  quillmark_exit(ctx);
  const std::string trace = qm::test::file_faults::trace();
  qm::test::file_faults::clear();
  if (file_state(store_cases[0]) != "new") report_bad("the traced first store stored nothing");
  return trace;
}

// Runs body in a child process; its exit status, or -1 when it was killed.
template <class F>
int in_child(F body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A mount namespace of the process's own in which /proc is hidden (an
// empty tmpfs over it), as a container may run.
bool hide_proc() {
  return unshare(CLONE_NEWNS) == 0 &&
         mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("none", "/proc", "tmpfs", 0, "size=4k") == 0;
}

void step_way() {
  const std::string trace = traced_first_store();
  const std::string way = way_of(trace);
  std::printf("way: %s\n  trace: %s\n", way.c_str(), trace.c_str());
  if (opt.way != "any" && way != opt.way)
    report_bad("the first store took the way " + way + ", not " + opt.way);
  // Where /proc is hidden, no unnamed file can be linked: the next way.
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return;
  const int status = in_child([&] {
    close(pipe_fds[0]);
    if (!hide_proc()) return 77;
    const std::string hidden = traced_first_store();
    const std::string line = way_of(hidden) + "\n  trace: " + hidden;
    return write(pipe_fds[1], line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0
                                                                                             : 1;
  });
  close(pipe_fds[1]);
  char text[4096] = {};
  const ssize_t got = read(pipe_fds[0], text, sizeof text - 1);
  close(pipe_fds[0]);
  if (status == 77) {
    std::printf("way without /proc: not tried (no mount namespace)\n");
  } else if (status != 0 || got <= 0) {
    report_bad("the store without /proc failed");
  } else {
    std::printf("way without /proc: %s\n", text);
  }
}

// Every call of each store fails once, with ENOSPC and with EIO.
void step_faults() {
  int stores = 0;
  for (const store_case& c : store_cases) {
    put_old_file(c);
    quillmark_ctx* counting = open_context(c);
    if (counting == nullptr) {
      report_bad(std::string(c.name) + ": construction failed");
      continue;
    }
    quillmark_set_sequence_number(counting, c.new_number);
    qm::test::file_faults::plan({});
    quillmark_exit(counting);
    const int calls = qm::test::file_faults::calls();
    for (int n = 1; n <= calls; ++n) {
      for (const int error : {ENOSPC, EIO}) {
        put_old_file(c);
        quillmark_ctx* ctx = open_context(c);
        if (ctx == nullptr) {
          report_bad(std::string(c.name) + ": construction failed");
          continue;
        }
        quillmark_set_sequence_number(ctx, c.new_number);
        qm::test::file_faults::plan({fault{.at = n, .error = error}});
        quillmark_exit(ctx);
        const std::string trace = qm::test::file_faults::trace();
        qm::test::file_faults::clear();
        ++stores;
        check_after(c, std::string(c.name) + ", call " + std::to_string(n) + " fails with " +
                           strerrorname_np(error) + " (" + trace + ")");
      }
    }
  }
  qm::test::clear_log();
  std::printf("faults: %d stores, each with one call failing (ENOSPC or EIO)\n", stores);
}

// How long quillmark_exit takes here, on average.
double seconds_of_a_store() {
  constexpr int samples = 10;
  double total = 0;
  for (int i = 0; i < samples; ++i) {
    const store_case& c = store_cases[static_cast<std::size_t>(i) % std::size(store_cases)];
    put_old_file(c);
    quillmark_ctx* ctx = open_context(c);
    if (ctx == nullptr) continue;
    quillmark_set_sequence_number(ctx, c.new_number);
    const auto start = std::chrono::steady_clock::now();
    quillmark_exit(ctx);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return total / samples;
}

// Storing processes killed with SIGKILL at a random moment of their store.
void step_kills() {
  std::mt19937 random(static_cast<unsigned>(time(nullptr)) ^ static_cast<unsigned>(getpid()));
  const double store_time = seconds_of_a_store();
  std::uniform_int_distribution<long> delay_ns(0, static_cast<long>(store_time * 1.5e9));
  int killed = 0;
  for (int i = 0; i < opt.kills; ++i) {
    const store_case& c = store_cases[static_cast<std::size_t>(i) % std::size(store_cases)];
    put_old_file(c);
    int ready[2];
    if (pipe(ready) != 0) return;
    const pid_t child = fork();
    if (child == 0) {
      close(ready[0]);
      quillmark_ctx* ctx = open_context(c);
      if (ctx == nullptr) _exit(1);
      quillmark_set_sequence_number(ctx, c.new_number);
      if (write(ready[1], "s", 1) != 1) _exit(1);
      quillmark_exit(ctx);
      _exit(0);
    }
    close(ready[1]);
    char byte;
    const bool storing = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (storing) {
      const long ns = delay_ns(random);
      const timespec pause{ns / 1000000000, ns % 1000000000};
      nanosleep(&pause, nullptr);
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (!storing) report_bad(std::string(c.name) + ": the storing process could not construct");
    if (WIFSIGNALED(status)) ++killed;
    check_after(c, std::string(c.name) + ", killed " + std::to_string(i));
  }
  qm::test::clear_log();
  std::printf(
      "kills: %d storing processes, %d killed before their store ended (a store takes %.1f ms)\n",
      opt.kills, killed, store_time * 1e3);
}

// The numbers each event's runs store: one digit repeated, each of its own
// length, and no number of one event is a number of the other.
constexpr uint32_t numbers_of_a[] = {2, 33, 444, 5555};
constexpr uint32_t numbers_of_b[] = {66666, 777777, 8888888, 99999999};

bool stored_for(const char* event, uint32_t n) {
  const auto& numbers = event[0] == 'a' ? numbers_of_a : numbers_of_b;
  return n == 1 || std::find(std::begin(numbers), std::end(numbers), n) != std::end(numbers);
}

// One process of a container: rounds of runs of events a and b; now and
// then it deletes a file first, so that first stores race with later
// ones. Exits with the count of bad runs (at most 100).
int container_process(int index) {
  int bad_runs = 0;
  for (int round = 0; round < opt.rounds; ++round) {
    for (const char* event : {"a", "b"}) {
      if ((round + index) % 5 == 0) unlink((opt.dir + event + ".seq").c_str());
      quillmark_ctx* ctx =
          quillmark_init_event_name("Front", event, nullptr, nullptr, nullptr, nullptr, nullptr);
      if (ctx == nullptr) {
        ++bad_runs;
        continue;
      }
      if (!stored_for(event, ctx->sequence_number)) ++bad_runs;
      const auto& numbers = event[0] == 'a' ? numbers_of_a : numbers_of_b;
      quillmark_set_sequence_number(ctx, numbers[static_cast<std::size_t>(round + index) % 4]);
      quillmark_exit(ctx);
    }
  }
  return std::min(bad_runs, 100);
}

// Two PID namespaces (containers), four processes in each; in the second
// /proc is hidden.
void step_containers() {
  std::vector<pid_t> containers;
  bool namespaces = true;
  for (int group = 0; group < 2; ++group) {
    const pid_t outer = fork();
    if (outer == 0) {
      // The first process forked into a new PID namespace is its pid 1,
      // which must outlive the others: it starts them and waits for them.
      const bool own = unshare(CLONE_NEWPID) == 0;
      const pid_t init = fork();
      if (init == 0) {
        const bool hidden = group == 0 || hide_proc();
        std::vector<pid_t> processes;
        for (int p = 0; p < 4; ++p) {
          const pid_t child = fork();
          if (child == 0) _exit(container_process(group * 4 + p));
          processes.push_back(child);
        }
        int bad_runs = 0;
        for (const pid_t child : processes) {
          int status = 0;
          waitpid(child, &status, 0);
          bad_runs += WIFEXITED(status) ? WEXITSTATUS(status) : 50;
        }
        _exit(std::min(bad_runs, 100) + (own && hidden ? 0 : 128));
      }
      int status = 0;
      waitpid(init, &status, 0);
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 50);
    }
    containers.push_back(outer);
  }
  int bad_runs = 0;
  for (const pid_t outer : containers) {
    int status = 0;
    waitpid(outer, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 50;
    if (code >= 128) namespaces = false;
    bad_runs += code % 128;
  }
  for (int b = 0; b < bad_runs; ++b)
    report_bad("a run of a container read a wrong number or failed");
  for (const char* event : {"a", "b"}) {
    quillmark_ctx* ctx =
        quillmark_init_event_name("Front", event, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (ctx == nullptr || !stored_for(event, ctx->sequence_number)) {
      report_bad(std::string("event ") + event + " holds no number of its own at the end");
    }
    quillmark_free(ctx);
  }
  check_nothing_left("after the containers");
  qm::test::clear_log();
  std::printf("containers: 8 processes x %d rounds x 2 events, %s\n", opt.rounds,
              namespaces ? "4 in each of two PID namespaces, /proc hidden in the second"
                         : "no PID namespaces here (needs root): 8 processes of this one");
}

// The file system remounted read-only: the maximum still holds; a store
// says why it cannot write and changes nothing.
void step_read_only() {
  if (opt.mount_point.empty()) {
    std::printf("read-only: not tried (no mount point)\n");
    return;
  }
  qm::test::write_file(opt.dir + "limited.maxseq", "MAX=3");
  qm::test::write_file(opt.dir + "ro.seq", "NUMBER=3");
  sync();
  if (mount(nullptr, opt.mount_point.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    report_bad(std::string("cannot remount read-only: ") + std::strerror(errno));
    return;
  }
  qm::test::clear_log();
  quillmark_ctx* ctx =
      quillmark_init_event_name("Front", "limited", nullptr, nullptr, nullptr, nullptr, nullptr);
  std::string seen = "no context";
  if (ctx != nullptr) {
    seen = "maximum " + std::to_string(ctx->max_sequence_number);
    if (ctx->max_sequence_number != 3) report_bad("the read-only maximum was not read: " + seen);
    quillmark_exit(ctx);
  } else {
    report_bad("construction failed on the read-only file system");
  }
  const bool said_why = qm::test::logged().size() == 1 &&
                        qm::test::logged()[0].text.find(std::strerror(EROFS)) != std::string::npos;
  if (!said_why) report_bad("the store on the read-only file system did not say why");
  const std::string message = qm::test::logged().empty() ? "" : qm::test::logged()[0].text;
  if (mount(nullptr, opt.mount_point.c_str(), nullptr, MS_REMOUNT, nullptr) != 0) {
    report_bad(std::string("cannot remount read-write: ") + std::strerror(errno));
  }
  if (qm::test::read_file(opt.dir + "ro.seq") != "NUMBER=3")
    report_bad("a file changed while read-only");
  std::printf("read-only: %s, store: %s", seen.c_str(), message.c_str());
}

bool parse(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--tmpfs") {
      opt.tmpfs = true;
    } else if (has_value && arg == "--dir") {
      opt.dir = argv[++i];
    } else if (has_value && arg == "--mount-point") {
      opt.mount_point = argv[++i];
    } else if (has_value && arg == "--name") {
      opt.name = argv[++i];
    } else if (has_value && arg == "--way") {
      opt.way = argv[++i];
    } else if (has_value && arg == "--kills") {
      opt.kills = std::atoi(argv[++i]);
    } else if (has_value && arg == "--rounds") {
      opt.rounds = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "sequence_matrix: unknown or incomplete option '%s'\n", arg.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!parse(argc, argv)) return 2;
  setvbuf(stdout, nullptr, _IOLBF, 0);
  for (const char* v : {"QUILLMARK_MAXSEQ", "QUILLMARK_EVENTNAME", "MAXSEQ", "SEQNUM_FILE"})
    unsetenv(v);
  qm::test::temp_dir scratch;
  if (opt.dir.empty()) {
    opt.dir = scratch.dir() + "event/";
    fs::create_directories(opt.dir);
    if (opt.tmpfs && unshare(CLONE_NEWNS) == 0 &&
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        mount("matrix", opt.dir.c_str(), "tmpfs", 0, "size=1m") == 0) {
      opt.mount_point = opt.dir;
      opt.name = "tmpfs";
    }
  }
  if (opt.dir.back() != '/') opt.dir += '/';
  fs::create_directories(opt.dir);
  // Nothing may appear next to DIR.
  const fs::path outside = fs::path(opt.dir).parent_path().parent_path();
  std::set<std::string> before;
  for (const auto& entry : fs::directory_iterator(outside)) before.insert(entry.path().filename());
  qm::paths::sequence_dir = opt.dir.c_str();
  qm::paths::maximum_dir = opt.dir.c_str();

  std::printf("== %s: %s ==\n", opt.name.c_str(), opt.dir.c_str());
  step_way();
  step_faults();
  step_kills();
  step_containers();
  step_read_only();

  for (const auto& entry : fs::directory_iterator(outside)) {
    if (before.count(entry.path().filename()) == 0)
      report_bad("appeared outside: " + entry.path().string());
  }
  if (opt.tmpfs) umount2(opt.dir.c_str(), MNT_DETACH);
  std::printf("%s: %d bad states\n", opt.name.c_str(), bad);
  return bad == 0 ? 0 : 1;
}
