// SPDX-License-Identifier: MIT
// Sequence numbers and their files, on disk in a directory of the test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <quillmark.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "context/private_name.hpp"
#include "context/stored_number.hpp"
#include "platform/paths.hpp"
#include "support/descriptors.hpp"
#include "support/file_faults.hpp"
#include "support/scoped_path.hpp"
#include "support/syslog_capture.hpp"
#include "support/temp_dir.hpp"

namespace {

using qm::test::clear_log;
using qm::test::log_line;
using qm::test::logged;
using qm::test::read_file;
using qm::test::write_file;

class sequence : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* v :
         {"QUILLMARK_MAXSEQ", "QUILLMARK_EVENTNAME", "SEQNUM_FILE", "MAXSEQ", "EVENTNAME"}) {
      unsetenv(v);
    }
    std::filesystem::create_directory(dir_.file("event"));
    std::filesystem::create_directory(dir_.file("etc"));
    clear_log();
    qm::test::file_faults::clear();
  }
  // Every path of the sequence files gives back what it opened.
  void TearDown() override {
    qm::test::file_faults::clear();
    EXPECT_EQ(census_.leaked(), "");
  }

  std::string seq_file(const std::string& id) { return dir_.file("event/" + id + ".seq"); }
  std::string max_file(const std::string& id) { return dir_.file("etc/" + id + ".maxseq"); }

  quillmark_ctx* open_event(const char* id) {
    return quillmark_init_event_name("Front", id, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  const std::vector<log_line> init_failed{{LOG_WARNING, "Failed to init sequence numbers"}};

  // The names in a directory of the test, "a b c".
  std::string names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.file(dir))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
    return text;
  }

  qm::test::descriptor_census census_;
  qm::test::temp_dir dir_;
  qm::test::scoped_path sequence_dir_{qm::paths::sequence_dir, dir_.dir() + "event/"};
  qm::test::scoped_path maximum_dir_{qm::paths::maximum_dir, dir_.dir() + "etc/"};
};

TEST_F(sequence, a_stored_number_at_the_maximum_wraps_on_the_next_image) {
  write_file(seq_file("e1"), "NUMBER=3");
  write_file(max_file("e1"), "MAX=3");
  quillmark_ctx* ctx = open_event("e1");
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->max_sequence_number, 3u);
  EXPECT_EQ(quillmark_get_sequence_number(ctx), 3u);
  quillmark_nextstring(ctx);
  EXPECT_EQ(quillmark_get_sequence_number(ctx), 1u);
  quillmark_exit(ctx);
  EXPECT_EQ(read_file(seq_file("e1")), "NUMBER=1");
  EXPECT_TRUE(logged().empty());
}

TEST_F(sequence, a_stored_number_above_the_maximum_is_kept_until_the_next_advance) {
  write_file(seq_file("e2"), "NUMBER=9");
  write_file(max_file("e2"), "MAX=5");
  quillmark_ctx* ctx = open_event("e2");
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->sequence_number, 9u);
  quillmark_nextstring(ctx);
  EXPECT_EQ(ctx->sequence_number, 1u);
  quillmark_free(ctx);
  EXPECT_EQ(read_file(seq_file("e2")), "NUMBER=9") << "free stores nothing";
}

TEST_F(sequence, advancing_wraps_in_32_bits_without_a_maximum_and_to_1_with_one) {
  quillmark_ctx* ctx = quillmark_new("e", nullptr, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  quillmark_set_sequence_number(ctx, UINT32_MAX);
  quillmark_nextstring(ctx);
  EXPECT_EQ(ctx->sequence_number, 0u);
  quillmark_set_max_sequence_number(ctx, 5);
  std::string run;
  for (int i = 0; i < 7; ++i) {
    quillmark_nextstring(ctx);
    run += std::to_string(ctx->sequence_number);
  }
  EXPECT_EQ(run, "1234512");
  quillmark_free(ctx);
}

TEST_F(sequence, set_sequence_number_respects_the_maximum) {
  struct set_case {
    uint32_t maximum, number, expected;
  };
  quillmark_ctx* ctx = quillmark_new("e", nullptr, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  for (const auto& c : {set_case{5, 7, 1}, set_case{0, 7, 7}, set_case{5, 0, 0}, set_case{0, 0, 0},
                        set_case{5, 5, 5}}) {
    quillmark_set_max_sequence_number(ctx, c.maximum);
    quillmark_set_sequence_number(ctx, c.number);
    EXPECT_EQ(quillmark_get_sequence_number(ctx), c.expected) << c.maximum << " " << c.number;
  }
  quillmark_set_max_sequence_number(ctx, 0);
  quillmark_set_sequence_number(ctx, 9);
  quillmark_set_max_sequence_number(ctx, 3);
  EXPECT_EQ(ctx->sequence_number, 9u) << "a lower maximum leaves the number";
  quillmark_free(ctx);
}

TEST_F(sequence, null_contexts_are_ignored) {
  quillmark_set_max_sequence_number(nullptr, 1);
  quillmark_set_sequence_number(nullptr, 1);
  quillmark_nextstring(nullptr);
  EXPECT_EQ(quillmark_get_sequence_number(nullptr), 0u);
  quillmark_exit(nullptr);
  EXPECT_EQ(logged(),
            (std::vector<log_line>{{LOG_WARNING, "quillmark_exit used with NULL argument"}}));
}

TEST_F(sequence, exit_writes_the_keyed_form_over_a_longer_number) {
  write_file(seq_file("e3"), "NUMBER=123456");
  quillmark_ctx* ctx = open_event("e3");
  ASSERT_NE(ctx, nullptr);
  quillmark_set_sequence_number(ctx, 42);
  quillmark_exit(ctx);
  EXPECT_EQ(read_file(seq_file("e3")), "NUMBER=42");
}

TEST_F(sequence, a_missing_file_starts_at_1_and_is_created_at_exit) {
  quillmark_ctx* ctx = open_event("fresh");
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->sequence_number, 1u);
  EXPECT_EQ(std::string(ctx->seq_file_path), seq_file("fresh"));
  quillmark_nextstring(ctx);
  quillmark_exit(ctx);
  EXPECT_EQ(read_file(seq_file("fresh")), "NUMBER=2");
  EXPECT_TRUE(logged().empty());
}

TEST_F(sequence, a_missing_directory_starts_at_1_and_exit_reports_it) {
  std::filesystem::remove(dir_.file("event"));
  quillmark_ctx* ctx = open_event("nodir");
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->sequence_number, 1u);
  quillmark_exit(ctx);
  EXPECT_EQ(logged(), (std::vector<log_line>{{LOG_WARNING, "failed to open " + seq_file("nodir") +
                                                               " for writing: No such file or "
                                                               "directory\n"}}));
}

