// SPDX-License-Identifier: MIT
// Input that other people wrote, or that went wrong on the camera: broken
// sequence and maximum files, places that are not files, directories that
// cannot be written, hostile event ids, and every byte after "#" and "%".
// None of it may crash, corrupt a number or write outside its place; each
// case gets the result that the file rules give it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <quillmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "expand/dispatch.hpp"
#include "platform/paths.hpp"
#include "support/descriptors.hpp"
#include "support/expand.hpp"
#include "support/scoped_path.hpp"
#include "support/syslog_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

namespace {

namespace fs = std::filesystem;
using qm::test::clear_log;
using qm::test::log_line;
using qm::test::logged;
using qm::test::read_file;
using qm::test::write_file;

// Permission bits do not stop root, and CI runs as root: such cases are
// skipped there with this reason, and run for everybody else.
bool running_as_root() { return geteuid() == 0; }
constexpr const char* root_reason = "runs as root, whom permission bits do not stop";

const std::vector<log_line> init_failed{{LOG_WARNING, "Failed to init sequence numbers"}};

// What becomes of a place: a file with content, a directory, a symbolic
// link that points nowhere, a link to a file with content (at the link
// target), a FIFO, or a file that nobody may open.
enum class place_kind { file, directory, dangling_link, link_to_file, fifo, no_permission };

struct place {
  place_kind kind;
  std::string content;  // of a file
};

void make_place(const std::string& path, const place& p, const std::string& link_target) {
  switch (p.kind) {
    case place_kind::file:
      write_file(path, p.content);
      break;
    case place_kind::directory:
      fs::create_directory(path);
      break;
    case place_kind::dangling_link:
      fs::create_symlink(link_target, path);
      break;
    case place_kind::link_to_file:
      write_file(link_target, p.content);
      fs::create_symlink(link_target, path);
      break;
    case place_kind::fifo:
      mkfifo(path.c_str(), 0666);
      break;
    case place_kind::no_permission:
      write_file(path, p.content);
      chmod(path.c_str(), 0);
      break;
  }
}

const std::string huge_digits = "99999999999999999999999999";
const std::string megabyte_of_digits(1 << 20, '7');

class bad_input : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"QUILLMARK_MAXSEQ", "QUILLMARK_EVENTNAME", "SEQNUM_FILE", "MAXSEQ"}) {
      unsetenv(v);
    }
    fs::create_directory(dir_.file("event"));
    fs::create_directory(dir_.file("etc"));
    clear_log();
  }
  // Every path of the sequence files gives back what it opened.
  void TearDown() override { EXPECT_EQ(census_.leaked(), ""); }

  std::string seq_file(const std::string& id) { return dir_.file("event/" + id + ".seq"); }
  std::string max_file(const std::string& id) { return dir_.file("etc/" + id + ".maxseq"); }
  std::string nowhere() { return dir_.file("nowhere"); }

  static quillmark_ctx* open_event(const std::string& id) {
    return quillmark_init_event_name("Front", id.c_str(), nullptr, nullptr, nullptr, nullptr,
                                     nullptr);
  }

  // The message of a store that fails, as quillmark_exit logs it.
  static std::vector<log_line> exit_failed(const char* form, const std::string& path, int error) {
    const std::string text = std::string(form) == "open"
                                 ? "failed to open " + path + " for writing: "
                                 : "failed to write " + path + ": ";
    return {{LOG_WARNING, text + std::strerror(error) + "\n"}};
  }

  qm::test::descriptor_census census_;
  qm::test::temp_dir dir_;
  qm::test::scoped_path sequence_dir_{qm::paths::sequence_dir, dir_.dir() + "event/"};
  qm::test::scoped_path maximum_dir_{qm::paths::maximum_dir, dir_.dir() + "etc/"};
};

struct keyed_case {
  const char* name;
  place file;
  std::optional<uint32_t> number;  // nullopt: construction fails
  int exit_error = 0;              // exit cannot store: "failed to write" with this errno
};

