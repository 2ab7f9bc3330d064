// SPDX-License-Identifier: MIT
// The sequence file's round trip of one run (a context made with an event
// id, one image, quillmark_exit) against the same file operations done
// directly: a look for the maximum file; open, lock, read, close; open,
// lock, truncate, write, fsync, fsync of the directory, close. And what a
// store that adds or drops a digit costs beyond one of the same length: it
// syncs each of its two steps (the new length, then the new text; or the
// new text, then the cut) before the next.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <quillmark.h>
#include <unistd.h>

#include <charconv>
#include <string>

#include "benches.hpp"
#include "measured.hpp"
#include "platform/paths.hpp"
#include "support/scoped_path.hpp"
#include "support/temp_dir.hpp"

namespace qm::bench {
namespace {

// The event files' directory, with the library's directory settings
// pointed at it for the whole run. It lies under TMPDIR: on the camera the
// event files live on a tmpfs, and scripts/bench picks one.
class event_dirs : public test::temp_dir {
 public:
  event_dirs()
      : sequence_dir_(paths::sequence_dir, dir()), maximum_dir_(paths::maximum_dir, dir()) {}

 private:
  test::scoped_path sequence_dir_;
  test::scoped_path maximum_dir_;
};

void round_trip() {
  quillmark_ctx* ctx =
      quillmark_init_event_name("Front", "library", "1", nullptr, nullptr, nullptr, nullptr);
  quillmark_nextstring(ctx);
  quillmark_exit(ctx);
}

// A run that stores 99 and 100 in turn: every store grows or shrinks the
// file by a digit.
void across_a_digit() {
  static bool grow = true;
  quillmark_ctx* ctx =
      quillmark_init_event_name("Front", "digits", "1", nullptr, nullptr, nullptr, nullptr);
  quillmark_set_sequence_number(ctx, grow ? 100 : 99);
  grow = !grow;
  quillmark_exit(ctx);
}

// The least a run can do with its event's files, without stdio: look for
// the maximum file (there is none, as for most events), read the sequence
// file and store the next number.
void file_floor(const std::string& maximum, const std::string& path, const std::string& dir) {
  benchmark::DoNotOptimize(open(maximum.c_str(), O_RDWR | O_CLOEXEC));
  char text[32] = "NUMBER=";
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  lockf(fd, F_LOCK, 0);
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  unsigned number = 0;
  if (got > 7) std::from_chars(text + 7, text + got, number);
  const auto end = std::to_chars(text + 7, text + sizeof text, number + 1).ptr;

  fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  lockf(fd, F_LOCK, 0);
  benchmark::DoNotOptimize(ftruncate(fd, 0));
  benchmark::DoNotOptimize(write(fd, text, static_cast<std::size_t>(end - text)));
  fsync(fd);
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_CLOEXEC);
  fsync(dir_fd);
  close(dir_fd);
  close(fd);
}

}  // namespace

void register_round_trip_benchmarks() {
  static event_dirs dirs;
  const std::string dir = dirs.dir();
  const std::string floor_file = dir + "floor.seq";
  const std::string floor_maximum = dir + "floor.maxseq";
  test::write_file(dir + "library.seq", "NUMBER=1");
  test::write_file(floor_file, "NUMBER=1");
  add_measured("round_trip/library", round_trip, 50);
  add_measured(
      "round_trip/floor", [=] { file_floor(floor_maximum, floor_file, dir); }, 50);
  add_ratio("sequence file round trip / its floor", "round_trip/library", "round_trip/floor", 1.2,
            0);
  test::write_file(dir + "digits.seq", "NUMBER=99");
  add_measured("round_trip/across_a_digit", across_a_digit, 50);
  add_ratio("a store across a digit / the round trip", "round_trip/across_a_digit",
            "round_trip/library", 0, 0);
}

}  // namespace qm::bench