TEST_F(sequence, unusable_keyed_files_fail_construction) {
  write_file(seq_file("bare"), "42");
  write_file(seq_file("empty"), "");
  write_file(seq_file("text"), "NUMBER=x");
  std::filesystem::create_directory(seq_file("dir"));  // exists, cannot be opened for update
  for (const char* id : {"bare", "empty", "text", "dir"}) {
    clear_log();
    EXPECT_EQ(open_event(id), nullptr) << id;
    EXPECT_EQ(logged(), init_failed) << id;
  }
}

TEST_F(sequence, event_ids_that_leave_the_directories_touch_no_file) {
  write_file(dir_.file("outside.seq"), "NUMBER=5");
  write_file(dir_.file("outside.maxseq"), "MAX=5");
  for (const char* id : {"../outside", "a/b", "/abs", ".", ".."}) {
    clear_log();
    EXPECT_EQ(open_event(id), nullptr) << id;
    EXPECT_EQ(logged(), init_failed) << id;
  }
  EXPECT_EQ(read_file(dir_.file("outside.seq")), "NUMBER=5");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("event/...seq")));
}

TEST_F(sequence, the_maximum_comes_from_the_environment_before_the_file) {
  write_file(max_file("m"), "MAX=4");
  struct maximum_case {
    const char* variable;  // nullptr: unset
    uint32_t expected;
  };
  // Beyond 32 bits the camera's strtoul saturates; every build reads it so.
  for (const auto& c : {maximum_case{nullptr, 4}, maximum_case{"", 0}, maximum_case{"9", 9},
                        maximum_case{"abc", 0}, maximum_case{"4294967296", 4294967295}}) {
    if (c.variable != nullptr) {
      setenv("QUILLMARK_MAXSEQ", c.variable, 1);
    } else {
      unsetenv("QUILLMARK_MAXSEQ");
    }
    quillmark_ctx* ctx = open_event("m");
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->max_sequence_number, c.expected) << (c.variable ? c.variable : "unset");
    quillmark_free(ctx);
  }
}

TEST_F(sequence, a_maximum_file_without_a_number_gives_no_limit) {
  write_file(max_file("m2"), "LIMIT=4");
  quillmark_ctx* ctx = open_event("m2");
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->max_sequence_number, 0u);
  quillmark_free(ctx);
  EXPECT_TRUE(logged().empty());
}

TEST_F(sequence, exit_without_a_file_stores_nothing) {
  quillmark_exit(quillmark_new("e", nullptr, nullptr, nullptr));
  EXPECT_TRUE(logged().empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir_.file("event")));
}

TEST_F(sequence, the_legacy_file_holds_a_bare_number_and_is_made_world_writable) {
  const std::string path = dir_.file("legacy.seq");
  write_file(path, "17\n");
  chmod(path.c_str(), 0600);
  setenv("SEQNUM_FILE", path.c_str(), 1);
  quillmark_ctx* ctx = quillmark_init();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->seq_file_keyed, 0);
  EXPECT_EQ(ctx->sequence_number, 17u);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
  quillmark_set_sequence_number(ctx, 42);
  quillmark_exit(ctx);
  EXPECT_EQ(read_file(path), "42\n");
}

TEST_F(sequence, an_unreadable_legacy_file_starts_at_1) {
  const std::string text = dir_.file("text.seq");
  write_file(text, "abc");
  const std::string missing = dir_.file("missing.seq");
  for (const std::string& path : {text, missing}) {
    setenv("SEQNUM_FILE", path.c_str(), 1);
    quillmark_ctx* ctx = quillmark_init();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->sequence_number, 1u) << path;
    EXPECT_EQ(std::string(ctx->seq_file_path), path);
    quillmark_exit(ctx);
    EXPECT_EQ(read_file(path), "1\n");
  }
  EXPECT_TRUE(logged().empty());
}