// A keyed file either gives its number, and exit rewrites it in its exact
// form, or construction fails with the one message.
TEST_F(bad_input, keyed_sequence_files) {
  const keyed_case cases[] = {
      {"word_only", {place_kind::file, "NUMBER="}, std::nullopt},
      {"lower_case_word", {place_kind::file, "number=5"}, std::nullopt},
      {"zero_byte_first", {place_kind::file, std::string("\0NUMBER=5", 9)}, std::nullopt},
      {"negative", {place_kind::file, "NUMBER=-1"}, 4294967295u},
      {"huge", {place_kind::file, "NUMBER=" + huge_digits}, 4294967295u},
      {"megabyte_of_digits", {place_kind::file, "NUMBER=" + megabyte_of_digits}, 4294967295u},
      {"blanks_sign_and_tail", {place_kind::file, "NUMBER= \t+12 and more\n"}, 12u},
      {"directory", {place_kind::directory, ""}, std::nullopt},
      {"fifo", {place_kind::fifo, ""}, std::nullopt},
      // A link to a file is used as the file (persistent storage).
      {"link_to_file", {place_kind::link_to_file, "NUMBER=5"}, 5u},
      // A link that points nowhere reads as a missing file, but is never
      // followed to create a file elsewhere.
      {"dangling_link", {place_kind::dangling_link, ""}, 1u, EEXIST},
  };
  for (const keyed_case& c : cases) {
    SCOPED_TRACE(c.name);
    make_place(seq_file(c.name), c.file, nowhere());
    clear_log();
    quillmark_ctx* ctx = open_event(c.name);
    ASSERT_EQ(ctx != nullptr, c.number.has_value());
    if (ctx == nullptr) {
      EXPECT_EQ(logged(), init_failed);
      continue;
    }
    EXPECT_EQ(ctx->sequence_number, *c.number);
    quillmark_exit(ctx);
    if (c.exit_error != 0) {
      EXPECT_FALSE(fs::exists(nowhere()));
      EXPECT_EQ(logged(), exit_failed("write", seq_file(c.name), c.exit_error));
    } else {
      EXPECT_EQ(read_file(seq_file(c.name)), "NUMBER=" + std::to_string(*c.number));
      EXPECT_TRUE(logged().empty());
    }
    EXPECT_EQ(fs::is_symlink(seq_file(c.name)),
              c.file.kind == place_kind::link_to_file || c.file.kind == place_kind::dangling_link);
    fs::remove(nowhere());
  }
}

struct maximum_case {
  const char* name;
  place file;
  uint32_t maximum;
};

// A maximum that cannot be read is no limit; nothing is logged.
TEST_F(bad_input, maximum_files) {
  const maximum_case cases[] = {
      {"empty", {place_kind::file, ""}, 0},
      {"word_only", {place_kind::file, "MAX="}, 0},
      {"text", {place_kind::file, "MAX=abc"}, 0},
      {"word_not_at_the_start", {place_kind::file, " MAX=4"}, 0},
      {"negative", {place_kind::file, "MAX=-1"}, 4294967295u},
      {"huge", {place_kind::file, "MAX=" + huge_digits}, 4294967295u},
      {"directory", {place_kind::directory, ""}, 0},
      {"fifo", {place_kind::fifo, ""}, 0},
      {"dangling_link", {place_kind::dangling_link, ""}, 0},
      {"link_to_file", {place_kind::link_to_file, "MAX=4"}, 4},
  };
  for (const maximum_case& c : cases) {
    SCOPED_TRACE(c.name);
    make_place(max_file(c.name), c.file, nowhere());
    write_file(seq_file(c.name), "NUMBER=7");
    quillmark_ctx* ctx = open_event(c.name);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->max_sequence_number, c.maximum);
    EXPECT_EQ(ctx->sequence_number, 7u);
    quillmark_free(ctx);
    fs::remove(nowhere());
  }
  EXPECT_TRUE(logged().empty());
}

struct legacy_case {
  const char* name;
  place file;
  uint32_t number;
  const char* failure = nullptr;  // exit cannot store: "open" or "write" message...
  int error = 0;                  // ...with this errno
};

