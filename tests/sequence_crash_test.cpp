// SPDX-License-Identifier: MIT
// A store interrupted at each of its file-system calls in turn. A child
// process makes a context, sets its number and calls quillmark_exit; the
// double of the file-system layer (support/file_faults) stops it just
// before its Nth call. There, with the child frozen, a reader is let in (a
// constructor, unless the file is locked: then the lock keeps it out);
// then the child is killed, as a watchdog would. After each: the file holds
// the old number or the new one in a form the constructor reads, a new
// context constructs, and once another store of the directory has run,
// nothing else is left there. No timing is involved: the child stops at a
// call, not at a moment. The keyed stores run once more through `quillmark
// sequence set`, which reads the file before it stores through a context of
// the event.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <quillmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.hpp"
#include "platform/paths.hpp"
#include "support/descriptors.hpp"
#include "support/file_faults.hpp"
#include "support/scoped_path.hpp"
#include "support/syslog_capture.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using qm::test::file_faults::call;
using qm::test::file_faults::fault;

// How the first store names its file: an unnamed file linked through /proc,
// a private name linked (no unnamed files), a private name renamed without
// replacing (no links, as on vfat), or the file made under its lock (no
// rename that refuses to replace either).
enum class way { unnamed, private_link, private_rename, last };

struct store_case {
  const char* name;
  bool keyed;
  bool first;           // the file is missing before the store
  uint32_t old_number;  // in the file before (when it is there)
  uint32_t new_number;  // set with quillmark_set_sequence_number and stored
  way first_way = way::unnamed;
  bool by_tool = false;  // stored by quillmark sequence set (keyed only)
};

void PrintTo(const store_case& c, std::ostream* os) { *os << c.name; }

std::vector<fault> faults_of(way w) {
  const fault no_unnamed{
      .kind = call::open, .open_flags = O_TMPFILE, .every = true, .error = EOPNOTSUPP};
  const fault no_links{.kind = call::linkat, .every = true, .error = EPERM};
  const fault no_exclusive_rename{.kind = call::rename, .every = true, .error = EINVAL};
  switch (w) {
    case way::private_link:
      return {no_unnamed};
    case way::private_rename:
      return {no_unnamed, no_links};
    case way::last:
      return {no_unnamed, no_links, no_exclusive_rename};
    default:
      return {};
  }
}

std::string text_of(uint32_t number, bool keyed) {
  return keyed ? "NUMBER=" + std::to_string(number) : std::to_string(number) + "\n";
}

// A file's text in quotes, with its line ends shown as \n.
std::string shown(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out + "\"";
}

// The old text followed by the line ends of a growing store's first step.
bool lengthened(const std::string& content, const std::string& old) {
  return content.size() > old.size() && content.rfind(old, 0) == 0 &&
         content.find_first_not_of('\n', old.size()) == std::string::npos;
}

// The pipes between the test and the stopped child.
int report_fd = -1;  // child -> test: where it stopped
int go_fd = -1;      // test -> child: never written; the child waits on it

void stop_here(call c) {
  const std::string report = qm::test::file_faults::name_of(c);
  static_cast<void>(write(report_fd, report.data(), report.size()));
  char byte;
  static_cast<void>(read(go_fd, &byte, 1));  // until killed
  _exit(3);
}

class sequence_crash : public testing::TestWithParam<store_case> {
 protected:
  void SetUp() override {
    for (const char* v : {"QUILLMARK_MAXSEQ", "QUILLMARK_EVENTNAME", "MAXSEQ"}) unsetenv(v);
    fs::create_directory(dir_.file("event"));
    path_ = GetParam().keyed ? dir_.file("event/crash.seq") : dir_.file("event/legacy.seq");
    setenv("SEQNUM_FILE", path_.c_str(), 1);
    qm::test::file_faults::clear();
  }
  void TearDown() override {
    unsetenv("SEQNUM_FILE");
    qm::test::file_faults::clear();
    EXPECT_EQ(census_.leaked(), "");
  }

  quillmark_ctx* open_context() const {
    if (GetParam().keyed) {
      return quillmark_init_event_name("Front", "crash", nullptr, nullptr, nullptr, nullptr,
                                       nullptr);
    }
    return quillmark_init();
  }

  void put_old_file() const {
    std::error_code ignored_error;
    fs::remove(path_, ignored_error);
    if (!GetParam().first)
      qm::test::write_file(path_, text_of(GetParam().old_number, GetParam().keyed));
  }

