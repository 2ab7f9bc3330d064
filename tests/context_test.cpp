// SPDX-License-Identifier: MIT
// Naming context constructors and destructor.
#include <gtest/gtest.h>
#include <quillmark.h>
#include <syslog.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/paths.hpp"
#include "support/scoped_path.hpp"
#include "support/syslog_capture.hpp"
#include "support/temp_dir.hpp"

namespace {

using qm::test::clear_log;
using qm::test::log_line;
using qm::test::logged;

// Lets context_ptr free a context even when an ASSERT leaves the test early. unique_ptr does not
// call it for null, so a failed constructor needs no extra care.
struct context_deleter {
  void operator()(quillmark_ctx* ctx) const { quillmark_free(ctx); }
};
using context_ptr = std::unique_ptr<quillmark_ctx, context_deleter>;

// Holds the names of both environment paths that quillmark_init can take. A variable that a test
// below sets must be listed here, or it stays set for the tests that run after it in the same
// process.
const char* const all_variables[] = {"QUILLMARK_EVENTNAME",
                                     "QUILLMARK_EVENTID",
                                     "QUILLMARK_VIDEOSOURCE",
                                     "QUILLMARK_TRIGGER",
                                     "QUILLMARK_MOTION_WINDOW_NAME",
                                     "QUILLMARK_USER_STRING",
                                     "START_PARAMETER_ACTION_START_TIMESTAMP",
                                     "QUILLMARK_MAXSEQ",
                                     "EVENTNAME",
                                     "SEQNUM_FILE",
                                     "MAXSEQ",
                                     "IMAGE",
                                     "TRIGGER",
                                     "MOTIONWINDOW",
                                     "PTZPRESET"};

class context : public testing::Test {
 protected:
  // Clearing before each test, not after, also removes what the calling shell had set. The log is
  // emptied so that logged() shows only the test's own lines.
  void SetUp() override {
    for (const char* name : all_variables) unsetenv(name);
    clear_log();
  }
  // Must stay declared before the two scoped paths, which are both pointed at this one folder.
  qm::test::temp_dir dir_;
  qm::test::scoped_path sequence_dir_{qm::paths::sequence_dir, dir_.dir()};
  qm::test::scoped_path maximum_dir_{qm::paths::maximum_dir, dir_.dir()};
};

// Tells a null text from an empty one, a difference that matters here: an empty event name is a
// valid one.
bool is_absent(const char* text) { return text == nullptr; }

TEST_F(context, new_copies_its_arguments) {
  std::string name = "Front";
  context_ptr ctx(quillmark_new(name.c_str(), "12abc", "M1/1", "Entrance"));
  ASSERT_TRUE(ctx);
  // Changing the source after construction would show through if the context had kept the pointer.
  name[0] = 'X';
  EXPECT_STREQ(ctx->event_name, "Front");
  EXPECT_EQ(ctx->video_source, 12u);
  EXPECT_STREQ(ctx->trigger, "M1/1");
  EXPECT_STREQ(ctx->motion_window_name, "Entrance");
  EXPECT_EQ(ctx->sequence_number, 1u);
  EXPECT_EQ(ctx->max_sequence_number, 0u);
  // The flag is 1 even though there is no file path; the contexts from the legacy environment
  // below have 0.
  EXPECT_EQ(ctx->seq_file_keyed, 1);
  EXPECT_TRUE(is_absent(ctx->seq_file_path));
  EXPECT_TRUE(is_absent(ctx->user_string));
  EXPECT_TRUE(is_absent(ctx->ptz_preset));
  EXPECT_TRUE(logged().empty());
}

TEST_F(context, video_source_is_read_as_strtoul_does) {
  struct source_case {
    const char* text;
    uint32_t value;
  };
  // Blanks and a plus sign in front are accepted, reading stops at the first character that is no
  // digit, and a text without digits gives 0 rather than a failure.
  for (const auto& c : {source_case{"7", 7}, source_case{"  +3", 3}, source_case{"12abc", 12},
                        source_case{"abc", 0}, source_case{"", 0}}) {
    context_ptr ctx(quillmark_new("e", c.text, nullptr, nullptr));
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ctx->video_source, c.value) << c.text;
  }
}