// The legacy file never fails construction: what cannot be read gives 1.
TEST_F(bad_input, legacy_sequence_files) {
  const legacy_case cases[] = {
      {"empty", {place_kind::file, ""}, 1},
      {"negative", {place_kind::file, "-1\n"}, 4294967295u},
      {"huge", {place_kind::file, huge_digits + "\n"}, 4294967295u},
      {"directory", {place_kind::directory, ""}, 1, "open", EISDIR},
      // Opened without blocking: no reader, so the open fails at once.
      {"fifo", {place_kind::fifo, ""}, 1, "open", ENXIO},
      {"link_to_file", {place_kind::link_to_file, "6\n"}, 6},
      {"dangling_link", {place_kind::dangling_link, ""}, 1, "write", EEXIST},
  };
  for (const legacy_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.file(std::string(c.name) + ".legacy");
    make_place(path, c.file, nowhere());
    const fs::file_type placed = fs::symlink_status(path).type();
    setenv("SEQNUM_FILE", path.c_str(), 1);
    clear_log();
    quillmark_ctx* ctx = quillmark_init();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->sequence_number, c.number);
    quillmark_exit(ctx);
    if (c.failure == nullptr) {
      EXPECT_EQ(read_file(path), std::to_string(c.number) + "\n");
      EXPECT_TRUE(logged().empty());
    } else {
      EXPECT_EQ(fs::symlink_status(path).type(), placed) << "the place was changed";
      EXPECT_FALSE(fs::exists(nowhere()));
      EXPECT_EQ(logged(), exit_failed(c.failure, path, c.error));
    }
    fs::remove(nowhere());
  }
}

// Files that the action program may not open, met as it meets them: as
// root the body runs in a child dropped to user 65534, whom permission
// bits stop. The keyed file fails construction, an unreadable maximum is no
// limit, a maximum that may only be read (mode 0444, owned by another user)
// still holds, and the legacy file starts at 1 and is not stored. A FIFO
// that may only be read (a maximum) or only be written (the legacy file) is
// opened read-only or write-only, where only the open without blocking
// keeps the run from waiting for good for the other end.
TEST_F(bad_input, files_without_permission) {
  make_place(seq_file("locked"), {place_kind::no_permission, "NUMBER=5"}, "");
  make_place(max_file("limited"), {place_kind::no_permission, "MAX=4"}, "");
  write_file(max_file("read_only"), "MAX=3");
  chmod(max_file("read_only").c_str(), 0444);
  make_place(max_file("read_only_fifo"), {place_kind::fifo, ""}, "");
  chmod(max_file("read_only_fifo").c_str(), 0444);
  for (const char* id : {"limited", "read_only", "read_only_fifo"}) {
    write_file(seq_file(id), "NUMBER=3");
    chmod(seq_file(id).c_str(), 0666);
  }
  const std::string legacy = dir_.file("locked.legacy");
  make_place(legacy, {place_kind::no_permission, "5\n"}, "");
  const std::string write_only_fifo = dir_.file("write_only_fifo.legacy");
  make_place(write_only_fifo, {place_kind::fifo, ""}, "");
  chmod(write_only_fifo.c_str(), 0222);
  chmod(dir_.path().c_str(), 0755);  // made 0700: the other user must reach the files

  const auto run = qm::test::run_unprivileged([&] {
    alarm(20);  // an open that blocks ends the run here, rather than the suite's timeout
    const qm::test::descriptor_census census;
    const auto messages = [] {
      std::string text;
      for (const log_line& line : logged())
        text += " " + std::to_string(line.priority) + ":" + line.text;
      clear_log();
      return text;
    };
    std::string out;
    clear_log();
    quillmark_ctx* ctx = open_event("locked");
    out += std::string("locked: ") + (ctx != nullptr ? "constructed" : "null") + messages() + "\n";
    quillmark_free(ctx);
    for (const char* id : {"limited", "read_only", "read_only_fifo"}) {
      ctx = open_event(id);
      if (ctx == nullptr) return std::string(id) + ": construction failed";
      out += std::string(id) + ": maximum " + std::to_string(ctx->max_sequence_number);
      quillmark_nextstring(ctx);
      quillmark_exit(ctx);
      out += messages() + "\n";
    }
    for (const std::string& path : {legacy, write_only_fifo}) {
      setenv("SEQNUM_FILE", path.c_str(), 1);
      ctx = quillmark_init();
      if (ctx == nullptr) return path + ": construction failed";
      out += "legacy: number " + std::to_string(ctx->sequence_number);
      quillmark_exit(ctx);
      out += messages() + "\n";
    }
    unsetenv("SEQNUM_FILE");
    alarm(0);
    return out + "left open: " + census.leaked();
  });
  if (run.cannot_change_user) GTEST_SKIP() << run.reason;
  ASSERT_TRUE(run.ran) << run.reason;
  const auto cannot_open = [](const std::string& path, int error) {
    return " 4:failed to open " + path + " for writing: " + std::strerror(error) + "\n";
  };
  EXPECT_EQ(run.output,
            "locked: null 4:Failed to init sequence numbers\n"
            "limited: maximum 0\n"
            "read_only: maximum 3\n"
            "read_only_fifo: maximum 0\n"
            "legacy: number 1" +
                cannot_open(legacy, EACCES) + "\nlegacy: number 1" +
                cannot_open(write_only_fifo, ENXIO) + "\nleft open: ");
  EXPECT_EQ(read_file(seq_file("limited")), "NUMBER=4") << "no limit: 3 advances to 4";
  EXPECT_EQ(read_file(seq_file("read_only")), "NUMBER=1") << "limit 3: 3 wraps to 1";
  EXPECT_EQ(read_file(seq_file("read_only_fifo")), "NUMBER=4") << "no limit: 3 advances to 4";
}

