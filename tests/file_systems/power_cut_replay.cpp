// SPDX-License-Identifier: MIT
// The host's half of the power-cut lab: replays a block-level write log
// (dm-log-writes, recorded in the camera in a box while the lab's processes
// stored) onto the disk image it started from, to every state a power cut
// may leave (tests/file_systems/write_log.hpp), runs the repair a camera's
// boot runs on each (FSCK, e.g. "e2fsck -p"), and hands each repaired image
// to the box's half (power_cut_lab check), which mounts it and constructs:
// each state is QUEUE/N.img and a line "N<TAB>NAME<TAB>ALLOWED" of
// QUEUE/states, and the box answers with "N ok", "N bad: WHY" or "N
// removal: WHAT" (only the lab's own removal of a file left what a removal
// may leave on that file system: counted apart, no bad state of the
// library's stores) in QUEUE/results and removes the image. A state whose repaired image and
// allowed values another state had already is not handed on twice. Prints
// what was tried and the bad states, and exits 1 when there was one. With
// --planted the log is of stores with a fault planted in them: only the
// states during such a store are tried. With --must-find as well, the lab
// must find it: the states are tried until the first bad one, and it exits
// 1 when there was none. With --screen N (ext4), each repaired state is
// first checked here: its event/ and legacy/ read out of the image with
// debugfs into a scratch folder and checked as the box checks them
// (power_cut_check.hpp); only the states that fail that, and one in N of
// the others, go to the box, which stays the judge of a bad state.
//   power_cut_replay --log LOG --base IMAGE --queue DIR --fsck "CMD ARGS"
//                    [--name NAME] [--samples N] [--seed N] [--window N]
//                    [--screen N] [--planted [--must-find]]
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "power_cut_check.hpp"
#include "store_notes.hpp"
#include "write_log.hpp"

extern char** environ;

namespace {

using qm::test::write_log::entry;
using qm::test::write_log::kind;

struct options {
  std::string log;
  std::string base;
  std::string queue;
  std::string fsck;
  std::string name = "replay";
  int samples = 8;
  std::uint32_t seed = 1;
  int window = 8;  // images handed on and not yet answered
  int screen = 0;  // 0: every state goes to the box; N: those the host finds bad, and 1 in N
  bool planted = false;
  bool must_find = false;
};

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "power_cut_replay: %s\n", why.c_str());
  std::exit(2);
}

// An image file that the log's entries are applied to, in order.
class image {
 public:
  image(const std::string& path, const std::string& from, int log_fd)
      : path_(path), log_fd_(log_fd) {
    copy(from, path);
    fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) fail(path + ": " + std::strerror(errno));
  }
  ~image() { close(fd_); }
  image(const image&) = delete;
  image& operator=(const image&) = delete;

  const std::string& path() const { return path_; }
  std::size_t at() const { return at_; }

  // Applies the entries up to (not including) end.
  void advance_to(const std::vector<entry>& entries, std::size_t end) {
    for (; at_ < end; ++at_) apply(fd_, entries[at_], log_fd_);
  }

  static void apply(int fd, const entry& e, int log_fd) {
    if (e.what != kind::write && e.what != kind::discard) return;
    std::vector<char> data(e.length, 0);
    if (e.what == kind::write &&
        pread(log_fd, data.data(), data.size(), static_cast<off_t>(e.data_at)) !=
            static_cast<ssize_t>(data.size())) {
      fail("the log ends within the data of a write");
    }
    if (pwrite(fd, data.data(), data.size(), static_cast<off_t>(e.offset)) !=
        static_cast<ssize_t>(data.size())) {
      fail(std::string("cannot write an image: ") + std::strerror(errno));
    }
  }

  static void copy(const std::string& from, const std::string& to) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0) fail("cannot copy " + from + " to " + to);
    struct stat st {};
    fstat(in, &st);
    for (off_t left = st.st_size; left > 0;) {
      ssize_t n = copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
      if (n < 0 && (errno == EXDEV || errno == EOPNOTSUPP || errno == ENOSYS)) {
        // Between two file systems: through a buffer.
        static std::vector<char> buffer(1 << 20);
        n = read(in, buffer.data(),
                 std::min<std::size_t>(buffer.size(), static_cast<size_t>(left)));
        if (n > 0 && write(out, buffer.data(), static_cast<size_t>(n)) != n) n = -1;
      }
      if (n <= 0) fail("cannot copy " + from + ": " + std::strerror(errno));
      left -= n;
    }
    close(in);
    close(out);
  }

 private:
  std::string path_;
  int log_fd_;
  int fd_ = -1;
  std::size_t at_ = 0;
};