// quillmark_new fails silently, while quillmark_init_event_name logs a warning. The check between
// the two calls shows that the single line comes from the second.
TEST_F(context, an_event_name_is_required) {
  EXPECT_EQ(quillmark_new(nullptr, "1", nullptr, nullptr), nullptr);
  EXPECT_TRUE(logged().empty());
  EXPECT_EQ(
      quillmark_init_event_name(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
      nullptr);
  EXPECT_EQ(logged(),
            (std::vector<log_line>{{LOG_WARNING, "Failed to create quillmark instance"}}));
}

// With a null event id no file path is set, so the numbers keep their starting values: sequence 1
// and maximum 0.
TEST_F(context, init_event_name_without_event_id_has_no_file) {
  context_ptr ctx(
      quillmark_init_event_name("Gate", nullptr, "2", "I0/", nullptr, "user", "20240101"));
  ASSERT_TRUE(ctx);
  EXPECT_TRUE(is_absent(ctx->seq_file_path));
  EXPECT_EQ(ctx->sequence_number, 1u);
  EXPECT_EQ(ctx->max_sequence_number, 0u);
  EXPECT_EQ(ctx->seq_file_keyed, 1);
  EXPECT_STREQ(ctx->user_string, "user");
  EXPECT_STREQ(ctx->start_timestamp, "20240101");
  EXPECT_TRUE(is_absent(ctx->motion_window_name));
  EXPECT_TRUE(is_absent(ctx->ptz_preset));
}

TEST_F(context, environment_with_event_name_takes_the_new_path) {
  // An empty value is enough to choose this path: what counts is that the variable is set, not
  // what it holds.
  setenv("QUILLMARK_EVENTNAME", "", 1);
  setenv("QUILLMARK_VIDEOSOURCE", "3", 1);
  setenv("QUILLMARK_TRIGGER", "M0/", 1);
  setenv("QUILLMARK_MOTION_WINDOW_NAME", "Door", 1);
  setenv("QUILLMARK_USER_STRING", "u", 1);
  setenv("START_PARAMETER_ACTION_START_TIMESTAMP", "ts", 1);
  // Legacy variables are ignored on this path.
  setenv("EVENTNAME", "legacy", 1);
  setenv("PTZPRESET", "preset", 1);
  // A different number from the 3 above, so a video source taken from the wrong variable would
  // show.
  setenv("IMAGE", "9", 1);
  context_ptr ctx(quillmark_init());
  ASSERT_TRUE(ctx);
  EXPECT_STREQ(ctx->event_name, "");
  EXPECT_EQ(ctx->video_source, 3u);
  EXPECT_STREQ(ctx->trigger, "M0/");
  EXPECT_STREQ(ctx->motion_window_name, "Door");
  EXPECT_STREQ(ctx->user_string, "u");
  EXPECT_STREQ(ctx->start_timestamp, "ts");
  EXPECT_TRUE(is_absent(ctx->ptz_preset));
  EXPECT_EQ(ctx->seq_file_keyed, 1);
}

// With no event name in the environment quillmark_init still returns a context, on the legacy
// path, where quillmark_new would return null for a missing name.
TEST_F(context, environment_without_anything_gives_an_empty_legacy_context) {
  context_ptr ctx(quillmark_init());
  ASSERT_TRUE(ctx);
  for (char* text : {ctx->event_name, ctx->trigger, ctx->motion_window_name, ctx->ptz_preset,
                     ctx->user_string, ctx->start_timestamp, ctx->seq_file_path}) {
    EXPECT_TRUE(is_absent(text));
  }
  EXPECT_EQ(ctx->sequence_number, 1u);
  EXPECT_EQ(ctx->max_sequence_number, 0u);
  EXPECT_EQ(ctx->seq_file_keyed, 0);
}

// QUILLMARK_EVENTNAME is left unset, which is what selects the legacy path. The two maxima differ,
// 5 and 9, so the 5 shows which variable was read. The user string and the timestamp have no
// legacy variable and stay null.
TEST_F(context, legacy_environment_ignores_the_new_variables) {
  setenv("EVENTNAME", "Old", 1);
  setenv("MAXSEQ", "5", 1);
  setenv("IMAGE", "2", 1);
  setenv("TRIGGER", "I1/", 1);
  setenv("MOTIONWINDOW", "W", 1);
  setenv("PTZPRESET", "Home", 1);
  setenv("QUILLMARK_MAXSEQ", "9", 1);
  setenv("QUILLMARK_USER_STRING", "u", 1);
  setenv("START_PARAMETER_ACTION_START_TIMESTAMP", "ts", 1);
  context_ptr ctx(quillmark_init());
  ASSERT_TRUE(ctx);
  EXPECT_STREQ(ctx->event_name, "Old");
  EXPECT_EQ(ctx->max_sequence_number, 5u);
  EXPECT_EQ(ctx->video_source, 2u);
  EXPECT_STREQ(ctx->trigger, "I1/");
  EXPECT_STREQ(ctx->motion_window_name, "W");
  EXPECT_STREQ(ctx->ptz_preset, "Home");
  EXPECT_TRUE(is_absent(ctx->user_string));
  EXPECT_TRUE(is_absent(ctx->start_timestamp));
  EXPECT_EQ(ctx->seq_file_keyed, 0);
}

TEST_F(context, free_leaves_the_callers_file_name_alone) {
  // An array on the stack, so freeing it by mistake would be an invalid free. The context only
  // borrows file_name, and the caller must keep it alive while it is used.
  char name[] = "/tmp/1:2.jpg";
  quillmark_ctx* ctx = quillmark_new("e", nullptr, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  ctx->file_name = name;
  // A text handed over like this must come from the malloc family, as strdup's does, and the test
  // must not free it itself.
  ctx->ptz_preset = strdup("handed over");  // the context owns it now
  quillmark_free(ctx);
  EXPECT_STREQ(name, "/tmp/1:2.jpg");
  // Null is accepted, as with free.
  quillmark_free(nullptr);
}

}  // namespace