// The files are read without stdio, so the reader must convert every text
// exactly as fscanf with the file's format does, with this platform's
// unsigned long (64 bits on the host, 32 on the camera). Texts longer than
// the reader's chunk check that it reads on to the end.
TEST_F(sequence, stored_numbers_are_read_as_fscanf_reads_them) {
  struct file_format {
    const char* word;
    int (*scan)(std::FILE*, uint32_t*);
  };
  const file_format formats[] = {
      {"NUMBER=", [](std::FILE* f, uint32_t* n) { return std::fscanf(f, "NUMBER=%u", n); }},
      {"MAX=", [](std::FILE* f, uint32_t* n) { return std::fscanf(f, "MAX=%u", n); }},
      {"", [](std::FILE* f, uint32_t* n) { return std::fscanf(f, "%u", n); }},
  };
  const std::string numbers[] = {"",
                                 "0",
                                 "7",
                                 "42\n",
                                 "007",
                                 "-0",
                                 "+5",
                                 "+",
                                 "-",
                                 "+-5",
                                 "- 5",
                                 "5x",
                                 "12 34",
                                 "0x1F",
                                 " \t\n\v\f\r8",
                                 "   ",
                                 "\xa0"
                                 "5",
                                 std::string("5\0"
                                             "9",
                                             3),
                                 std::string(1, '\0'),
                                 "4294967295",
                                 "4294967296",
                                 "-1",
                                 "-4294967295",
                                 "-4294967296",
                                 "18446744073709551615",
                                 "18446744073709551616",
                                 "-18446744073709551616",
                                 std::string(1000, '9'),
                                 std::string(300, '0') + "123",
                                 std::string(600, ' ') + "7",
                                 std::string(246, ' ') + "12345",
                                 "x",
                                 "#"};
  std::vector<std::string> contents;
  for (const std::string& n : numbers) {
    for (const char* word : {"", "NUMBER=", "MAX="}) contents.push_back(word + n);
  }
  for (const char* c : {" NUMBER=5", "NUMBER =5", "NUMBE", "number=5", "MAX=NUMBER=5"}) {
    contents.emplace_back(c);
  }
  contents.push_back(std::string("\0NUMBER=5", 9));
  const std::string path = dir_.file("scanned");
  for (const std::string& content : contents) {
    write_file(path, content);
    for (const file_format& format : formats) {
      SCOPED_TRACE(testing::Message() << '"' << format.word << "\" over \"" << content << '"');
      std::FILE* stream = std::fopen(path.c_str(), "r");
      ASSERT_NE(stream, nullptr);
      uint32_t by_fscanf = 0xdeadbeef;
      const int fscanf_result = format.scan(stream, &by_fscanf);
      std::fclose(stream);
      const int fd = open(path.c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      uint32_t by_reader = 0xdeadbeef;
      EXPECT_EQ(qm::scan_stored_number(fd, format.word, &by_reader), fscanf_result);
      close(fd);
      EXPECT_EQ(by_reader, by_fscanf);
    }
  }
}

TEST(stored_text, is_what_fprintf_writes) {
  for (const uint32_t n : {0u, 9u, 10u, 42u, 4294967295u}) {
    char keyed[32];
    char legacy[32];
    std::snprintf(keyed, sizeof keyed, "NUMBER=%u", n);
    std::snprintf(legacy, sizeof legacy, "%u\n", n);
    const qm::stored_text k = qm::stored_text_of(n, true);
    const qm::stored_text l = qm::stored_text_of(n, false);
    EXPECT_EQ(std::string(k.text, k.len), keyed);
    EXPECT_EQ(std::string(l.text, l.len), legacy);
  }
}

// A second process holds the lock while it rewrites the file slowly; the
// constructor waits for the lock and reads the whole new number.
TEST_F(sequence, construction_waits_for_another_process_holding_the_lock) {
  const std::string path = seq_file("shared");
  write_file(path, "NUMBER=5");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = open(path.c_str(), O_RDWR);
    if (fd < 0 || lockf(fd, F_LOCK, 0) != 0) _exit(1);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    if (ftruncate(fd, 0) != 0) _exit(1);
    usleep(200 * 1000);
    if (write(fd, "NUMBER=77", 9) != 9) _exit(1);
    lseek(fd, 0, SEEK_SET);
    lockf(fd, F_ULOCK, 0);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  quillmark_ctx* ctx = open_event("shared");
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->sequence_number, 77u);
  quillmark_free(ctx);
  close(ready[0]);
  close(ready[1]);
}

using qm::test::file_faults::call;
using qm::test::file_faults::fault;

// What kernels and file systems may refuse a first store.
const fault no_unnamed{
    .kind = call::open, .open_flags = O_TMPFILE, .every = true, .error = EOPNOTSUPP};
const fault no_links{.kind = call::linkat, .every = true, .error = EPERM};
const fault no_exclusive_rename{.kind = call::rename, .every = true, .error = EINVAL};

// Kernels and file systems that refuse what the first store prefers: no
// unnamed files (then a private name), no links either (vfat: a rename
// that replaces nothing), not even that (the file is made under its lock).
// Each way stores the number of a first store under a 250-byte id and of a
// legacy file, with mode 0666 less the umask, never follows a dangling link
// at a name, and leaves no other file behind. A renamed file is synced once
// more after its rename: vfat writes the new name's entry (its first cluster
// and length) only with the file, and a power cut before that leaves the
// name of an empty file.
TEST_F(sequence, a_first_store_finds_a_way_where_unnamed_files_or_links_are_refused) {
  struct refusal_case {
    const char* name;
    std::vector<fault> faults;
    const char* naming;  // the calls from the one that named the file to the end
  };
  const refusal_case cases[] = {
      {"unnamed_file", {}, " linkat close fsync close"},
      {"private_name", {no_unnamed}, " linkat unlink close fsync close"},
      {"no_links", {no_unnamed, no_links}, " rename(noreplace) fsync close fsync close"},
      {"no_links_nor_exclusive_rename",
       {no_unnamed, no_links, no_exclusive_rename},
       " open(excl) lockf(lock) fstat pread pwrite fsync lockf(unlock) close fsync close"},
  };
  const std::string id(250, 'i');
  const std::string legacy = dir_.file("event/legacy.seq");
  const std::string nowhere = dir_.file("nowhere");
  std::filesystem::create_symlink(nowhere, seq_file("dangling"));
  const mode_t umask_before = umask(022);
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(seq_file(id));
    std::filesystem::remove(legacy);
    quillmark_ctx* keyed = open_event(id.c_str());
    ASSERT_NE(keyed, nullptr);
    quillmark_set_sequence_number(keyed, 42);
    quillmark_ctx* dangling = open_event("dangling");
    ASSERT_NE(dangling, nullptr);
    setenv("SEQNUM_FILE", legacy.c_str(), 1);
    quillmark_ctx* bare = quillmark_init();
    ASSERT_NE(bare, nullptr);
    quillmark_set_sequence_number(bare, 43);
    clear_log();
    for (quillmark_ctx* ctx : {keyed, bare, dangling}) {
      const auto& f = c.faults;
      qm::test::file_faults::plan({f.size() > 0 ? f[0] : fault{.at = 0},
                                   f.size() > 1 ? f[1] : fault{.at = 0},
                                   f.size() > 2 ? f[2] : fault{.at = 0}});
      const bool names_a_file = ctx != dangling;
      quillmark_exit(ctx);
      const std::string trace = qm::test::file_faults::trace();
      if (names_a_file) {
        const std::string naming = c.naming;
        EXPECT_TRUE(trace.size() > naming.size() &&
                    trace.compare(trace.size() - naming.size(), naming.size(), naming) == 0)
            << trace;
      }
      // The number is on the disk before the file has its name.
      EXPECT_EQ(trace.find("!unsynced"), std::string::npos) << trace;
    }
    unsetenv("SEQNUM_FILE");
    EXPECT_EQ(logged(),
              (std::vector<log_line>{
                  {LOG_WARNING, "failed to write " + seq_file("dangling") + ": File exists\n"}}));
    EXPECT_FALSE(std::filesystem::exists(nowhere)) << "the dangling link was followed";
    EXPECT_EQ(read_file(seq_file(id)), "NUMBER=42");
    EXPECT_EQ(read_file(legacy), "43\n");
    for (const std::string& path : {seq_file(id), legacy}) {
      struct stat st {};
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0644u) << path << ": 0666 less the umask 022";
    }
    EXPECT_EQ(names_in("event"), "dangling.seq " + id + ".seq legacy.seq");
  }
  umask(umask_before);
}

