// SPDX-License-Identifier: MIT
// Many processes run the same event at once, as the camera's action
// programs do: each makes a context (reading the number under the file's
// lock), advances the number and stores it at exit, while one more process
// keeps taking the lock and reading the file. The keyed event has an id of
// 248 bytes, near the name limit; in the cases without a file at the start
// the writers also delete it every few runs, so that first stores race
// with later ones all along. No reader may see the file empty, half written
// or with the tail of a longer number; no construction may fail; no process
// may block for good or leave a descriptor open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <quillmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/paths.hpp"
#include "support/descriptors.hpp"
#include "support/file_faults.hpp"
#include "support/scoped_path.hpp"
#include "support/temp_dir.hpp"

namespace {

constexpr int writers = 6;
constexpr int runs_per_writer = 60;
// A process still running after this long counts as blocked.
constexpr unsigned deadline_seconds = 30;
// In the cases without a file, each writer deletes it before every
// deletion_interval-th run.
constexpr int deletion_interval = 7;
const std::string event_id(248, 'e');

// The numbers the writers store: each is one digit repeated, each of its own
// length. A shorter one written over a longer one without cutting the file
// leaves a mix of digits that is none of them.
constexpr uint32_t stored_numbers[] = {2, 33, 444, 5555, 66666, 777777, 8888888};

// How a child process ended, as its exit status.
enum child_end : int {
  finished = 0,
  construction_failed = 10,
  read_a_wrong_number = 11,
  saw_a_bad_file = 12,
  left_a_descriptor_open = 13,
  lock_refused = 14,
};

bool is_stored_number(std::string_view digits, bool first_runs) {
  if (first_runs && digits == "1") return true;  // the number of an event without a file
  for (uint32_t n : stored_numbers) {
    if (digits == std::to_string(n)) return true;
  }
  return false;
}

// What the file system refuses a first store (the double of the
// file-system layer refuses it in each writer): nothing (tmpfs, ext4),
// unnamed files (jffs2, an overlay), or links too (vfat, exfat: a private
// name renamed without replacing).
enum class refusal { none, unnamed_files, links };

struct file_form {
  const char* name;
  bool keyed;
  bool first_runs;  // the file does not exist when the runs start, and is deleted now and then
  refusal refused = refusal::none;
};

void refuse(refusal r) {
  using qm::test::file_faults::call;
  using qm::test::file_faults::fault;
  const fault none{.at = 0};
  const fault no_unnamed{
      .kind = call::open, .open_flags = O_TMPFILE, .every = true, .error = EOPNOTSUPP};
  const fault no_links{.kind = call::linkat, .every = true, .error = EPERM};
  qm::test::file_faults::plan(
      {r != refusal::none ? no_unnamed : none, r == refusal::links ? no_links : none});
}

void PrintTo(const file_form& form, std::ostream* os) { *os << form.name; }

// The whole file is one stored number in its form.
bool holds_a_stored_number(std::string_view content, const file_form& form) {
  if (form.keyed) {
    constexpr std::string_view word = "NUMBER=";
    if (content.substr(0, word.size()) != word) return false;
    return is_stored_number(content.substr(word.size()), form.first_runs);
  }
  if (content.empty() || content.back() != '\n') return false;
  return is_stored_number(content.substr(0, content.size() - 1), form.first_runs);
}

quillmark_ctx* open_event(const file_form& form) {
  if (form.keyed) {
    return quillmark_init_event_name("Stress", event_id.c_str(), nullptr, nullptr, nullptr, nullptr,
                                     nullptr);
  }
  return quillmark_init();  // SEQNUM_FILE names the legacy file
}

[[noreturn]] void run_writer(const file_form& form, const std::string& path, int writer) {
  alarm(deadline_seconds);
  const qm::test::descriptor_census census;
  refuse(form.refused);
  for (int run = 0; run < runs_per_writer; ++run) {
    if (form.first_runs && run % deletion_interval == writer % deletion_interval) {
      unlink(path.c_str());
    }
    quillmark_ctx* ctx = open_event(form);
    if (ctx == nullptr) _exit(construction_failed);
    if (!is_stored_number(std::to_string(ctx->sequence_number), form.first_runs)) {
      _exit(read_a_wrong_number);
    }
    const uint32_t next = stored_numbers[(writer + run) % std::size(stored_numbers)];
    quillmark_set_sequence_number(ctx, next - 1);
    quillmark_nextstring(ctx);
    quillmark_exit(ctx);
  }
  _exit(census.leaked().empty() ? finished : left_a_descriptor_open);
}

// Reads the file under its lock, as a constructor does, until stop_fd
// reports the end; sends the number of reads, or the bad content it saw,
// through report_fd.
[[noreturn]] void run_reader(const file_form& form, const std::string& path, int stop_fd,
                             int report_fd) {
  alarm(deadline_seconds);
  long reads = 0;
  for (;;) {
    pollfd stop{stop_fd, POLLIN, 0};
    const bool last = poll(&stop, 1, 0) > 0;
    const int fd = open(path.c_str(), O_RDWR);
    if (fd >= 0) {
      char content[300];
      if (lockf(fd, F_LOCK, 0) != 0) _exit(lock_refused);
      const ssize_t n = pread(fd, content, sizeof content, 0);
      if (lockf(fd, F_ULOCK, 0) != 0) _exit(lock_refused);
      close(fd);
      const std::string_view seen(content, n > 0 ? static_cast<std::size_t>(n) : 0);
      if (!holds_a_stored_number(seen, form)) {
        const std::string report = "bad file: \"" + std::string(seen) + "\"";
        static_cast<void>(write(report_fd, report.data(), report.size()));
        _exit(saw_a_bad_file);
      }
      ++reads;
    } else if (!form.first_runs) {
      static_cast<void>(write(report_fd, "file missing", 12));
      _exit(saw_a_bad_file);
    }
    if (last) break;
  }
  const std::string report = std::to_string(reads);
  static_cast<void>(write(report_fd, report.data(), report.size()));
  _exit(finished);
}

// Waits for a child until the deadline; kills it if it is still running.
// Returns its status, or -1 when it had to be killed.
int wait_for(pid_t child, std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return status;
}

std::string describe(int status) {
  if (status == -1) return "blocked past the deadline";
  if (WIFSIGNALED(status)) {
    return WTERMSIG(status) == SIGALRM ? "blocked (alarm)"
                                       : "killed by signal " + std::to_string(WTERMSIG(status));
  }
  switch (WEXITSTATUS(status)) {
    case finished:
      return "finished";
    case construction_failed:
      return "construction failed";
    case read_a_wrong_number:
      return "constructor read a wrong number";
    case saw_a_bad_file:
      return "reader saw a bad file";
    case left_a_descriptor_open:
      return "left a descriptor open";
    case lock_refused:
      return "reader could not take the lock";
    default:
      return "exit " + std::to_string(WEXITSTATUS(status));
  }
}

std::string read_all(int fd) {
  std::string text;
  char chunk[256];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(n));
  return text;
}

