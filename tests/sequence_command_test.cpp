// SPDX-License-Identifier: MIT
// quillmark sequence, run in a child process of this binary as the tool
// runs it (its whole command, parsing included), so that it runs wherever
// the suite runs, the camera in a box too. What it reports about every
// state of an event's files is held against what a constructor makes of
// them; set and reset are held against a process that keeps the file's
// lock and against an action program that stores at the same time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <quillmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands.hpp"
#include "platform/paths.hpp"
#include "sequence_report.hpp"
#include "support/scoped_path.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

namespace {

namespace fs = std::filesystem;
using quillmark_tool::sequence_state;

// The command's exit status, its output flushed and its memory freed, as
// the tool's main leaves them (the child then ends with _exit).
int run_sequence(std::vector<std::string> args) {
  // The subcommand's name takes the place of argv[0]. args is taken by value, so the words are
  // writable and outlive the call that receives pointers into them.
  args.insert(args.begin(), "sequence");
  std::vector<char*> argv;
  for (std::string& word : args) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The count leaves out the closing null pointer, as it does for main.
  const int status = quillmark_tool::run_sequence(static_cast<int>(args.size()), argv.data());
  // Needed before _exit in the child, which drops whatever stdio still holds; the parent would
  // then find the output files empty or cut short.
  std::fflush(stdout);
  std::fflush(stderr);
  return status;
}

// The status stays -1 when the child did not end by itself, for example after a signal, so it
// can't be mistaken for an exit status.
struct command_run {
  int status = -1;
  std::string out;
  std::string err;
};

// What stands at an event's file name before a case.
enum class entry { none, file, fifo, folder, dangling_link, link_to_file };

// Both path settings point into a temporary folder, and children inherit them through fork. dir_
// has to be declared first, since the two paths are built from it.
class sequence_command : public testing::Test {
 protected:
  // These variables can override the files or choose another one, so a value from the surrounding
  // environment would change the results, in the children as well.
  void SetUp() override {
    for (const char* v : {"QUILLMARK_MAXSEQ", "QUILLMARK_EVENTNAME", "SEQNUM_FILE", "MAXSEQ"}) {
      unsetenv(v);
    }
    fs::create_directory(dir_.file("event"));
    fs::create_directory(dir_.file("max"));
  }

  // The event "ev" has its number in event/ev.seq and its maximum in max/ev.maxseq.
  std::string seq(const std::string& id = "ev") const { return dir_.file("event/" + id + ".seq"); }
  std::string max(const std::string& id = "ev") const { return dir_.file("max/" + id + ".maxseq"); }

  // Removes what stood at the name and then builds the wanted entry. For a link, remove_all takes
  // the link itself and not its target. A failed mkfifo assertion ends this function only; the
  // calling test runs on.
  void put(entry kind, const char* content, const std::string& id = "ev") const {
    const std::string path = seq(id);
    std::error_code ignored_error;
    fs::remove_all(path, ignored_error);
    switch (kind) {
      case entry::none:
        break;
      case entry::file:
        qm::test::write_file(path, content);
        break;
      case entry::fifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
      case entry::folder:
        fs::create_directory(path);
        break;
      case entry::dangling_link:
        // The target is deliberately not created. The name "elsewhere" lies outside the event
        // folder, so a later look at it shows whether something was written through the link.
        fs::create_symlink(dir_.file("elsewhere"), path);
        break;
      case entry::link_to_file:
        qm::test::write_file(dir_.file("elsewhere"), content);
        fs::create_symlink(dir_.file("elsewhere"), path);
        break;
    }
  }

  // Starts `quillmark sequence ARGS...` in a child; finish() waits for it.
  pid_t start(const std::vector<std::string>& args) const {
    // The parent returns at once with the child's pid. From here on only the child runs, with its
    // own copy of the paths and the environment.
    const pid_t child = fork();
    if (child != 0) return child;
    // Output goes to files that finish() reads. Mode "w" empties them, so a second start in the
    // same test overwrites the first one's output, and two children must not run through start()
    // at the same time.
    std::freopen(dir_.file("out").c_str(), "w", stdout);
    std::freopen(dir_.file("err").c_str(), "w", stderr);
    // Leaves without the exit handlers and destructors of the test program, which belong to the
    // parent.
    _exit(run_sequence(args));
  }