// A legacy file elsewhere than the sequence directory: its own directory is
// synced too, so that a new name survives a power loss.
TEST_F(sequence, a_store_syncs_the_file_its_directory_and_the_sequence_directory) {
  const auto syncs = [](const std::string& trace) {
    std::size_t n = 0;
    for (std::size_t at = trace.find("fsync"); at != std::string::npos;
         at = trace.find("fsync", at + 1)) {
      ++n;
    }
    return n;
  };
  for (const std::string& path : {dir_.file("event/inside.seq"), dir_.file("outside.seq")}) {
    SCOPED_TRACE(path);
    for (const bool first : {true, false}) {
      setenv("SEQNUM_FILE", path.c_str(), 1);
      quillmark_ctx* ctx = quillmark_init();
      ASSERT_NE(ctx, nullptr);
      qm::test::file_faults::plan({});
      quillmark_exit(ctx);
      EXPECT_EQ(syncs(qm::test::file_faults::trace()), path == dir_.file("outside.seq") ? 3u : 2u)
          << (first ? "first: " : "later: ") << qm::test::file_faults::trace();
    }
  }
  unsetenv("SEQNUM_FILE");
  EXPECT_TRUE(logged().empty());
}

// On vfat a rename writes the new name's entry empty until the file is
// synced after it, and a sync of the directory or of a file whose entry
// shares its sector makes the empty entry durable in between. There the
// stores lock the directory: exclusive from before the rename to the
// file's fsync after it, shared around every other sync (flock converts a
// shared lock by letting it go first, so no two converting stores wait
// for each other); always after the file's own lock (ofd_lock, lockf) and
// never while waiting for one. On any other file system a store pays one
// fstatfs and takes no such lock.
// (The double makes tmpfs answer fstatfs as vfat; the power-cut lab shows
// the window on a real vfat, docs/reliability.md.)
TEST_F(sequence, stores_on_vfat_keep_syncs_out_of_a_rename_s_window) {
  const fault as_vfat{.kind = call::fstatfs, .every = true, .file_system = MSDOS_SUPER_MAGIC};
  struct lock_case {
    const char* name;
    bool vfat;
    bool keyed;
    bool first;
    const char* calls;  // after the sweep, open(dir) read_directory read_directory
  };
  const lock_case cases[] = {
      {"first keyed, renamed", true, true, true,
       "fstatfs open=ENOENT open(tmpfile)=EOPNOTSUPP open(excl) ofd_lock fstat flock(sh) pwrite "
       "fsync linkat=EPERM flock(ex) rename(noreplace) fsync flock(un) close flock(sh) fsync "
       "flock(un) close"},
      {"later keyed", true, true, false,
       "fstatfs open fstat lockf(lock) flock(sh) fstat pread pwrite fsync fsync flock(un) "
       "lockf(unlock) close close"},
      // The sequence directory's sync under its own shared lock, after the
      // file's directory's (the one order in which a store holds two).
      {"later legacy outside the sequence directory", true, false, false,
       "fstatfs open fstat lockf(lock) flock(sh) fstat pread pwrite fsync open fstatfs flock(sh) "
       "fsync close fsync flock(un) lockf(unlock) close close"},
      {"first keyed, not vfat", false, true, true,
       "fstatfs open=ENOENT open(tmpfile)=EOPNOTSUPP open(excl) ofd_lock fstat pwrite fsync "
       "linkat=EPERM rename(noreplace) fsync close fsync close"},
      {"later keyed, not vfat", false, true, false,
       "fstatfs open fstat lockf(lock) fstat pread pwrite fsync fsync lockf(unlock) close close"},
  };
  const std::string legacy = dir_.file("outside.seq");
  for (const lock_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.keyed ? seq_file("window") : legacy;
    if (c.first) {
      std::filesystem::remove(path);
    } else {
      write_file(path, c.keyed ? "NUMBER=41" : "41\n");
    }
    setenv("SEQNUM_FILE", legacy.c_str(), 1);
    quillmark_ctx* ctx = c.keyed ? open_event("window") : quillmark_init();
    ASSERT_NE(ctx, nullptr);
    quillmark_set_sequence_number(ctx, 42);
    qm::test::file_faults::plan({no_unnamed, no_links, c.vfat ? as_vfat : fault{.at = 0}});
    quillmark_exit(ctx);
    const std::string trace = qm::test::file_faults::trace();
    qm::test::file_faults::clear();
    EXPECT_EQ(trace, std::string("open(dir) read_directory read_directory ") + c.calls);
    EXPECT_EQ(read_file(path), c.keyed ? "NUMBER=42" : "42\n");
  }
  unsetenv("SEQNUM_FILE");
  EXPECT_TRUE(logged().empty());
}