  // `quillmark sequence set crash NEW`, its output set aside.
  void set_by_tool() const {
    std::string words[] = {"sequence", "set", "crash", std::to_string(GetParam().new_number)};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), nullptr};
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    static_cast<void>(quillmark_tool::run_sequence(4, argv));
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
  }

  // Makes the context, sets the new number and stores it (or has the tool
  // do it), with the first way's faults and the extra one planned.
  void store(const std::vector<fault>& extra) const {
    if (GetParam().by_tool) {
      plan_faults(extra);
      set_by_tool();
      qm::test::file_faults::clear();
      return;
    }
    quillmark_ctx* ctx = open_context();
    if (ctx == nullptr) return;
    quillmark_set_sequence_number(ctx, GetParam().new_number);
    plan_faults(extra);
    quillmark_exit(ctx);
    qm::test::file_faults::clear();
  }

  // The first way's faults and the extra ones.
  void plan_faults(const std::vector<fault>& extra) const {
    std::vector<fault> faults = faults_of(GetParam().first_way);
    faults.insert(faults.end(), extra.begin(), extra.end());
    while (faults.size() < 4) faults.push_back(fault{.at = 0});
    qm::test::file_faults::plan({faults[0], faults[1], faults[2], faults[3]});
  }

  // The number a constructor reads now, or a note of why it cannot.
  std::string constructed_number() const {
    quillmark_ctx* ctx = open_context();
    if (ctx == nullptr) return "construction failed";
    const std::string number = std::to_string(ctx->sequence_number);
    quillmark_free(ctx);
    return number;
  }

  // Whether another process holds a lock on the sequence file now.
  bool locked_by_another() const {
    const int fd = open(path_.c_str(), O_RDWR);
    if (fd < 0) return false;
    const bool locked = lockf(fd, F_TEST, 0) != 0;
    close(fd);
    return locked;
  }

  std::string file_state() const {
    if (!fs::exists(path_)) return "missing";
    const std::string content = qm::test::read_file(path_);
    const store_case& c = GetParam();
    if (content.empty()) return "empty";
    if (content == text_of(c.new_number, c.keyed)) return "new";
    if (!c.first && content == text_of(c.old_number, c.keyed)) return "old";
    if (!c.first && lengthened(content, text_of(c.old_number, c.keyed))) return "old, lengthened";
    if (content.rfind(text_of(c.new_number, c.keyed) + (c.keyed ? "\n" : ""), 0) == 0) {
      return "new, not yet cut";
    }
    return "broken: \"" + content + "\"";
  }

  // A store of another event of the directory, as a later run makes it.
  void store_another_event() const {
    quillmark_ctx* ctx =
        quillmark_init_event_name("Front", "next", nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(ctx, nullptr);
    quillmark_exit(ctx);
  }

  // Files other than the sequence file (and the next event's) in the directory.
  std::string strays() const {
    std::string found;
    for (const auto& entry : fs::directory_iterator(dir_.file("event"))) {
      if (entry.path() == path_ || entry.path().filename() == "next.seq") continue;
      found += entry.path().filename().string() + " ";
    }
    return found;
  }

  qm::test::descriptor_census census_;
  qm::test::temp_dir dir_;
  qm::test::scoped_path sequence_dir_{qm::paths::sequence_dir, dir_.dir() + "event/"};
  std::string path_;
};

