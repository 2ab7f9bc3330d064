// SPDX-License-Identifier: MIT
// Stores that the file system refuses to write. The sequence directory on a
// tiny tmpfs filled to its last byte, as /var/run/event/ can be on the
// camera: the test runs in a child process with a mount namespace of its
// own (unshare and mount need root, which CI has; without it the test is
// skipped with the reason), so that nothing is mounted for anyone else. And
// a process under a file-size limit of 0 (ulimit -f 0), which may write no
// byte to any file.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <quillmark.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/paths.hpp"
#include "support/descriptors.hpp"
#include "support/scoped_path.hpp"
#include "support/syslog_capture.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using qm::test::logged;

// Writes to the filler file until the file system refuses even one byte.
bool fill_to_the_last_byte(const std::string& filler) {
  const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  static const char block[4096] = {};
  while (write(fd, block, sizeof block) > 0) {
  }
  while (write(fd, block, 1) > 0) {
  }
  const bool full = errno == ENOSPC;
  close(fd);
  return full;
}

std::string messages() {
  std::string text;
  for (const auto& line : logged()) text += std::to_string(line.priority) + ":" + line.text;
  qm::test::clear_log();
  return text;
}

quillmark_ctx* open_event(const char* id) {
  return quillmark_init_event_name("Front", id, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Mounts a tmpfs of 16 KiB at mount_point in a mount namespace of this
// process's own; "" or "skip: reason".
std::string private_tmpfs(const std::string& mount_point) {
  if (unshare(CLONE_NEWNS) != 0) return std::string("skip: unshare: ") + std::strerror(errno);
  if (mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("skip: private mounts: ") + std::strerror(errno);
  }
  if (mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=16k,mode=0755") != 0) {
    return std::string("skip: mount tmpfs: ") + std::strerror(errno);
  }
  return "";
}

// The child's part: mounts, fills, stores; says what it saw, one line per
// step, or "skip: reason" when it cannot mount.
std::string on_a_full_tmpfs(const std::string& mount_point) {
  if (std::string skip = private_tmpfs(mount_point); !skip.empty()) return skip;
  const std::string dir = mount_point + "/";
  qm::test::scoped_path sequence_dir{qm::paths::sequence_dir, dir};
  const qm::test::descriptor_census census;
  std::string out;
  qm::test::write_file(dir + "later.seq", "NUMBER=9");
  if (!fill_to_the_last_byte(dir + "filler")) return "cannot fill the file system";

  // A later store rewrites the file in place: no space is needed.
  quillmark_ctx* ctx = open_event("later");
  if (ctx == nullptr) return "later: construction failed";
  quillmark_nextstring(ctx);
  quillmark_exit(ctx);
  out += "later: " + qm::test::read_file(dir + "later.seq") + messages() + "\n";

  // A first store cannot write its number: no file appears.
  ctx = open_event("first");
  if (ctx == nullptr) return "first: construction failed";
  quillmark_nextstring(ctx);
  quillmark_exit(ctx);
  out += std::string("first: ") + (fs::exists(dir + "first.seq") ? "created" : "no file") +
         messages() + "\n";

  // Space is back: the next run starts at 1 and stores.
  fs::remove(dir + "filler");
  ctx = open_event("first");
  if (ctx == nullptr) return "again: construction failed";
  out += "again: " + std::to_string(ctx->sequence_number);
  quillmark_nextstring(ctx);
  quillmark_exit(ctx);
  out += " " + qm::test::read_file(dir + "first.seq") + messages() + "\n";
  std::set<std::string> sorted;
  for (const auto& entry : fs::directory_iterator(mount_point)) {
    sorted.insert(entry.path().filename().string());
  }
  std::string names;
  for (const std::string& name : sorted) names += name + " ";
  out += "files: " + names + "\nleft open: " + census.leaked();
  umount(mount_point.c_str());
  return out;
}

// Runs body in a child process and returns what it returned.
std::string in_a_child(const std::function<std::string()>& body) {
  int report[2];
  if (pipe(report) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    close(report[0]);
    qm::test::clear_log();
    const std::string out = body();
    const bool sent = write(report[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
    _exit(sent ? 0 : 1);
  }
  close(report[1]);
  std::string out;
  char chunk[512];
  ssize_t n;
  while ((n = read(report[0], chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<size_t>(n));
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    out += " (child status " + std::to_string(status) + ")";
  return out;
}

TEST(sequence_full_file_system, stores_change_nothing_they_cannot_write) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  qm::test::temp_dir dir;
  const std::string mount_point = dir.file("event");
  fs::create_directory(mount_point);
  const std::string out = in_a_child([&] { return on_a_full_tmpfs(mount_point); });
  if (out.rfind("skip: ", 0) == 0) GTEST_SKIP() << out.substr(6);
  EXPECT_EQ(out,
            "later: NUMBER=10\n"
            "first: no file4:failed to write " +
                mount_point + "/first.seq: " + std::strerror(ENOSPC) +
                "\n\n"
                "again: 1 NUMBER=2\n"
                "files: first.seq later.seq \n"
                "left open: ");
  EXPECT_TRUE(fs::is_empty(mount_point)) << "the mount stayed in the child's namespace";
}

// Under a file-size limit of 0 every write fails with EFBIG (the signal
// that would end the process is ignored here, as action programs may do):
// later stores that grow or shrink the number and a first store leave
// every file as it was.
TEST(sequence_full_file_system, a_file_size_limit_changes_nothing) {
  qm::test::temp_dir dir;
  qm::test::scoped_path sequence_dir{qm::paths::sequence_dir, dir.dir()};
  qm::test::write_file(dir.file("grow.seq"), "NUMBER=9");
  qm::test::write_file(dir.file("shrink.seq"), "NUMBER=100");
  const std::string out = in_a_child([&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_FSIZE, &none) != 0) return std::string("setrlimit failed");
    const qm::test::descriptor_census census;
    std::string text;
    for (const char* id : {"grow", "shrink", "first"}) {
      quillmark_ctx* ctx = open_event(id);
      if (ctx == nullptr) return std::string(id) + ": construction failed";
      quillmark_set_sequence_number(ctx, std::string(id) == "grow" ? 10 : 7);
      quillmark_exit(ctx);
      text += messages();
    }
    return text + "left open: " + census.leaked();
  });
  const std::string too_large = std::strerror(EFBIG);
  EXPECT_EQ(out, "4:failed to write " + dir.file("grow.seq") + ": " + too_large +
                     "\n4:failed to write " + dir.file("shrink.seq") + ": " + too_large +
                     "\n4:failed to write " + dir.file("first.seq") + ": " + too_large +
                     "\nleft open: ");
  EXPECT_EQ(qm::test::read_file(dir.file("grow.seq")), "NUMBER=9");
  EXPECT_EQ(qm::test::read_file(dir.file("shrink.seq")), "NUMBER=100");
  EXPECT_FALSE(fs::exists(dir.file("first.seq")));
}

// A file-size limit between the old length and the new one, with SIGXFSZ
// left as the process gets it (it ends the process): the first write is cut
// at the limit, and a second one would raise the signal. The store stops
// there, puts back the old bytes, cuts a file it made longer back to its
// old length, and the process lives to say why.
TEST(sequence_full_file_system, a_file_size_limit_between_the_old_and_the_new_length) {
  struct limit_case {
    const char* name;
    const char* old_text;  // nullptr: no file yet
    uint32_t number;
    rlim_t limit;
    bool keyed = true;
  };
  const limit_case cases[] = {
      {"keyed_9_to_10", "NUMBER=9", 10, 8},        {"keyed_99_to_100", "NUMBER=99", 100, 9},
      {"keyed_9_to_100", "NUMBER=9", 100, 9},  // the cut-short write is longer than the file
      {"legacy_99_to_100", "99\n", 100, 3, false}, {"keyed_first", nullptr, 10, 5},
  };
  qm::test::temp_dir dir;
  qm::test::scoped_path sequence_dir{qm::paths::sequence_dir, dir.dir()};
  for (const limit_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.keyed ? "limited.seq" : "limited.legacy");
    for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove(entry.path());
    if (c.old_text != nullptr) qm::test::write_file(path, c.old_text);
    const std::string out = in_a_child([&] {
      const rlimit limit{c.limit, c.limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
      setenv("SEQNUM_FILE", path.c_str(), 1);
      quillmark_ctx* ctx = c.keyed ? open_event("limited") : quillmark_init();
      if (ctx == nullptr) return std::string("construction failed");
      quillmark_set_sequence_number(ctx, c.number);
      quillmark_exit(ctx);
      return messages() + "alive";
    });
    EXPECT_EQ(out, "4:failed to write " + path + ": " + std::strerror(EFBIG) + "\nalive");
    if (c.old_text != nullptr) {
      EXPECT_EQ(qm::test::read_file(path), c.old_text);
    } else {
      EXPECT_FALSE(fs::exists(path));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
              c.old_text != nullptr ? 1 : 0)
        << "nothing else is left";
  }
}

// A maximum file on a read-only file system (a camera's read-only /etc, or
// one the kernel remounted read-only after an error): it cannot be opened
// for update (EROFS), and the limit still holds, read under a shared lock.
// A legacy file there starts at 1 and its store says why it cannot write.
// The child mounts a tmpfs in a mount namespace of its own and remounts it
// read-only.
std::string on_a_read_only_file_system(const std::string& mount_point,
                                       const std::string& sequence_dir) {
  if (std::string skip = private_tmpfs(mount_point); !skip.empty()) return skip;
  const std::string dir = mount_point + "/";
  qm::test::write_file(dir + "limited.maxseq", "MAX=3");
  qm::test::write_file(dir + "legacy.seq", "5\n");
  if (mount("tmpfs", mount_point.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    return std::string("remount read-only: ") + std::strerror(errno);
  }
  qm::test::scoped_path maximum_dir{qm::paths::maximum_dir, dir};
  qm::test::scoped_path seq_dir{qm::paths::sequence_dir, sequence_dir};
  const qm::test::descriptor_census census;
  std::string out;
  quillmark_ctx* ctx = open_event("limited");
  if (ctx == nullptr) return "limited: construction failed";
  out += "maximum " + std::to_string(ctx->max_sequence_number);
  quillmark_set_sequence_number(ctx, 3);
  quillmark_nextstring(ctx);
  quillmark_exit(ctx);
  out += ", stored " + qm::test::read_file(sequence_dir + "limited.seq") + messages() + "\n";
  setenv("SEQNUM_FILE", (dir + "legacy.seq").c_str(), 1);
  ctx = quillmark_init();
  if (ctx == nullptr) return "legacy: construction failed";
  out += "legacy: " + std::to_string(ctx->sequence_number);
  quillmark_exit(ctx);
  out +=
      " " + qm::test::read_file(dir + "legacy.seq") + messages() + "left open: " + census.leaked();
  umount(mount_point.c_str());
  return out;
}

TEST(sequence_full_file_system, a_maximum_on_a_read_only_file_system_still_holds) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  qm::test::temp_dir dir;
  const std::string mount_point = dir.file("etc");
  fs::create_directory(mount_point);
  fs::create_directory(dir.file("event"));
  const std::string out =
      in_a_child([&] { return on_a_read_only_file_system(mount_point, dir.file("event/")); });
  if (out.rfind("skip: ", 0) == 0) GTEST_SKIP() << out.substr(6);
  EXPECT_EQ(out, "maximum 3, stored NUMBER=1\nlegacy: 1 5\n4:failed to open " + mount_point +
                     "/legacy.seq for writing: " + std::strerror(EROFS) + "\nleft open: ");
}

}  // namespace