// A command's words and then these; its exit status, its output appended
// to output.
int run(const std::string& command, const std::vector<std::string>& more,
        const std::string& output) {
  std::vector<std::string> words;
  std::istringstream in(command);
  for (std::string w; in >> w;) words.push_back(w);
  words.insert(words.end(), more.begin(), more.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) fail("cannot run " + command + ": " + std::strerror(spawned));
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// The repair, as the camera's boot runs it, on an image: its exit status.
int repair(const std::string& command, const std::string& path, const std::string& output) {
  return run(command, {path}, output);
}

// The host's screen of a repaired ext4 image: its event/ and legacy/ read
// out with debugfs into scratch and checked there; "" or what is wrong
// with the stores (what the lab's own removal left is the box's to say).
std::string screen(const std::string& path, const std::string& scratch,
                   const std::string& allowed) {
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  std::filesystem::create_directories(scratch);
  if (run("debugfs", {"-R", "rdump /event /legacy " + scratch, path}, "/dev/null") != 0)
    return "debugfs cannot read the image";
  return qm::test::power_cuts::check_stores(scratch + "/", allowed, "ext4").wrong;
}

// A digest of the whole image, to know a state already handed on.
std::uint64_t digest_of(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::uint64_t h = 0xcbf29ce484222325ull;
  std::vector<std::uint64_t> block(1 << 16);
  for (ssize_t got; (got = read(fd, block.data(), block.size() * 8)) > 0;) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(got) / 8; ++i) {
      h = (h ^ block[i]) * 0x100000001b3ull;
      h ^= h >> 29;
    }
  }
  close(fd);
  return h;
}

// The box's answers, read as they come.
class answers {
 public:
  explicit answers(std::string path) : path_(std::move(path)) {}

  // Reads the answers that came since the last call.
  void poll() {
    const std::size_t before = results_.size();
    read_new();
    if (results_.size() != before) last_ = std::chrono::steady_clock::now();
  }
  // The box has not answered for ten minutes: it is gone.
  void check_alive() const {
    if (std::chrono::steady_clock::now() - last_ > std::chrono::minutes(10))
      fail("the box has answered nothing for ten minutes");
  }
  std::size_t count() const { return results_.size(); }
  const std::map<std::size_t, std::string>& results() const { return results_; }

 private:
  void read_new() {
    std::ifstream in(path_);
    in.seekg(offset_);
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break;  // a line still being written
      offset_ = in.tellg();
      const std::size_t space = line.find(' ');
      if (space == std::string::npos) continue;
      results_[std::stoul(line.substr(0, space))] = line.substr(space + 1);
    }
  }

  std::string path_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
  std::streamoff offset_ = 0;
  std::map<std::size_t, std::string> results_;
};

bool parse(int argc, char** argv, options& opt) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--planted") {
      opt.planted = true;
    } else if (arg == "--must-find") {
      opt.must_find = true;
    } else if (has_value && arg == "--log") {
      opt.log = argv[++i];
    } else if (has_value && arg == "--base") {
      opt.base = argv[++i];
    } else if (has_value && arg == "--queue") {
      opt.queue = argv[++i];
    } else if (has_value && arg == "--fsck") {
      opt.fsck = argv[++i];
    } else if (has_value && arg == "--name") {
      opt.name = argv[++i];
    } else if (has_value && arg == "--samples") {
      opt.samples = std::atoi(argv[++i]);
    } else if (has_value && arg == "--seed") {
      opt.seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (has_value && arg == "--window") {
      opt.window = std::max(1, std::atoi(argv[++i]));
    } else if (has_value && arg == "--screen") {
      opt.screen = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "power_cut_replay: unknown or incomplete option '%s'\n", arg.c_str());
      return false;
    }
  }
  return !opt.log.empty() && !opt.base.empty() && !opt.queue.empty() && !opt.fsck.empty();
}

}  // namespace