TEST_P(sequence_crash, a_store_killed_at_any_call_leaves_the_old_or_the_new_number) {
  const store_case& c = GetParam();
  // The calls of a whole store, counted once.
  put_old_file();
  if (c.by_tool) {
    plan_faults({});
    set_by_tool();
  } else {
    quillmark_ctx* counting = open_context();
    ASSERT_NE(counting, nullptr);
    quillmark_set_sequence_number(counting, c.new_number);
    plan_faults({});
    quillmark_exit(counting);
  }
  const std::string trace = qm::test::file_faults::trace();
  const std::vector<std::string> calls = qm::test::file_faults::calls_of(trace);
  qm::test::file_faults::clear();
  ASSERT_EQ(file_state(), "new") << trace;
  std::printf("%s: %s\n", c.name, trace.c_str());
  ASSERT_GT(calls.size(), 3u);
  // The last way's gap: from its create of the file to the end of its
  // write, the file is there and empty. Only right after the create (before
  // its lock) may a reader see it so.
  std::size_t created = 0;  // the create of the sequence file, as its 1-based call
  std::size_t filled = 0;   // its write
  if (c.first_way == way::last) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (calls[i] == "open(excl)") created = i + 1;
    }
    for (std::size_t i = created; i < calls.size() && filled == 0; ++i) {
      if (calls[i].rfind("pwrite", 0) == 0) filled = i + 1;
    }
    ASSERT_GT(filled, created) << "no create and write of the file";
  }

  const std::string old_number = c.first ? "1" : std::to_string(c.old_number);
  const std::string new_number = std::to_string(c.new_number);
  const int count = static_cast<int>(calls.size());
  for (int n = 1; n <= count + 1; ++n) {
    const std::size_t at = static_cast<std::size_t>(n);
    const std::string call_text = at <= calls.size() ? calls[at - 1] : "-";
    SCOPED_TRACE(testing::Message() << "stopped before call " << n << " (" << call_text << ")");
    put_old_file();
    int report[2];
    int go[2];
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(pipe(go), 0);
    std::fflush(stdout);  // the child's stdio must not write it once more
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(report[0]);
      close(go[1]);
      report_fd = report[1];
      go_fd = go[0];
      store({fault{.at = n, .stop = stop_here}});
      static_cast<void>(write(report_fd, "finished", 8));
      _exit(0);
    }
    close(report[1]);
    close(go[0]);
    char where[64] = {};
    const ssize_t got = read(report[0], where, sizeof where - 1);
    const std::string stop(where, got > 0 ? static_cast<std::size_t>(got) : 0);
    std::string reader = "-";
    const bool in_the_gap = created != 0 && at > created && at <= filled;
    if (stop == "finished") {
      EXPECT_EQ(n, count + 1) << "the child finished early";
    } else if (locked_by_another()) {
      reader = "kept out by the lock";
    } else {
      // The child is frozen before this call: a reader comes in now.
      reader = constructed_number();
      const bool allowed_gap = at == created + 1 && reader == "construction failed";
      EXPECT_TRUE(reader == old_number || reader == new_number || allowed_gap)
          << stop << ": read " << reader;
    }
    // What a reader that takes no lock would read here (docs/reliability.md).
    const std::string unlocked = fs::exists(path_) ? shown(qm::test::read_file(path_)) : "-";
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(report[0]);
    close(go[1]);

    // A first store leaves no file or the whole new one (or, in the last
    // way's gap, the empty file); a later store never removes the file.
    const std::string state = file_state();
    if (c.first) {
      EXPECT_TRUE(state == "missing" || state == "new" || (in_the_gap && state == "empty"))
          << state;
    } else {
      EXPECT_TRUE(state == "old" || state == "old, lengthened" || state == "new" ||
                  state == "new, not yet cut")
          << state;
    }
    if (n > count) {
      EXPECT_EQ(state, "new");
    }
    const std::string after = constructed_number();
    EXPECT_TRUE(after == old_number || after == new_number ||
                (in_the_gap && after == "construction failed"))
        << "read " << after;
    // A private name the killed store held is gone after the next store
    // of the directory.
    store_another_event();
    EXPECT_EQ(strays(), "");
    // The table of docs/reliability.md comes from these lines.
    std::printf(
        "  killed before call %2d (%s): file %s, reader %s, unlocked read %s, next read %s\n", n,
        call_text.c_str(), state.c_str(), reader.c_str(), unlocked.c_str(), after.c_str());
  }
  // After all of it, a store of this process still works.
  put_old_file();
  store({});
  EXPECT_EQ(file_state(), "new");
}

INSTANTIATE_TEST_SUITE_P(
    stores, sequence_crash,
    testing::Values(
        store_case{"keyed_growing", true, false, 9, 10},
        store_case{"keyed_shrinking", true, false, 100, 7},
        store_case{"keyed_first", true, true, 0, 10},
        store_case{"keyed_first_private_name", true, true, 0, 10, way::private_link},
        store_case{"keyed_first_without_links", true, true, 0, 10, way::private_rename},
        store_case{"legacy_growing", false, false, 9, 10},
        store_case{"legacy_shrinking", false, false, 100, 7},
        store_case{"legacy_first", false, true, 0, 10},
        store_case{"keyed_first_last_way", true, true, 0, 10, way::last},
        store_case{"legacy_first_private_name", false, true, 0, 10, way::private_link},
        store_case{"legacy_first_without_links", false, true, 0, 10, way::private_rename},
        store_case{"tool_growing", true, false, 9, 10, way::unnamed, true},
        store_case{"tool_shrinking", true, false, 100, 7, way::unnamed, true},
        store_case{"tool_first", true, true, 0, 10, way::unnamed, true},
        store_case{"tool_first_private_name", true, true, 0, 10, way::private_link, true}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