class sequence_stress : public testing::TestWithParam<file_form> {
 protected:
  void SetUp() override {
    unsetenv("QUILLMARK_EVENTNAME");
    unsetenv("QUILLMARK_MAXSEQ");
    unsetenv("MAXSEQ");
    std::filesystem::create_directory(dir_.file("event"));
    path_ = GetParam().keyed ? dir_.file("event/" + event_id + ".seq") : dir_.file("legacy.seq");
    setenv("SEQNUM_FILE", path_.c_str(), 1);
    if (!GetParam().first_runs) qm::test::write_file(path_, GetParam().keyed ? "NUMBER=2" : "2\n");
  }
  void TearDown() override {
    unsetenv("SEQNUM_FILE");
    EXPECT_EQ(census_.leaked(), "");
  }

  qm::test::descriptor_census census_;
  qm::test::temp_dir dir_;
  qm::test::scoped_path sequence_dir_{qm::paths::sequence_dir, dir_.dir() + "event/"};
  std::string path_;
};

TEST_P(sequence_stress, concurrent_runs_never_show_a_broken_file) {
  const file_form& form = GetParam();
  int stop[2];
  int report[2];
  ASSERT_EQ(pipe(stop), 0);
  ASSERT_EQ(pipe(report), 0);
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(deadline_seconds);

  const pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    close(stop[1]);
    close(report[0]);
    run_reader(form, path_, stop[0], report[1]);
  }
  close(stop[0]);
  close(report[1]);
  // On the stack: a writer ends with _exit, and memcheck would count a
  // heap block that only the parent's frame still points at as lost.
  std::array<pid_t, writers> children{};
  for (int w = 0; w < writers; ++w) {
    const pid_t child = fork();
    if (child == 0) run_writer(form, path_, w);
    ASSERT_GE(child, 0);
    children[static_cast<std::size_t>(w)] = child;
  }
  for (std::size_t w = 0; w < children.size(); ++w) {
    const int status = wait_for(children[w], deadline);
    EXPECT_EQ(describe(status), "finished") << "writer " << w;
  }
  close(stop[1]);  // the reader reads once more and ends
  const int reader_status = wait_for(reader, deadline);
  const std::string reader_report = read_all(report[0]);
  close(report[0]);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);

  EXPECT_EQ(describe(reader_status), "finished") << reader_report;
  // The reader took the lock and read the file all along: at least once per
  // writer (it reads once more after the last writer ended).
  EXPECT_GE(std::atol(reader_report.c_str()), writers) << reader_report;
  EXPECT_TRUE(holds_a_stored_number(qm::test::read_file(path_), form))
      << "final file \"" << qm::test::read_file(path_) << "\"";
  // The figures of docs/reliability.md come from these lines.
  std::printf("%s: %d writers x %d runs, %s locked reads, %lld ms\n", form.name, writers,
              runs_per_writer, reader_report.c_str(), static_cast<long long>(elapsed.count()));
}

INSTANTIATE_TEST_SUITE_P(
    files, sequence_stress,
    testing::Values(file_form{"keyed", true, false}, file_form{"keyed_first_runs", true, true},
                    file_form{"keyed_first_runs_private_names", true, true, refusal::unnamed_files},
                    file_form{"keyed_first_runs_without_links", true, true, refusal::links},
                    file_form{"legacy", false, false}, file_form{"legacy_first_runs", false, true}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