// A maximum that the action program may only read, while the process that
// keeps it rewrites it under its lock: the constructor's shared lock waits
// for that writer to be done and reads the whole new limit, not the empty
// file in between.
TEST_F(bad_input, a_read_only_maximum_is_read_once_its_writer_is_done) {
  const std::string path = max_file("rewritten");
  write_file(path, "MAX=3");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const int fd = open(path.c_str(), O_RDWR);
    if (fd < 0 || lockf(fd, F_LOCK, 0) != 0 || ftruncate(fd, 0) != 0) _exit(1);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    usleep(300 * 1000);
    if (pwrite(fd, "MAX=7", 5, 0) != 5) _exit(1);
    lockf(fd, F_ULOCK, 0);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  close(ready[1]);
  chmod(path.c_str(), 0444);  // the writer holds it open for writing already
  chmod(dir_.path().c_str(), 0755);
  const auto run = qm::test::run_unprivileged([&] {
    quillmark_ctx* ctx = open_event("rewritten");
    if (ctx == nullptr) return std::string("construction failed");
    const std::string out = "maximum " + std::to_string(ctx->max_sequence_number);
    quillmark_free(ctx);
    return out;
  });
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  if (run.cannot_change_user) GTEST_SKIP() << run.reason;
  ASSERT_TRUE(run.ran) << run.reason;
  EXPECT_EQ(run.output, "maximum 7");
}

// A sequence directory that is a file names no directory at all: the file
// cannot be opened, and not because it is missing.
TEST_F(bad_input, a_sequence_directory_that_is_a_file_fails_construction) {
  write_file(dir_.file("plain"), "");
  qm::test::scoped_path file_as_dir{qm::paths::sequence_dir, dir_.file("plain") + "/"};
  EXPECT_EQ(open_event("e"), nullptr);
  EXPECT_EQ(logged(), init_failed);
}

// Where no file can be made the first number is 1, and exit says so; the
// number is simply not stored. /proc refuses new files even to root.
TEST_F(bad_input, an_unwritable_sequence_directory_starts_at_1_and_stores_nothing) {
  const bool root = running_as_root();
  const std::string unwritable = root ? "/proc/" : dir_.dir() + "event/";
  if (!root) chmod(dir_.file("event").c_str(), 0555);
  qm::test::scoped_path dir{qm::paths::sequence_dir, unwritable};
  quillmark_ctx* ctx = open_event("quillmark-test-unwritable");
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->sequence_number, 1u);
  quillmark_exit(ctx);
  const std::string path = unwritable + "quillmark-test-unwritable.seq";
  EXPECT_FALSE(fs::exists(path));
  ASSERT_EQ(logged().size(), 1u);
  EXPECT_EQ(logged()[0].priority, LOG_WARNING);
  EXPECT_EQ(logged()[0].text.rfind("failed to open " + path + " for writing: ", 0), 0u)
      << logged()[0].text;
}

// Ids name a file inside the event directories verbatim, or no file: never
// a file elsewhere, never a format.
TEST_F(bad_input, hostile_event_ids) {
  // "<id>.seq" must fit the name limit of 255 bytes.
  for (const std::size_t too_long : {252u, 300u}) {
    clear_log();
    EXPECT_EQ(open_event(std::string(too_long, 'x')), nullptr) << too_long;
    EXPECT_EQ(logged(), init_failed);
  }
  for (const std::string& id :
       {std::string("%s%n%x%%"), std::string(), std::string("..."), std::string("a\nb"),
        std::string(" spaced "), std::string("\x7f\xff\x01"), std::string("-"),
        std::string(250, 'l'), std::string(251, 'm')}) {
    SCOPED_TRACE(id);
    clear_log();
    quillmark_ctx* ctx = open_event(id);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(std::string(ctx->seq_file_path), seq_file(id));
    quillmark_nextstring(ctx);
    quillmark_exit(ctx);
    EXPECT_EQ(read_file(seq_file(id)), "NUMBER=2");
    EXPECT_TRUE(logged().empty());
  }
  std::string outside;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    const std::string name = entry.path().filename().string();
    if (name != "event" && name != "etc") outside += name + " ";
  }
  EXPECT_EQ(outside, "");
}