// What a sync of a later store makes durable: the file's text at each
// fsync, the file's own and then its directory's. A growing store first
// makes the file as long as the new text, line ends after the old one, and
// syncs that before it writes the new text within that length; a shrinking
// one syncs the new text and a line end before it cuts. Whatever a power
// cut keeps of the steps, the file reads as the old number or the new one.
namespace synced {
std::string path;
std::vector<std::string> texts;  // the file's text at each fsync
void at_fsync(qm::test::file_faults::call) { texts.push_back(read_file(path)); }
}  // namespace synced

TEST_F(sequence, a_later_store_syncs_each_step_before_the_next) {
  struct step_case {
    bool keyed;
    uint32_t old_number;
    uint32_t new_number;
    const char* calls;  // under the lock
    std::vector<std::string> texts;
  };
  const step_case cases[] = {
      {true,
       9,
       10,
       "fstat pwrite@8 fsync pread pwrite fsync fsync",
       {"NUMBER=9\n", "NUMBER=10", "NUMBER=10"}},
      {true,
       9,
       100,
       "fstat pwrite@8 fsync pread pwrite fsync fsync",
       {"NUMBER=9\n\n", "NUMBER=100", "NUMBER=100"}},
      {false,
       99,
       100,
       "fstat pwrite@3 fsync pread pwrite fsync fsync",
       {"99\n\n", "100\n", "100\n"}},
      {true,
       100,
       7,
       "fstat pread pwrite fsync ftruncate fsync fsync",
       {"NUMBER=7\n0", "NUMBER=7", "NUMBER=7"}},
      {false, 100, 7, "fstat pread pwrite fsync ftruncate fsync fsync", {"7\n0\n", "7\n", "7\n"}},
      {true, 42, 43, "fstat pread pwrite fsync fsync", {"NUMBER=43", "NUMBER=43"}},
  };
  for (const step_case& c : cases) {
    synced::path = c.keyed ? seq_file("steps") : dir_.file("event/legacy.seq");
    SCOPED_TRACE(synced::path + " " + std::to_string(c.old_number) + " to " +
                 std::to_string(c.new_number));
    write_file(synced::path, c.keyed ? "NUMBER=" + std::to_string(c.old_number)
                                     : std::to_string(c.old_number) + "\n");
    setenv("SEQNUM_FILE", synced::path.c_str(), 1);
    quillmark_ctx* ctx = c.keyed ? open_event("steps") : quillmark_init();
    ASSERT_NE(ctx, nullptr);
    quillmark_set_sequence_number(ctx, c.new_number);
    synced::texts.clear();
    qm::test::file_faults::plan(
        {fault{.kind = call::fsync, .every = true, .stop = synced::at_fsync}});
    quillmark_exit(ctx);
    const std::string trace = qm::test::file_faults::trace();
    qm::test::file_faults::clear();
    const std::size_t from = trace.find("lockf(lock) ");
    const std::size_t to = trace.find(" lockf(unlock)");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << trace;
    EXPECT_EQ(trace.substr(from + 12, to - from - 12), c.calls) << trace;
    EXPECT_EQ(synced::texts, c.texts);
  }
  unsetenv("SEQNUM_FILE");
  EXPECT_TRUE(logged().empty());
}

// What killed stores leave in a directory, and what must stay: the next
// store of the directory removes the private names whose makers are gone
// (one of one name whose lock it can take, one that is a second name of
// another event's file: its maker was killed after the link, one of the
// earlier form), and leaves alone a name whose maker still holds its lock,
// names of other forms, and a directory or a symbolic link of a private
// name. The other event's file keeps its number.
TEST_F(sequence, a_store_removes_the_private_names_of_stores_that_are_gone) {
  const std::string dir = dir_.file("event/");
  write_file(dir + ".quillmark-0123456789abcdef.tmp", "NUMBER=7");
  write_file(seq_file("earlier"), "NUMBER=5");
  ASSERT_EQ(link(seq_file("earlier").c_str(), (dir + ".quillmark-fedcba9876543210.tmp").c_str()),
            0);
  write_file(dir + ".quillmark-0000012345.tmp", "NUMBER=88888");
  const std::string in_use = ".quillmark-00000000000000aa.tmp";
  write_file(dir + in_use, "NUMBER=3");
  const int maker = open((dir + in_use).c_str(), O_WRONLY);
  ASSERT_GE(maker, 0);
  struct flock held {};
  held.l_type = F_WRLCK;
  held.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(maker, F_OFD_SETLK, &held), 0);
  for (const char* other : {".quillmark-xyz.tmp", ".quillmark-0123456789ABCDEF.tmp",
                            ".quillmark-0123456789abcdef.tmpx", "quillmark-0123456789abcdef.tmp"}) {
    write_file(dir + other, "NUMBER=1");
  }
  std::filesystem::create_directory(dir + ".quillmark-1111111111111111.tmp");
  std::filesystem::create_symlink(seq_file("earlier"), dir + ".quillmark-2222222222222222.tmp");

  quillmark_ctx* ctx = open_event("left");
  ASSERT_NE(ctx, nullptr);
  quillmark_exit(ctx);
  close(maker);
  EXPECT_TRUE(logged().empty());
  EXPECT_EQ(read_file(seq_file("left")), "NUMBER=1");
  EXPECT_EQ(read_file(seq_file("earlier")), "NUMBER=5");
  EXPECT_EQ(names_in("event"),
            ".quillmark-00000000000000aa.tmp .quillmark-0123456789ABCDEF.tmp "
            ".quillmark-0123456789abcdef.tmpx .quillmark-1111111111111111.tmp "
            ".quillmark-2222222222222222.tmp .quillmark-xyz.tmp earlier.seq left.seq "
            "quillmark-0123456789abcdef.tmp");
}