int main(int argc, char** argv) {
  options opt;
  if (!parse(argc, argv, opt)) {
    std::fprintf(stderr,
                 "usage: power_cut_replay --log LOG --base IMAGE --queue DIR --fsck CMD "
                 "[--name NAME] [--samples N] [--seed N] [--window N] [--screen N] "
                 "[--planted [--must-find]]\n");
    return 2;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<entry> entries;
  std::string error;
  if (!qm::test::write_log::read(opt.log, entries, error)) fail(error);
  const std::vector<qm::test::write_log::state> states =
      qm::test::write_log::states_of(entries, opt.samples, opt.seed);
  const int log_fd = open(opt.log.c_str(), O_RDONLY | O_CLOEXEC);
  image prefix(opt.queue + "/prefix.img", opt.base, log_fd);
  image flushed(opt.queue + "/flushed.img", opt.base, log_fd);
  std::ofstream queue(opt.queue + "/states", std::ios::app);
  answers box(opt.queue + "/results");
  const std::string fsck_output = opt.queue + "/fsck.log";

  std::size_t writes = 0;
  std::size_t flushes = 0;
  for (const entry& e : entries) {
    writes += e.what == kind::write || e.what == kind::discard;
    flushes += e.what == kind::flush;
  }
  std::printf("%s: %zu log entries (%zu writes, %zu flushes), %zu states\n", opt.name.c_str(),
              entries.size(), writes, flushes, states.size());

  // The state each image stands for, and those with the same image and values.
  std::map<std::pair<std::uint64_t, std::string>, std::size_t> judged;
  std::size_t handed = 0;  // to the box
  std::map<std::size_t, std::size_t> same_as;
  std::map<std::size_t, std::string> names;
  std::size_t repaired = 0;
  std::size_t tried = 0;
  std::set<std::size_t> screened_ok;  // passed the host's screen, not sent to the box
  std::size_t screened = 0;
  std::size_t screened_bad = 0;
  const std::string scratch = opt.queue + "/screen";
  bool found_bad = false;
  for (std::size_t n = 0; n < states.size() && !(opt.must_find && found_bad); ++n) {
    const qm::test::write_log::state& s = states[n];
    qm::test::store_notes notes;
    for (std::size_t i = 0; i < s.crash_at; ++i) {
      if (entries[i].what == kind::mark) notes.take(entries[i].text);
    }
    if (opt.planted && !notes.planted_under_way()) continue;
    const std::string path = opt.queue + "/" + std::to_string(n) + ".img";
    image& from = s.kept.empty() && s.base == s.crash_at ? prefix : flushed;
    from.advance_to(entries, s.base);
    image::copy(from.path(), path);
    if (!s.kept.empty()) {
      const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
      for (const std::size_t k : s.kept) image::apply(fd, entries[k], log_fd);
      close(fd);
    }
    const int status = repair(opt.fsck, path, fsck_output);
    repaired += status != 0;
    ++tried;
    names[n] = s.name;
    const auto key = std::make_pair(digest_of(path), notes.allowed());
    if (const auto seen = judged.find(key); seen != judged.end()) {
      same_as[n] = seen->second;
      unlink(path.c_str());
      continue;
    }
    judged[key] = n;
    if (opt.screen > 0) {
      const std::string wrong = screen(path, scratch, notes.allowed());
      screened_bad += !wrong.empty();
      if (!wrong.empty() && screened_bad <= 10)
        std::printf("  found bad on the host: %s: %s\n", s.name.c_str(), wrong.c_str());
      if (wrong.empty() && ++screened % static_cast<std::size_t>(opt.screen) != 0) {
        screened_ok.insert(n);
        unlink(path.c_str());
        continue;
      }
    }
    ++handed;
    queue << n << '\t' << s.name << " (fsck " << status << ")\t" << notes.allowed() << '\n'
          << std::flush;
    // Hand on no more than the window before the box has answered.
    for (;;) {
      box.poll();
      for (const auto& [state, answer] : box.results()) found_bad |= answer.rfind("bad", 0) == 0;
      if (handed - box.count() < static_cast<std::size_t>(opt.window)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      box.check_alive();
    }
  }
  queue << "end\n" << std::flush;
  while (box.count() < handed) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    box.poll();
    box.check_alive();
  }
  close(log_fd);
  unlink(prefix.path().c_str());
  unlink(flushed.path().c_str());
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);

  std::size_t bad = 0;
  std::size_t removals = 0;
  std::size_t shown = 0;
  static const std::string screened_answer = "ok";
  const auto answer_of = [&](std::size_t n) -> const std::string& {
    const auto same = same_as.find(n);
    const std::size_t first = same != same_as.end() ? same->second : n;
    if (screened_ok.count(first) != 0) return screened_answer;
    return box.results().at(first);
  };
  for (const auto& [n, name] : names) {
    const std::string& answer = answer_of(n);
    if (answer == "ok") continue;
    if (answer.rfind("removal", 0) == 0) {
      if (removals++ < 3)
        std::printf("  the lab's removal: %s: %s\n", name.c_str(), answer.c_str());
      continue;
    }
    ++bad;
    if (shown++ < 10) std::printf("  BAD: %s: %s\n", name.c_str(), answer.c_str());
  }
  if (opt.screen > 0) {
    std::printf("%s: %zu states screened on the host, %zu of them found bad there\n",
                opt.name.c_str(), judged.size(), screened_bad);
  }
  std::printf(
      "%s: %zu states tried, %zu checked in the box, %zu repaired by fsck: %zu bad states, %zu in "
      "the lab's removal\n",
      opt.name.c_str(), tried, handed, repaired, bad, removals);
  if (opt.must_find) return bad > 0 ? 0 : 1;
  return bad == 0 ? 0 : 1;
}