// An empty SEQNUM_FILE names no file: the number starts at 1, exit reports
// the name it cannot open and creates nothing, in the working directory
// least of all.
TEST_F(bad_input, an_empty_legacy_file_name_creates_nothing) {
  const std::string cwd = fs::current_path().string();
  fs::create_directory(dir_.file("cwd"));
  ASSERT_EQ(chdir(dir_.file("cwd").c_str()), 0);
  setenv("SEQNUM_FILE", "", 1);
  quillmark_ctx* ctx = quillmark_init();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->sequence_number, 1u);
  quillmark_exit(ctx);
  EXPECT_EQ(logged(), exit_failed("open", "", ENOENT));
  EXPECT_TRUE(fs::is_empty(dir_.file("cwd")));
  EXPECT_TRUE(fs::is_empty(dir_.file("event")));
  ASSERT_EQ(chdir(cwd.c_str()), 0);
}

// The status cache of development hosts (stand-ins/vaultline) in a folder
// of the test's own, with group files written as its services write them.
class status_cache_files : public testing::Test {
 protected:
  void SetUp() override { setenv("VAULTLINE_DIR", dir_.path().c_str(), 1); }
  void TearDown() override { unsetenv("VAULTLINE_DIR"); }
  void publish(const std::string& group, const std::string& lines) {
    write_file(dir_.file(group), lines);
  }

  qm::test::temp_dir dir_;
};

// A text key of 300 characters, as a group file line.
std::string long_text(const char* key) {
  return std::string("text ") + key + "=" + std::string(300, 'x') + "\n";
}

struct wrong_value_case {
  const char* name;
  const char* group;
  std::string lines;
  const char* format;
};