// A private name that the store cannot check once it holds its lock (its
// fstat fails), or that exists already (O_EXCL), is given up for another:
// the store goes on, and leaves nothing of the first behind.
TEST_F(sequence, a_private_name_that_cannot_be_used_is_given_up_for_another) {
  for (const fault& f :
       {fault{.kind = call::fstat, .error = EIO},
        fault{.kind = call::open, .open_flags = O_CREAT | O_EXCL, .error = EEXIST}}) {
    SCOPED_TRACE(qm::test::file_faults::name_of(f.kind));
    std::filesystem::remove(seq_file("given_up"));
    quillmark_ctx* ctx = open_event("given_up");
    ASSERT_NE(ctx, nullptr);
    quillmark_set_sequence_number(ctx, 8);
    qm::test::file_faults::plan({no_unnamed, f});
    quillmark_exit(ctx);
    const std::string trace = qm::test::file_faults::trace();
    qm::test::file_faults::clear();
    EXPECT_TRUE(logged().empty()) << trace;
    EXPECT_EQ(read_file(seq_file("given_up")), "NUMBER=8") << trace;
    EXPECT_EQ(names_in("event"), "given_up.seq") << trace;
  }
}

// The one rule of what a private name is (the quillmark tool lists what
// killed stores left with it).
TEST(private_name, is_the_store_s_own_form_and_the_earlier_one) {
  struct name_case {
    const char* name;
    bool is_private;
  };
  for (const auto& c :
       {name_case{".quillmark-0123456789abcdef.tmp", true},
        name_case{".quillmark-0000012345.tmp", true},
        name_case{".quillmark-0123456789abcde.tmp", false},
        name_case{".quillmark-0123456789abcdef0.tmp", false},
        name_case{".quillmark-0123456789ABCDEF.tmp", false},
        name_case{".quillmark-000001234a.tmp", false},
        name_case{".quillmark-0123456789abcdef.tmp.seq", false},
        name_case{".quillmark-.tmp", false}, name_case{"event.seq", false}, name_case{"", false}}) {
    EXPECT_EQ(qm::is_private_name(c.name), c.is_private) << c.name;
  }
  char made[qm::private_name_len + 1];
  char again[qm::private_name_len + 1];
  qm::make_private_name(made);
  qm::make_private_name(again);
  EXPECT_TRUE(qm::is_private_name(made)) << made;
  EXPECT_EQ(std::strlen(made), qm::private_name_len);
  EXPECT_STRNE(made, again);
}

// Two threads of one process store two events at once where unnamed files
// are refused: each must have a private name of its own. One thread stops
// before it links its private file; the other runs up to the same point,
// and there the first goes on and finishes. Had both threads one name, the
// first would link the second's file, and its event the other's number.
namespace two_threads {
struct state {
  std::mutex mutex;
  std::condition_variable changed;
  bool second_at_its_link = false;
  bool first_done = false;
  int links = 0;
  quillmark_ctx* second = nullptr;
  std::thread second_thread;
};
state* now = nullptr;

// Before each link of either thread (they never run at the same time).
void before_link(call) {
  state& s = *now;
  ++s.links;
  std::unique_lock lock(s.mutex);
  if (s.links == 1) {  // the first thread: the second stores now
    s.second_thread = std::thread([&s] { quillmark_exit(s.second); });
    s.changed.wait(lock, [&s] { return s.second_at_its_link; });
  } else if (s.links == 2) {  // the second thread: the first goes on and ends
    s.second_at_its_link = true;
    s.changed.notify_all();
    s.changed.wait(lock, [&s] { return s.first_done; });
  }
}
}  // namespace two_threads

TEST_F(sequence, threads_storing_at_once_use_private_names_of_their_own) {
  two_threads::state threads;
  two_threads::now = &threads;
  quillmark_ctx* first = open_event("first");
  ASSERT_NE(first, nullptr);
  quillmark_set_sequence_number(first, 11);
  threads.second = open_event("second");
  ASSERT_NE(threads.second, nullptr);
  quillmark_set_sequence_number(threads.second, 22);
  qm::test::file_faults::plan(
      {no_unnamed, {.kind = call::linkat, .every = true, .stop = two_threads::before_link}});
  quillmark_exit(first);
  {
    const std::lock_guard lock(threads.mutex);
    threads.first_done = true;
  }
  threads.changed.notify_all();
  ASSERT_TRUE(threads.second_thread.joinable()) << qm::test::file_faults::trace();
  threads.second_thread.join();
  qm::test::file_faults::clear();
  two_threads::now = nullptr;
  EXPECT_TRUE(threads.second_at_its_link) << qm::test::file_faults::trace();
  EXPECT_EQ(read_file(seq_file("first")), "NUMBER=11");
  EXPECT_EQ(read_file(seq_file("second")), "NUMBER=22");
  EXPECT_EQ(names_in("event"), "first.seq second.seq");
  EXPECT_TRUE(logged().empty());
}

