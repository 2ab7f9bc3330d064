// SPDX-License-Identifier: MIT
#include "power_cut_workload.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <quillmark.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/paths.hpp"
#include "support/file_faults.hpp"

namespace qm::test::power_cuts {
namespace {

using file_faults::call;
using file_faults::fault;

constexpr const char* all_kinds[] = {"first", "growing", "shrinking", "wrapping"};

// Each kind's numbers: a store goes from one to the next (a first store
// takes them in turn, each after the file was removed).
constexpr std::uint32_t firsts[] = {7, 42, 1000, 99999};
constexpr std::uint32_t growing[] = {9, 10, 99, 100, 9999, 10000, 99999, 100000};
constexpr std::uint32_t shrinking[] = {100000, 99999, 10000, 9999, 100, 99, 10, 9};
constexpr std::uint32_t other_numbers[] = {5, 123456};
constexpr std::uint32_t wrap_at = 12;

template <std::size_t N>
std::uint32_t after(const std::uint32_t (&chain)[N], std::uint32_t current, bool exists) {
  const auto* at = std::find(std::begin(chain), std::end(chain), current);
  if (!exists || at == std::end(chain)) return chain[0];
  return chain[(static_cast<std::size_t>(at - std::begin(chain)) + 1) % N];
}

std::size_t digits(std::uint32_t n) { return std::to_string(n).size(); }

struct store_file {
  std::string kind;
  bool keyed;
  std::string relative;  // "event/growing.seq", "legacy/growing.seq"
  std::string path;
};

// The pipes to the other process: a request to sync now, and its answer.
int request_fd = -1;
int answer_fd = -1;
bool fill_at_cut = false;  // workload_options::fill_journal

// Before a sync of a store, the other process syncs a file of its own, and
// the store waits for it. Before a cut it is asked to commit, again and
// again until the store's next sync, and the cut goes on at once: ext4
// records the new length in one journal handle and orders the page it
// zeroes in the next, and a commit that comes in between finds the new
// length without the page.
// Between a first store's rename and the file's fsync after it (vfat's
// window, sequence_store.cpp) it is asked to store its own event, whose
// syncs write the directory; the store goes on at once, as that store
// waits for the directory's lock, or, with the lock left out
// (rename-unlocked), once it is done.
// Only some rounds are provoked, so that a store's own sync also comes
// first, before any other's (ext4 then writes the store's data before it
// commits a new length).
bool renamed = false;
bool lock_left_out = false;

// With fill_at_cut, the cut waits until the other process has filled the
// journal's running transaction instead.
void provoke(call c) {
  if (c == call::rename) renamed = true;
  if (c != call::fsync && c != call::ftruncate) return;
  const bool fill = c == call::ftruncate && fill_at_cut;
  char byte = c == call::fsync ? 'p' : fill ? 'f' : 'c';
  if (renamed && c == call::fsync) byte = lock_left_out ? 'r' : 's';
  renamed = false;
  if (write(request_fd, &byte, 1) != 1) _exit(3);
  if ((byte == 'p' || byte == 'r' || byte == 'f') && read(answer_fd, &byte, 1) != 1) _exit(3);
}

void sync_directory(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

quillmark_ctx* construct(const store_file& f) {
  const bool wraps = f.kind == "wrapping";
  const std::string maximum = std::to_string(wrap_at);
  if (f.keyed) {
    if (wraps) setenv("QUILLMARK_MAXSEQ", maximum.c_str(), 1);
    quillmark_ctx* ctx = quillmark_init_event_name("Front", f.kind.c_str(), nullptr, nullptr,
                                                   nullptr, nullptr, nullptr);
    unsetenv("QUILLMARK_MAXSEQ");
    return ctx;
  }
  setenv("SEQNUM_FILE", f.path.c_str(), 1);
  if (wraps) setenv("MAXSEQ", maximum.c_str(), 1);
  quillmark_ctx* ctx = quillmark_init();
  unsetenv("MAXSEQ");
  unsetenv("SEQNUM_FILE");
  return ctx;
}

bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// One store of a file, with its notes; false when the context could not be made.
bool store_once(const store_file& f, int round, const workload_options& opt, const note_sink& sink,
                const std::string& who) {
  if (f.kind == "first" && exists(f.path)) {
    quillmark_ctx* ctx = construct(f);
    if (ctx == nullptr) return false;
    sink(who, "b," + f.relative + "," + std::to_string(ctx->sequence_number) + ",-");
    quillmark_free(ctx);
    unlink(f.path.c_str());
    sync_directory(f.path.substr(0, f.path.rfind('/') + 1));
    sink(who, "e," + f.relative);
  }
  quillmark_ctx* ctx = construct(f);
  if (ctx == nullptr) return false;
  const bool had = exists(f.path);
  const std::uint32_t old_number = ctx->sequence_number;
  std::uint32_t number = 0;
  if (f.kind == "wrapping") {
    quillmark_nextstring(ctx);
    number = ctx->sequence_number;
  } else {
    if (f.kind == "first") number = firsts[static_cast<std::size_t>(round) % std::size(firsts)];
    if (f.kind == "growing") number = after(growing, old_number, had);
    if (f.kind == "shrinking") number = after(shrinking, old_number, had);
    if (f.kind == "other") number = after(other_numbers, old_number, had);
    quillmark_set_sequence_number(ctx, number);
  }
  const bool grows = had && digits(number) > digits(old_number);
  const bool shrinks = had && digits(number) < digits(old_number);
  const bool planted =
      who == "main" &&
      ((opt.plant == "grow-unsynced" && grows) || (opt.plant == "shrink-unsynced" && shrinks) ||
       (opt.plant == "link-unsynced" && !had) || (opt.plant == "rename-unlocked" && !had));
  // Rounds 2 and 3 of every four: each kind's chain grows and shrinks in
  // both. A shrinking store with its sync left out shows only when another
  // commit comes in the middle of its cut, so every such store asks for
  // one; a growing one only when no other commit comes between its
  // lengthening write and its sync, so none does. With fill_journal every
  // store of the main process is provoked, planted or not.
  const bool unlocked = planted && opt.plant == "rename-unlocked";
  const bool provoked =
      who == "main" &&
      (opt.fill_journal || (opt.provoke && opt.plant != "grow-unsynced" &&
                            (round / 2 % 2 == 1 || opt.plant == "shrink-unsynced" || unlocked)));
  const fault none{.at = 0};
  const fault left_out = unlocked ? fault{.kind = call::flock, .every = true, .skip = true}
                                  : fault{.kind = call::fsync, .at = 1, .skip = true};
  renamed = false;
  lock_left_out = unlocked;
  file_faults::plan({planted ? left_out : none,
                     provoked ? fault{.kind = call::any, .every = true, .stop = provoke} : none});
  sink(who, "b," + f.relative + "," + (had ? std::to_string(old_number) : "-") + "," +
                std::to_string(number) + (planted ? ",planted" : ""));
  quillmark_exit(ctx);
  file_faults::clear();
  sink(who, "e," + f.relative);
  return true;
}

store_file file_of(const workload_options& opt, const std::string& kind, bool keyed) {
  const std::string relative = (keyed ? "event/" : "legacy/") + kind + ".seq";
  return {kind, keyed, relative, opt.mount_point + relative};
}

// A file of the other process's own, 4 KiB more at each sync, emptied now
// and then.
void sync_noise(const std::string& mount_point) {
  static const std::string block(4096, 'n');
  const int fd =
      open((mount_point + "noise").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_size >= 256 * 1024) {
    static_cast<void>(ftruncate(fd, 0));
  } else {
    static_cast<void>(write(fd, block.data(), block.size()));
  }
  fsync(fd);
  close(fd);
}

// A commit of the journal with no data to write first: the file's times
// changed and synced, again and again while a store cuts, so that a commit
// can come between the steps of the cut.
void commit_now(const std::string& mount_point) {
  const int fd = open((mount_point + "noise").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  futimens(fd, nullptr);
  fsync(fd);
  close(fd);
}

// What fills ext4's running journal transaction (workload_options::
// fill_journal): the inodes of fill/, each in an inode block of its own, and
// the most blocks the journal lets a transaction hold.
struct journal_filler {
  std::vector<int> inodes;
  int limit = 0;
  int fills = 0;
};

// "each up to N blocks" of the one journal in /proc/fs/jbd2 (the box has
// only the lab's ext4 mounted).
int transaction_limit() {
  int limit = 0;
  DIR* d = opendir("/proc/fs/jbd2");
  if (d == nullptr) return 0;
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream info(std::string("/proc/fs/jbd2/") + e->d_name + "/info");
    std::string line;
    std::getline(info, line);
    const std::size_t at = line.find("each up to ");
    if (at != std::string::npos) limit = std::atoi(line.c_str() + at + 11);
  }
  closedir(d);
  return limit;
}

journal_filler open_filler(const std::string& mount_point) {
  journal_filler f;
  f.limit = transaction_limit();
  const std::string dir = mount_point + "fill/";
  dirent** names = nullptr;
  const int n = scandir(dir.c_str(), &names, nullptr, alphasort);
  for (int i = 0; i < n; ++i) {
    const int fd = names[i]->d_name[0] == '.'
                       ? -1
                       : open((dir + names[i]->d_name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) f.inodes.push_back(fd);
    std::free(names[i]);
  }
  std::free(names);
  return f;
}

// The transaction filled to d blocks short of the limit (d going round 0 to
// 31, from 16 on; none of the other's own blocks are in it then): every
// touch of an inode puts its block into the transaction. The note "fill,K"
// in the log tells how many. (On the box's kernel a planted shrinking
// store showed at every d from 7 to 29.)
void fill_transaction(journal_filler& f, const note_sink& sink) {
  const int short_by = (16 + f.fills++) % 32;
  const int count = std::min(f.limit - short_by, static_cast<int>(f.inodes.size()));
  for (int i = 0; i < count; ++i) futimens(f.inodes[static_cast<std::size_t>(i)], nullptr);
  sink("other", "fill," + std::to_string(count));
}

// The other process: stores of its own event and syncs of its own file, in
// turn, every 40 milliseconds, and a sync whenever the stores ask for one
// (with a store of its own after every fourth). With fill_journal it acts
// only when asked, and fills the journal's transaction when a cut asks.
[[noreturn]] void other_process(const workload_options& opt, const note_sink& sink, int requests,
                                int answers) {
  file_faults::clear();
  const store_file other = file_of(opt, "other", true);
  journal_filler filler;
  if (opt.fill_journal) {
    filler = open_filler(opt.mount_point);
    if (filler.limit <= 0 || filler.inodes.size() < static_cast<std::size_t>(filler.limit)) {
      std::fprintf(stderr,
                   "power cut workload: no journal limit, or fewer than %d inodes in fill/\n",
                   filler.limit);
      _exit(1);
    }
  }
  bool committing = false;  // from a store's cut to its next sync
  for (int step = 0;; ++step) {
    pollfd p{requests, POLLIN, 0};
    const bool asked = poll(&p, 1, opt.fill_journal ? -1 : committing ? 0 : 40) > 0;
    if (!asked && committing) {
      commit_now(opt.mount_point);
      continue;
    }
    if (asked) {
      char byte;
      if (read(requests, &byte, 1) != 1) _exit(0);  // the stores are done
      if (byte == 'f') {
        fill_transaction(filler, sink);
        if (write(answers, &byte, 1) != 1) _exit(0);
        continue;
      }
      committing = byte == 'c';
      if (committing) continue;
      if (byte == 'r' || byte == 's') {
        if (!store_once(other, step, opt, sink, "other")) _exit(1);
        if (byte == 'r' && write(answers, &byte, 1) != 1) _exit(0);
        continue;
      }
      sync_noise(opt.mount_point);
      if (byte == 'p' && write(answers, &byte, 1) != 1) _exit(0);
      if (step % 4 != 0) continue;
    }
    if (step % 2 == 0) {
      if (!store_once(other, step, opt, sink, "other")) _exit(1);
    } else {
      sync_noise(opt.mount_point);
    }
  }
}

}  // namespace

int run_workload(const workload_options& opt, const note_sink& sink) {
  static std::string sequence_dir;
  sequence_dir = opt.mount_point + "event/";
  qm::paths::sequence_dir = sequence_dir.c_str();
  qm::paths::maximum_dir = sequence_dir.c_str();
  for (const char* v : {"QUILLMARK_MAXSEQ", "QUILLMARK_EVENTNAME", "MAXSEQ", "SEQNUM_FILE"})
    unsetenv(v);
  mkdir((opt.mount_point + "event").c_str(), 0755);
  mkdir((opt.mount_point + "legacy").c_str(), 0755);
  sync_directory(opt.mount_point);

  std::vector<store_file> files;
  for (const char* kind : all_kinds) {
    const bool chosen =
        opt.kinds.empty() || std::find(opt.kinds.begin(), opt.kinds.end(), kind) != opt.kinds.end();
    if (chosen && opt.keyed) files.push_back(file_of(opt, kind, true));
    if (chosen && opt.legacy) files.push_back(file_of(opt, kind, false));
  }
  // The other event's first store, before the stores begin: a store of
  // this process that waits for the other process's answer while it holds
  // the directory's shared lock (vfat) would wait forever for one that waits
  // for that directory's exclusive lock. Its later stores take the shared
  // lock only.
  if (!store_once(file_of(opt, "other", true), 0, opt, sink, "other")) return 1;
  int to_other[2];
  int from_other[2];
  if (pipe2(to_other, O_CLOEXEC) != 0 || pipe2(from_other, O_CLOEXEC) != 0) return 1;
  const pid_t other = fork();
  if (other == 0) {
    close(to_other[1]);
    close(from_other[0]);
    other_process(opt, sink, to_other[0], from_other[1]);
  }
  close(to_other[0]);
  close(from_other[1]);
  request_fd = to_other[1];
  answer_fd = from_other[0];
  fill_at_cut = opt.fill_journal;
  int failed = 0;
  for (int round = 0; opt.rounds == 0 || round < opt.rounds; ++round) {
    for (const store_file& f : files) failed += store_once(f, round, opt, sink, "main") ? 0 : 1;
  }
  close(request_fd);
  close(answer_fd);
  int status = 0;
  waitpid(other, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
  return failed;
}

}  // namespace qm::test::power_cuts