// Values of the wrong type or size: a number where a text is asked for
// fills only 4 bytes of the text's area, a text where a number is asked for
// gives the number's 4 bytes as the text's first bytes, a text longer than
// its area is cut. Whatever the codes make of them, each shows at most its
// area and the expansion goes on after it.
TEST_F(status_cache_files, values_of_the_wrong_type_or_size_stay_within_their_areas) {
  // 1094795585 is the 4 bytes "AAAA".
  const wrong_value_case cases[] = {
      {"dynamic_text", "DYNAMIC_TEXT_IS1", "int DYNAMIC_TEXT=1094795585\n", "#D"},
      {"preset_name", "PTZ_PRESET_IS1", "int PRESET_NAME=1094795585\ntext PRESET_NBR=7\n", "#p|#P"},
      {"zone_name", "PTZ_LOCATION_IS1", "int ZONE_NAME=1094795585\n", "#L"},
      {"fan_status", "FAN_0", "int FAN STATUS=1094795585\n", "#U1"},
      {"lens_name", "LENS", "int INFO=1094795585\n", "#ln"},
      {"position", "PTZ_POSITION_IS1",
       "text PAN_DEG=abc\ntext TILT_DEG=\ntext ZOOM_MAG=x\ntext ZOOM_NUBLO=yyyyyy\n",
       "#x|#y|#z|#Z"},
      {"sensor_temperature", "TEMPERATURE_0", "text CELSIUS=hot\ntext FAHRENHEIT=hotter\n",
       "#TC1|#TF1"},
      {"image_temperature", "IMAGE TEMPERATURE", "text CELSIUS=warm\ntext FAHRENHEIT=\n",
       "#JC|#JF"},
      // Texts longer than their areas are cut by the status cache.
      {"long_zone_name", "PTZ_LOCATION_IS1", long_text("ZONE_NAME"), "#L"},
      {"long_dynamic_text", "DYNAMIC_TEXT_IS1", long_text("DYNAMIC_TEXT"), "#D"},
  };
  quillmark_ctx* ctx = quillmark_new("Front", "1", nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  for (const wrong_value_case& c : cases) {
    SCOPED_TRACE(c.name);
    publish(c.group, c.lines);
    const std::string format = std::string("<") + c.format + ">";
    const auto out = qm::test::expand(format.c_str(), 512, ctx);
    ASSERT_GE(out.text.size(), 2u);
    EXPECT_EQ(out.text.front(), '<');
    EXPECT_EQ(out.text.back(), '>');
    EXPECT_LE(out.text.size(), format.size() + 81) << "a value ran past its area";
    fs::remove(dir_.file(c.group));
  }
  quillmark_free(ctx);
}

// A description list that cannot be read leaves #E empty; the next #E of
// the context tries again. Nothing is logged.
TEST(bad_description_list, an_unreadable_list_shows_no_description) {
  qm::test::temp_dir dir;
  const std::string garbage(std::string("\0\xff[EVENT_DESCRIPTIONS\n=\n\"\"\"\n", 22) +
                            std::string(4096, '\x01'));
  write_file(dir.file("garbage"), garbage);
  fs::create_directory(dir.file("directory"));
  fs::create_symlink(dir.file("nowhere"), dir.file("dangling"));
  write_file(dir.file("empty"), "");
  for (const char* list : {"garbage", "directory", "dangling", "empty", "missing"}) {
    SCOPED_TRACE(list);
    qm::test::scoped_path path{qm::paths::event_description_list, dir.file(list)};
    quillmark_ctx* ctx = quillmark_new("Front", "1", "M1/1", "Entrance");
    ASSERT_NE(ctx, nullptr);
    clear_log();
    for (int attempt = 0; attempt < 2; ++attempt) {
      const auto out = qm::test::expand("<#E>", 64, ctx);
      EXPECT_EQ(out.text, "<>");
      EXPECT_EQ(ctx->event_description, nullptr);
    }
    EXPECT_TRUE(logged().empty());
    quillmark_free(ctx);
  }
}

// Read as an action program without root reads it: the same list shows
// its description while the user may read it, and none once it may not.
TEST(bad_description_list, a_list_without_permission_shows_no_description) {
  qm::test::temp_dir dir;
  chmod(dir.dir().c_str(), 0755);
  for (const char* list : {"readable", "locked"}) {
    write_file(dir.file(list),
               "[EVENT_VALUES]\nstart = started\n"
               "[EVENT_DESCRIPTIONS]\nmotion = Motion %s in %s\n");
  }
  chmod(dir.file("locked").c_str(), 0);
  const auto run = qm::test::run_unprivileged([&] {
    const qm::test::descriptor_census census;
    std::string shown;
    for (const char* list : {"readable", "locked"}) {
      qm::test::scoped_path path{qm::paths::event_description_list, dir.file(list)};
      quillmark_ctx* ctx = quillmark_new("Front", "1", "M1/1", "Entrance");
      shown += qm::test::expand("<#E>", 64, ctx).text + "|";
      quillmark_free(ctx);
    }
    return shown + census.leaked();
  });
  if (run.cannot_change_user) GTEST_SKIP() << run.reason;
  ASSERT_TRUE(run.ran) << run.reason;
  EXPECT_EQ(run.output, "<Motion started in Entrance>|<>|");
}

// Every byte after "#" and "%", with a full context (and an empty status
// cache), with and without a capture time, into buffers around every cut:
// the expander keeps its bounds (checked by expand), codes without a
// handler stay as written, and no code ends the expansion while there is
// room.
TEST_F(status_cache_files, every_byte_after_hash_and_percent) {
  quillmark_ctx* ctx =
      quillmark_init_event_name("Front", nullptr, "1", "M1/1", "Entrance", "user", "2024");
  ASSERT_NE(ctx, nullptr);
  const struct timeval tv = qm::test::at(1234567890, 456789);
  for (int byte = 1; byte < 256; ++byte) {
    const char letter = static_cast<char>(byte);
    for (const char lead : {'#', '%'}) {
      const std::string format = std::string{lead, letter} + "|tail";
      SCOPED_TRACE(format);
      for (std::size_t size = 0; size <= 8; ++size) {
        qm::test::expand(format.c_str(), size, ctx, &tv);
        qm::test::expand(format.c_str(), size, ctx);
      }
      const auto untimed = qm::test::expand(format.c_str(), 256, ctx);
      EXPECT_TRUE(untimed.text.ends_with("ail")) << untimed.text;
      const bool kept =
          lead == '%' ||
          (letter != '#' && qm::find_modifier(static_cast<unsigned char>(byte)) == nullptr);
      if (kept) {
        EXPECT_EQ(untimed.text, format);
        EXPECT_EQ(untimed.result, static_cast<int>(format.size()));
      }
      qm::test::expand(format.c_str(), 256, ctx, &tv);
    }
  }
  quillmark_free(ctx);
}

}  // namespace