// A store whose write, cut, sync or link fails (a full file system, an I/O
// error, a file-size limit) creates no file and leaves an existing one as
// it was, with one message; the next construction reads the old number.
TEST_F(sequence, a_store_that_cannot_write_changes_nothing) {
  struct failure_case {
    const char* name;
    bool first;  // the file is missing
    std::vector<fault> faults;
    int error;
  };
  const failure_case cases[] = {
      {"first_write", true, {{.kind = call::pwrite, .error = ENOSPC}}, ENOSPC},
      {"first_short_write",
       true,
       {{.kind = call::pwrite, .error = ENOSPC, .short_write = true},
        {.kind = call::pwrite, .at = 2, .error = ENOSPC}},
       ENOSPC},
      {"first_sync", true, {{.kind = call::fsync, .error = EIO}}, EIO},
      {"first_link", true, {{.kind = call::linkat, .error = ENOSPC}}, ENOSPC},
      // Without links nor an exclusive rename the file is made before its
      // number is in it (after the private file's write, the first): a
      // write that stops halfway there must not leave it.
      {"first_short_write_under_the_lock",
       true,
       {no_unnamed,
        no_links,
        no_exclusive_rename,
        {.kind = call::pwrite, .at = 2, .every = true, .error = ENOSPC, .short_write = true}},
       ENOSPC},
      // The check of the file this way made (the private file's is the
      // first): the file must not stay behind empty.
      {"first_check_under_the_lock",
       true,
       {no_unnamed, no_links, no_exclusive_rename, {.kind = call::fstat, .at = 2, .error = EIO}},
       EIO},
      {"later_write", false, {{.kind = call::pwrite, .error = EFBIG}}, EFBIG},
      {"later_short_write",
       false,
       {{.kind = call::pwrite, .error = EIO, .short_write = true},
        {.kind = call::pwrite, .at = 2, .error = EIO}},
       EIO},
      {"later_cut", false, {{.kind = call::ftruncate, .error = EIO}}, EIO},
      {"later_sync", false, {{.kind = call::fsync, .error = EIO}}, EIO},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(seq_file("full"));
    if (!c.first) write_file(seq_file("full"), "NUMBER=100");
    quillmark_ctx* ctx = open_event("full");
    ASSERT_NE(ctx, nullptr);
    quillmark_set_sequence_number(ctx, 7);
    clear_log();
    const auto& f = c.faults;
    const auto planned = [&f](std::size_t i) { return i < f.size() ? f[i] : fault{.at = 0}; };
    qm::test::file_faults::plan({planned(0), planned(1), planned(2), planned(3)});
    quillmark_exit(ctx);
    qm::test::file_faults::clear();
    EXPECT_EQ(logged(),
              (std::vector<log_line>{{LOG_WARNING, "failed to write " + seq_file("full") + ": " +
                                                       std::strerror(c.error) + "\n"}}));
    ctx = open_event("full");
    ASSERT_NE(ctx, nullptr);
    if (c.first) {
      EXPECT_EQ(names_in("event"), "");
    } else if (std::string(c.name) == "later_cut" || std::string(c.name) == "later_sync") {
      // The new number was written before the cut or the sync failed.
      EXPECT_EQ(ctx->sequence_number, 7u);
    } else {
      EXPECT_EQ(read_file(seq_file("full")), "NUMBER=100");
    }
    quillmark_free(ctx);
  }
}