  // The files are read after the wait, when the child has written all it will. It must be called
  // once for a child, since waitpid can collect it only once.
  command_run finish(pid_t child) const {
    command_run r;
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    r.out = qm::test::read_file(dir_.file("out"));
    r.err = qm::test::read_file(dir_.file("err"));
    return r;
  }

  command_run run(const std::vector<std::string>& args) const { return finish(start(args)); }

  qm::test::temp_dir dir_;
  qm::test::scoped_path sequence_dir_{qm::paths::sequence_dir, dir_.dir() + "event/"};
  qm::test::scoped_path maximum_dir_{qm::paths::maximum_dir, dir_.dir() + "max/"};
};

// --- What the report says, against what a constructor makes of the files ---

struct report_case {
  const char* name;
  entry kind;
  const char* content;  // of the sequence file
  const char* maximum;  // of the maximum file; nullptr: none
  sequence_state state;
  // Has a value also for a dangling link, from which a run starts at 1, so a number being present
  // is not the same as usable().
  std::optional<uint32_t> number;  // the next image's; none: runs fail
  uint32_t maximum_value;
  // What would be stored after the next image: number plus one, or the value it wraps to; empty
  // when there is no number.
  std::optional<uint32_t> next;
  bool wraps;
};

// GoogleTest finds this function by its name and argument types and prints the case's name instead
// of the bytes of the structure.
void PrintTo(const report_case& c, std::ostream* os) { *os << c.name; }

class sequence_reports : public sequence_command,
                         public testing::WithParamInterface<report_case> {};

// Takes the report first, then constructs a context from the same files and compares the two. The
// closing checks therefore cover both: neither may leave a trace on the sequence file.
TEST_P(sequence_reports, say_what_the_next_run_finds) {
  const report_case& c = GetParam();
  put(c.kind, c.content);
  if (c.maximum != nullptr) qm::test::write_file(max(), c.maximum);
  // lstat looks at the entry itself. With stat a dangling link would seem to be missing, and a
  // link's own mode would never be compared.
  struct stat before {};
  const bool there = lstat(seq().c_str(), &before) == 0;

  const quillmark_tool::sequence_report r = quillmark_tool::event_report("ev");
  // Names are compared and not the enum values, so that a failure prints readable words.
  EXPECT_EQ(quillmark_tool::state_name(r.state), quillmark_tool::state_name(c.state));
  EXPECT_EQ(r.number, c.number);
  EXPECT_EQ(r.maximum, c.maximum_value);
  EXPECT_EQ(r.next(), c.next);
  EXPECT_EQ(r.wraps(), c.wraps);
  EXPECT_EQ(r.usable(), c.state == sequence_state::usable || c.state == sequence_state::missing);
  // The explanation is filled exactly when the state is not usable, including the dangling link,
  // where a run would still start.
  EXPECT_EQ(r.what.empty(), r.usable()) << r.what;

  // A run of the event makes the same of it.
  quillmark_ctx* ctx =
      quillmark_init_event_name("E", "ev", nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(ctx != nullptr, r.number.has_value());
  if (ctx != nullptr) {
    EXPECT_EQ(ctx->sequence_number, r.number.value_or(0));
    EXPECT_EQ(ctx->max_sequence_number, r.maximum);
    quillmark_free(ctx);
  }

  // Nothing was changed, created or given another mode.
  struct stat after {};
  // Catches a file created for an event that had none, as well as one that was removed.
  ASSERT_EQ(lstat(seq().c_str(), &after) == 0, there);
  if (there) {
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // Only a regular file is read back. Opening a FIFO for reading would block until a writer
    // comes, and a folder has no text.
    if (c.kind == entry::file) {
      EXPECT_EQ(qm::test::read_file(seq()), c.content);
    }
  }
}

// A maximum of 0 in a report means that there is none, so the number may grow to the end of 32
// bits.
constexpr uint32_t none = 0;

// With MAX=5, number 4 is followed by 5, while 5 and 9 are followed by 1. Without a maximum
// 4294967295 wraps to 0, as the addition overflows 32 bits. "MAX = 5" is not read as a maximum, so
// 9 goes on to 10. An empty pair of braces stands for no number.
INSTANTIATE_TEST_SUITE_P(
    states, sequence_reports,
    testing::Values(
        report_case{"a_number", entry::file, "NUMBER=42", nullptr, sequence_state::usable, 42, none,
                    43, false},
        // "NUMBER=%u" converts the 5 of "5x", and a blank and a sign before it.
        report_case{"a_number_and_more", entry::file, "NUMBER=5x", nullptr, sequence_state::usable,
                    5, none, 6, false},
        report_case{"a_blank_and_a_sign", entry::file, "NUMBER= +7", nullptr,
                    sequence_state::usable, 7, none, 8, false},
        report_case{"no_file", entry::none, "", nullptr, sequence_state::missing, 1, none, 2,
                    false},
        report_case{"empty", entry::file, "", nullptr, sequence_state::empty, {}, none, {}, false},
        report_case{"the_legacy_form",
                    entry::file,
                    "42\n",
                    nullptr,
                    sequence_state::no_number,
                    {},
                    none,
                    {},
                    false},
        report_case{"the_word_alone",
                    entry::file,
                    "NUMBER=",
                    nullptr,
                    sequence_state::no_number,
                    {},
                    none,
                    {},
                    false},
        report_case{"a_typo",
                    entry::file,
                    "NUMBER: 5",
                    nullptr,
                    sequence_state::no_number,
                    {},
                    none,
                    {},
                    false},
        report_case{
            "a_fifo", entry::fifo, "", nullptr, sequence_state::not_regular, {}, none, {}, false},
        report_case{"a_folder",
                    entry::folder,
                    "",
                    nullptr,
                    sequence_state::not_regular,
                    {},
                    none,
                    {},
                    false},
        report_case{"a_dangling_link", entry::dangling_link, "", nullptr,
                    sequence_state::dangling_link, 1, none, 2, false},
        report_case{"a_link_to_a_file", entry::link_to_file, "NUMBER=3", nullptr,
                    sequence_state::usable, 3, none, 4, false},
        // The maximum: the next store wraps at it and above it.
        report_case{"below_the_maximum", entry::file, "NUMBER=4", "MAX=5", sequence_state::usable,
                    4, 5, 5, false},
        report_case{"at_the_maximum", entry::file, "NUMBER=5", "MAX=5", sequence_state::usable, 5,
                    5, 1, true},
        report_case{"above_the_maximum", entry::file, "NUMBER=9", "MAX=5", sequence_state::usable,
                    9, 5, 1, true},
        report_case{"a_maximum_without_its_word", entry::file, "NUMBER=9", "MAX = 5",
                    sequence_state::usable, 9, none, 10, false},
        report_case{"a_maximum_of_a_new_event", entry::none, "", "MAX=1", sequence_state::missing,
                    1, 1, 1, true},
        report_case{"the_last_32_bit_number", entry::file, "NUMBER=4294967295", nullptr,
                    sequence_state::usable, 4294967295U, none, 0, true}),
    [](const auto& row) { return std::string(row.param.name); });

// Number 3 wraps at the variable's maximum 3 but would not at the file's 100, so wraps() shows
// which of them was applied.
TEST_F(sequence_command, the_environment_maximum_comes_before_the_file) {
  put(entry::file, "NUMBER=3");
  qm::test::write_file(max(), "MAX=100");
  setenv("QUILLMARK_MAXSEQ", "3", 1);
  const quillmark_tool::sequence_report r = quillmark_tool::event_report("ev");
  // Removed before the checks so that the setting can't reach a later test in this process.
  unsetenv("QUILLMARK_MAXSEQ");
  EXPECT_EQ(r.maximum, 3U);
  EXPECT_EQ(r.maximum_from, "QUILLMARK_MAXSEQ");
  EXPECT_TRUE(r.wraps());
}

// Readable is not enough: the report and the constructor both need the file open for update, and
// both must fail here.
TEST_F(sequence_command, a_file_that_cannot_be_opened_for_update_is_unreadable) {
  put(entry::file, "NUMBER=3");
  // Mode 0444 lets everyone read and no one write. It stops an ordinary user, while root would
  // pass, hence the change of user below.
  ASSERT_EQ(chmod(seq().c_str(), 0444), 0);
  // The other user has to be able to enter the temporary folders. Otherwise the failure would come
  // from the path and not from the file's own mode.
  fs::permissions(dir_.path(),
                  fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir_.file("event"),
                  fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir_.file("max"),
                  fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  // What happens under the other user comes back as one text, and the parent checks it there.
  const auto seen = qm::test::run_unprivileged([] {
    const quillmark_tool::sequence_report r = quillmark_tool::event_report("ev");
    quillmark_ctx* ctx =
        quillmark_init_event_name("E", "ev", nullptr, nullptr, nullptr, nullptr, nullptr);
    const std::string constructed = ctx != nullptr ? "constructed" : "construction failed";
    quillmark_free(ctx);
    return std::string(quillmark_tool::state_name(r.state)) + ", " + r.what + ", " + constructed;
  });
  // A run without the right to change user is skipped and not failed. Any other reason for not
  // running is an error.
  if (seen.cannot_change_user) GTEST_SKIP() << seen.reason;
  ASSERT_TRUE(seen.ran) << seen.reason;
  EXPECT_EQ(seen.output,
            "unreadable, a file that cannot be opened for update (Permission denied), "
            "construction failed");
}

TEST_F(sequence_command, the_legacy_file_is_read_without_making_it_world_writable) {
  const std::string legacy = dir_.file("legacy");
  // A bare number counts as usable in this form, unlike in an event's file, where "42" without its
  // word gives no_number. The two unusable contents still report the number 1.
  for (const auto& [content, number, state] : {std::tuple{"17\n", 17U, sequence_state::usable},
                                               std::tuple{"x", 1U, sequence_state::no_number},
                                               std::tuple{"", 1U, sequence_state::empty}}) {
    SCOPED_TRACE(content);
    qm::test::write_file(legacy, content);
    // A mode with no rights for others, so that any widening of it by the report shows in the
    // permissions compared at the end of the loop.
    ASSERT_EQ(chmod(legacy.c_str(), 0640), 0);
    setenv("MAXSEQ", "17", 1);
    const quillmark_tool::sequence_report r = quillmark_tool::legacy_report(legacy.c_str());
    unsetenv("MAXSEQ");
    EXPECT_EQ(quillmark_tool::state_name(r.state), quillmark_tool::state_name(state));
    EXPECT_EQ(r.number, number);  // a legacy run starts at 1 from any file
    EXPECT_EQ(r.maximum, 17U);
    EXPECT_EQ(r.maximum_from, "MAXSEQ");
    EXPECT_EQ(fs::status(legacy).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  }
  // What the legacy constructor does, and the report does not.
  setenv("SEQNUM_FILE", legacy.c_str(), 1);
  // The context is freed at once; only the constructor's effect on the file's mode matters.
  quillmark_free(quillmark_init());
  unsetenv("SEQNUM_FILE");
  EXPECT_EQ(fs::status(legacy).permissions() & fs::perms::others_write, fs::perms::others_write);
}

// --- set, reset, show and list as the tool runs them ---

struct command_case {
  const char* name;
  std::vector<std::string> args;
  entry kind;
  // Used by put() for a regular file or a link's target; for the other kinds it is ignored.
  const char* before;   // the sequence file's content
  const char* maximum;  // the maximum file's; nullptr: none
  int status;
  // May differ from kind: a forced set turns a FIFO or a dangling link into a regular file, while
  // a link to a file stays a link.
  entry after_kind;   // what stands at the name afterwards
  const char* after;  // the file's content then
  // Looked for in both streams together, so a row does not say whether the message goes to
  // standard output or standard error.
  const char* says;   // a part of what it prints
};

void PrintTo(const command_case& c, std::ostream* os) { *os << c.name; }

class sequence_actions : public sequence_command,
                         public testing::WithParamInterface<command_case> {};

// Builds the files, runs the command in a child, then checks the status, the message and what
// stands at the name, by its kind as well as its content.
TEST_P(sequence_actions, change_the_file_only_as_asked) {
  const command_case& c = GetParam();
  put(c.kind, c.before);
  if (c.maximum != nullptr) qm::test::write_file(max(), c.maximum);
  const command_run r = run(c.args);
  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
  // Again the entry itself is examined, so that a link replaced by a file can be told from a link
  // kept.
  struct stat st {};
  const bool there = lstat(seq().c_str(), &st) == 0;
  switch (c.after_kind) {
    case entry::none:
      EXPECT_FALSE(there);
      break;
    case entry::file:
      ASSERT_TRUE(there && S_ISREG(st.st_mode));  // a FIFO left there would block the read
      EXPECT_EQ(qm::test::read_file(seq()), c.after);
      break;
    case entry::fifo:
      EXPECT_TRUE(there && S_ISFIFO(st.st_mode));
      break;
    case entry::folder:
      EXPECT_TRUE(there && S_ISDIR(st.st_mode));
      break;
    case entry::link_to_file:
      // Checks the content first and then goes on into the next case, since both kinds must still
      // be symbolic links.
      EXPECT_EQ(qm::test::read_file(seq()), c.after);  // through the link, as a run reads it
      [[fallthrough]];
    case entry::dangling_link:
      EXPECT_TRUE(there && S_ISLNK(st.st_mode));
      break;
  }
  // Nothing is ever written outside the sequence folder, through a link or not.
  EXPECT_EQ(fs::exists(dir_.file("elsewhere")), c.kind == entry::link_to_file);
  // The command neither creates nor removes a maximum file.
  EXPECT_EQ(fs::exists(max()), c.maximum != nullptr);
}

const std::vector<std::string> set_5{"set", "ev", "5"};
const std::vector<std::string> force_5{"set", "--force", "ev", "5"};

// Status 0 means done or shown, 1 that the command declined because of the maximum or of what
// stands at the name, and 2 that an argument was not accepted. The bounds are tried on both sides:
// 5 is stored with a maximum of 5 and 6 is not, and 4294967296 is one more than 32 bits hold. Rows
// with --dry-run or a refusal expect the old content unchanged.
INSTANTIATE_TEST_SUITE_P(
    actions, sequence_actions,
    testing::Values(command_case{"set", set_5, entry::file, "NUMBER=42", nullptr, 0, entry::file,
                                 "NUMBER=5", "ev: stored 5 (was 42)"},
                    command_case{"set_creates_the_file", set_5, entry::none, "", nullptr, 0,
                                 entry::file, "NUMBER=5", "ev: stored 5 (a new file)"},
                    command_case{"set_0",
                                 {"set", "ev", "0"},
                                 entry::file,
                                 "NUMBER=42",
                                 "MAX=9",
                                 0,
                                 entry::file,
                                 "NUMBER=0",
                                 "stored 0"},
                    command_case{"set_at_the_maximum", set_5, entry::file, "NUMBER=2", "MAX=5", 0,
                                 entry::file, "NUMBER=5", "stored 5"},
                    command_case{"set_above_the_maximum",
                                 {"set", "ev", "6"},
                                 entry::file,
                                 "NUMBER=2",
                                 "MAX=5",
                                 1,
                                 entry::file,
                                 "NUMBER=2",
                                 "6 is above the maximum 5"},
                    command_case{"reset",
                                 {"reset", "ev"},
                                 entry::file,
                                 "NUMBER=42",
                                 "MAX=50",
                                 0,
                                 entry::file,
                                 "NUMBER=1",
                                 "ev: stored 1 (was 42)"},
                    command_case{"set_through_a_link", set_5, entry::link_to_file, "NUMBER=3",
                                 nullptr, 0, entry::link_to_file, "NUMBER=5", "stored 5 (was 3)"},
                    command_case{"dry_run",
                                 {"set", "--dry-run", "ev", "5"},
                                 entry::file,
                                 "NUMBER=42",
                                 nullptr,
                                 0,
                                 entry::file,
                                 "NUMBER=42",
                                 "would hold \"NUMBER=5\""},
                    command_case{"an_unusable_file_is_kept", set_5, entry::file, "NUMBER: 42",
                                 nullptr, 1, entry::file, "NUMBER: 42", "--force replaces it"},
                    command_case{"force_replaces_it", force_5, entry::file, "NUMBER: 42", nullptr,
                                 0, entry::file, "NUMBER=5", "holding \"NUMBER: 42\""},
                    command_case{"force_replaces_a_longer_text", force_5, entry::file,
                                 "a text that is much longer than any number", nullptr, 0,
                                 entry::file, "NUMBER=5", "in place of"},
                    command_case{"force_replaces_an_empty_file", force_5, entry::file, "", nullptr,
                                 0, entry::file, "NUMBER=5", "in place of an empty file"},
                    command_case{"force_dry_run",
                                 {"set", "--force", "--dry-run", "ev", "5"},
                                 entry::file,
                                 "",
                                 nullptr,
                                 0,
                                 entry::file,
                                 "",
                                 "would store 5 in place of an empty file"},
                    command_case{"a_fifo_is_kept", set_5, entry::fifo, "", nullptr, 1, entry::fifo,
                                 "", "--force replaces it"},
                    command_case{"force_replaces_a_fifo", force_5, entry::fifo, "", nullptr, 0,
                                 entry::file, "NUMBER=5", "in place of a FIFO"},
                    command_case{"force_replaces_a_dangling_link_not_its_target", force_5,
                                 entry::dangling_link, "", nullptr, 0, entry::file, "NUMBER=5",
                                 "in place of a symbolic link to a missing file"},
                    command_case{"a_folder_is_never_replaced", force_5, entry::folder, "", nullptr,
                                 1, entry::folder, "", "not replaced, not even with --force"},
                    command_case{"an_id_outside_the_folder",
                                 {"set", "../ev", "5"},
                                 entry::file,
                                 "NUMBER=4",
                                 nullptr,
                                 2,
                                 entry::file,
                                 "NUMBER=4",
                                 "must not hold \"/\""},
                    command_case{"a_number_beyond_32_bits",
                                 {"set", "ev", "4294967296"},
                                 entry::file,
                                 "NUMBER=4",
                                 nullptr,
                                 2,
                                 entry::file,
                                 "NUMBER=4",
                                 "0 to 4294967295"},
                    command_case{"show",
                                 {"show", "ev"},
                                 entry::file,
                                 "NUMBER=4",
                                 "MAX=4",
                                 0,
                                 entry::file,
                                 "NUMBER=4",
                                 "the maximum is reached"},
                    command_case{
                        "list", {"list"}, entry::file, "", nullptr, 0, entry::file, "", "empty"}),
    [](const auto& row) { return std::string(row.param.name); });

// --- Beside other processes ---

// Whether process pid waits for a lock, as /proc/locks shows a blocked
// request: "N: -> POSIX  ADVISORY  WRITE PID ...".
bool waits_for_a_lock(pid_t pid) {
  // If the file can't be opened, no line is read and the answer is false.
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream words(line);
    std::string number, arrow, type, advisory, mode, holder;
    words >> number >> arrow >> type >> advisory >> mode >> holder;
    // For a lock that is held, the second word is its type and not the arrow, so the parent's own
    // lock on the file does not match.
    if (arrow == "->" && holder == std::to_string(pid)) return true;
  }
  return false;
}

TEST_F(sequence_command, set_waits_while_a_store_holds_the_lock_and_loses_nothing) {
  put(entry::file, "NUMBER=4");
  // Opened for writing too, because lockf refuses an exclusive lock on a descriptor that can only
  // read.
  const int fd = open(seq().c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // Length 0 from the start of the file covers it to its end, however long it grows.
  ASSERT_EQ(lockf(fd, F_LOCK, 0), 0);
  // The lock belongs to the parent process and is not inherited through fork, so the child really
  // has to wait for it.
  const pid_t child = start({"set", "ev", "9"});
  // Until the child asks for the lock; a child that ends first did not wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool waiting = false;
  int status = 0;
  // Asks the system every 5 milliseconds and doesn't assume a fixed delay, so a slow machine can't
  // make the test pass or fail by timing. The limit of 60 seconds keeps a child that never asks
  // from hanging the suite.
  while (!waiting && std::chrono::steady_clock::now() < deadline) {
    waiting = waits_for_a_lock(child);
    // This wait collects a child that ended early. waiting then stays false, and finish() must not
    // be called for it later.
    if (!waiting && waitpid(child, &status, WNOHANG) == child) break;
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(waiting) << "set did not wait for the lock: " << qm::test::read_file(dir_.file("out"))
                       << qm::test::read_file(dir_.file("err"));
  // The holder is a store of its own: it writes 8 while set waits. (It
  // reads through its own descriptor: closing any other one of the file
  // would release its lock.)
  char held[16] = {};
  // Eight bytes and the same text prove that the child has changed nothing while waiting. The
  // array is zeroed and one byte is spared, so it is a terminated string.
  EXPECT_EQ(pread(fd, held, sizeof held - 1, 0), 8);
  EXPECT_STREQ(held, "NUMBER=4");
  // The new text is as long as the old one, so the file needs no cutting.
  ASSERT_EQ(pwrite(fd, "NUMBER=8", 8, 0), 8);
  // Releases the child. It must read the number after getting the lock: had it read before, it
  // would report 4 as the old value and not 8.
  ASSERT_EQ(lockf(fd, F_ULOCK, 0), 0);
  close(fd);
  if (!waiting) return;
  const command_run r = finish(child);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ev: stored 9 (was 8)\n");
  EXPECT_EQ(qm::test::read_file(seq()), "NUMBER=9");
}

// Lets an action program and the tool store into one file at nearly the same moment, 60 times.
// Which of them comes last is left open; a mixture of the two texts is what must not appear.
TEST_F(sequence_command, set_beside_a_storing_action_program_leaves_one_number_or_the_other) {
  const std::string tool_number = "123456789";  // longer than the action program's
  std::map<std::string, int> outcomes;
  for (int round = 0; round < 60; ++round) {
    // Starts alternate between a number shorter than the tool's and one longer. If a store did not
    // cut the file, the 7 written over the longer one would leave "NUMBER=7000000000".
    put(entry::file, round % 2 == 0 ? "NUMBER=3" : "NUMBER=3000000000");
    // A starting gate: both children block in a read on this pipe until its writing end is closed
    // everywhere.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const auto wait_for_go = [&] {
      // A child has to close its own copy of the writing end first. With that copy open, its read
      // would never see the end of the pipe.
      close(go[1]);
      char byte;
      // No byte is ever sent; the read returns 0 when the last writing end is closed, so its
      // result is of no interest.
      static_cast<void>(read(go[0], &byte, 1));
    };
    const pid_t action = fork();
    ASSERT_GE(action, 0);
    // The children leave through _exit and report by status alone, since a failed expectation in a
    // child would not reach the parent's results.
    if (action == 0) {
      wait_for_go();
      quillmark_ctx* ctx =
          quillmark_init_event_name("E", "ev", nullptr, nullptr, nullptr, nullptr, nullptr);
      if (ctx == nullptr) _exit(1);
      // Sets the number that quillmark_exit then stores, so the file holds 7 itself and not a
      // successor of it.
      quillmark_set_sequence_number(ctx, 7);
      quillmark_exit(ctx);
      _exit(0);
    }
    const pid_t tool = fork();
    ASSERT_GE(tool, 0);
    if (tool == 0) {
      wait_for_go();
      // Keeps the tool's messages out of the test's output; errors still show.
      std::freopen("/dev/null", "w", stdout);
      _exit(run_sequence({"set", "ev", tool_number}));
    }
    close(go[0]);
    close(go[1]);  // both start now
    int action_status = 0;
    int tool_status = 0;
    // Both have to be finished before the file is read, or the content could be that of a store
    // still under way.
    waitpid(action, &action_status, 0);
    waitpid(tool, &tool_status, 0);
    // The one that comes second must succeed as well: meeting the other's store is no reason to
    // fail.
    EXPECT_TRUE(WIFEXITED(action_status) && WEXITSTATUS(action_status) == 0);
    EXPECT_TRUE(WIFEXITED(tool_status) && WEXITSTATUS(tool_status) == 0);
    const std::string content = qm::test::read_file(seq());
    EXPECT_TRUE(content == "NUMBER=7" || content == "NUMBER=" + tool_number)
        << "round " << round << ": " << content;
    // Counts which of the two had the last word. It is printed for information and not checked, as
    // it depends on the scheduler.
    ++outcomes[content];
  }
  for (const auto& [content, count] : outcomes)
    std::printf("  %s: %d rounds\n", content.c_str(), count);
}

}  // namespace