// What another process does while a first store is stopped at one of its
// calls: the race runs there, then the store goes on.
namespace races {
std::string path;  // the file the store makes
bool name_appears = false;
ino_t made_inode = 0;  // the file that appeared under the name

// A run of another process that made its context before the store began
// (when there was no file yet) and stores when the race comes: of another
// event of the directory (its store sweeps the directory), or of this one
// with a longer number. Where the file is locked it waits; it is given a
// moment, then the stopped store goes on, and the test waits for the run.
pid_t run = 0;
int run_go = -1;

void prepare_run(const char* id, uint32_t number) {
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  run = fork();
  ASSERT_GE(run, 0);
  if (run == 0) {
    close(go[1]);
    qm::test::file_faults::clear();
    quillmark_ctx* ctx =
        quillmark_init_event_name("Front", id, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (ctx == nullptr) _exit(1);
    quillmark_set_sequence_number(ctx, number);
    char byte;
    if (read(go[0], &byte, 1) != 1) _exit(2);
    quillmark_exit(ctx);
    _exit(0);
  }
  close(go[0]);
  run_go = go[1];
}

// Another process makes the file with its own number (as its first store
// would), or the prepared run stores.
void race(call) {
  if (name_appears) {
    const std::string made = path + ".made";
    write_file(made, "NUMBER=5");
    struct stat st {};
    ASSERT_EQ(stat(made.c_str(), &st), 0);
    made_inode = st.st_ino;
    ASSERT_EQ(rename(made.c_str(), path.c_str()), 0);
    return;
  }
  ASSERT_EQ(write(run_go, "g", 1), 1);
  for (int i = 0; i < 30 && waitpid(run, nullptr, WNOHANG) == 0; ++i) usleep(10 * 1000);
}
}  // namespace races

// A first store meets another process at the calls where one can come in:
// the name appears just before the link or the rename (then it is stored
// into, never replaced: the file keeps the inode the other process made,
// and the store does not fall to the last way), or just before the last
// way's create; a sweep of another run's store removes the private name
// between its create and its lock (then a new one is made); in the last
// way, another run of the event stores between the create and the lock,
// or while this store writes, and is never merged with it. Each ends with
// one whole number stored and nothing else in the directory.
TEST_F(sequence, a_first_store_that_meets_another_process_stores_one_whole_number) {
  struct race_case {
    const char* name;
    std::vector<fault> refusals;
    fault stop;
    const char*
        other_run;       // the event that another run stores in the race; nullptr: the name appears
    bool last_way;       // the last way is tried
    const char* stored;  // the file's content at the end
    const char* also_allowed = nullptr;  // or this
  };
  const fault at_link{.kind = call::linkat, .stop = races::race};
  const fault at_rename{.kind = call::rename, .stop = races::race};
  const std::vector<fault> last_way{no_unnamed, no_links, no_exclusive_rename};
  const race_case cases[] = {
      {"unnamed_file_link", {}, at_link, nullptr, false, "NUMBER=42"},
      {"private_name_link", {no_unnamed}, at_link, nullptr, false, "NUMBER=42"},
      {"private_name_rename", {no_unnamed, no_links}, at_rename, nullptr, false, "NUMBER=42"},
      {"last_way_create",
       last_way,
       {.kind = call::open, .open_flags = O_CREAT | O_EXCL, .at = 2, .stop = races::race},
       nullptr,
       true,
       "NUMBER=42"},
      {"sweep_before_the_private_lock",
       {no_unnamed},
       {.kind = call::ofd_lock, .stop = races::race},
       "other",
       false,
       "NUMBER=42"},
      {"last_way_store_before_the_lock",
       last_way,
       {.kind = call::lockf, .stop = races::race},
       "race",
       true,
       "NUMBER=42"},
      {"last_way_store_during_the_write",
       last_way,
       {.kind = call::pwrite, .at = 2, .stop = races::race},
       "race",
       true,
       "NUMBER=12345",
       "NUMBER=42"},
  };
  races::path = seq_file("race");
  for (const race_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(races::path);
    std::filesystem::remove(seq_file("other"));
    races::name_appears = c.other_run == nullptr;
    races::made_inode = 0;
    if (c.other_run != nullptr) races::prepare_run(c.other_run, 12345);
    quillmark_ctx* ctx = open_event("race");
    ASSERT_NE(ctx, nullptr);
    quillmark_set_sequence_number(ctx, 42);
    clear_log();
    const auto& f = c.refusals;
    const auto refusal = [&f](std::size_t i) { return i < f.size() ? f[i] : fault{.at = 0}; };
    qm::test::file_faults::plan({refusal(0), refusal(1), refusal(2), c.stop});
    quillmark_exit(ctx);
    const std::string trace = qm::test::file_faults::trace();
    qm::test::file_faults::clear();
    if (c.other_run != nullptr) {
      close(races::run_go);
      int status = 0;
      waitpid(races::run, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::string stored = read_file(races::path);
    EXPECT_TRUE(stored == c.stored || (c.also_allowed != nullptr && stored == c.also_allowed))
        << stored << "\n"
        << trace;
    EXPECT_TRUE(logged().empty()) << trace;
    if (races::name_appears) {
      // A file replaced under its name would leave every process that holds
      // the first one's lock writing where no one reads.
      struct stat st {};
      ASSERT_EQ(stat(races::path.c_str(), &st), 0);
      EXPECT_EQ(st.st_ino, races::made_inode) << trace;
    }
    const bool tried_last_way = trace.find("open(excl) lockf(lock)") != std::string::npos ||
                                trace.find("open(excl)=EEXIST") != std::string::npos;
    EXPECT_EQ(tried_last_way, c.last_way) << trace;
    const bool other_event = c.other_run != nullptr && std::string(c.other_run) == "other";
    EXPECT_EQ(names_in("event"), std::string(other_event ? "other.seq " : "") + "race.seq");
  }
}

// Processes of two containers (PID namespaces) that share the sequence
// directory, each the first process of its own, so both are pid 1: they
// store two events at once with private names. The first stops before it
// links its private file, the second runs up to the same point, then the
// first goes on, then the second. Had the two one name, the first would
// link the second's file and its event get the other event's number.
namespace containers {
int report_fd = -1;
int go_fd = -1;

void pause_at_link(call) {
  static_cast<void>(write(report_fd, "l", 1));
  char byte;
  static_cast<void>(read(go_fd, &byte, 1));
}

struct store_in_container {
  pid_t outer = -1;  // the process that made the namespace
  int report = -1;   // from the store: one byte when it is at its link
  int go = -1;       // to the store: one byte to go on
};

// Forks a process that unshares a PID namespace and forks the store into
// it, as pid 1; the store stops at its link. Exits 77 when the system
// refuses the namespace.
store_in_container start(const char* id, uint32_t number) {
  int report[2];
  int go[2];
  if (pipe(report) != 0 || pipe(go) != 0) return {};
  const pid_t outer = fork();
  if (outer == 0) {
    if (unshare(CLONE_NEWPID) != 0) _exit(77);
    const pid_t store = fork();
    if (store == 0) {
      report_fd = report[1];
      go_fd = go[0];
      if (getpid() != 1) _exit(78);
      quillmark_ctx* ctx =
          quillmark_init_event_name("Front", id, nullptr, nullptr, nullptr, nullptr, nullptr);
      if (ctx == nullptr) _exit(1);
      quillmark_set_sequence_number(ctx, number);
      qm::test::file_faults::plan(
          {no_unnamed, {.kind = call::linkat, .stop = containers::pause_at_link}});
      quillmark_exit(ctx);
      _exit(0);
    }
    int status = 0;
    waitpid(store, &status, 0);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
  }
  close(report[1]);
  close(go[0]);
  return {outer, report[0], go[1]};
}

// Waits until the store is at its link; false when it ended before.
bool at_link(const store_in_container& s) {
  char byte;
  return read(s.report, &byte, 1) == 1;
}

int finish(const store_in_container& s) {
  static_cast<void>(write(s.go, "g", 1));
  int status = 0;
  waitpid(s.outer, &status, 0);
  close(s.report);
  close(s.go);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace containers

TEST_F(sequence, stores_of_two_containers_never_share_a_private_name) {
  // A store that ended early has closed its end of the pipe: the test says so.
  struct ignored_sigpipe {
    sighandler_t before = signal(SIGPIPE, SIG_IGN);
    ~ignored_sigpipe() { signal(SIGPIPE, before); }
  } sigpipe;
  const containers::store_in_container first = containers::start("first", 11);
  ASSERT_GT(first.outer, 0);
  if (!containers::at_link(first)) {
    const int status = containers::finish(first);
    if (status == 77) GTEST_SKIP() << "no PID namespace for this process (needs root)";
    FAIL() << "the first store ended before its link: " << status;
  }
  const containers::store_in_container second = containers::start("second", 22);
  ASSERT_GT(second.outer, 0);
  EXPECT_TRUE(containers::at_link(second));
  EXPECT_EQ(containers::finish(first), 0);
  EXPECT_EQ(containers::finish(second), 0);
  EXPECT_EQ(read_file(seq_file("first")), "NUMBER=11");
  EXPECT_EQ(read_file(seq_file("second")), "NUMBER=22");
  EXPECT_EQ(names_in("event"), "first.seq second.seq");
}

}  // namespace
