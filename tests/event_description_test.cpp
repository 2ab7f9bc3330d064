// SPDX-License-Identifier: MIT
// The event description #E, against a double of the configuration file
// parser that serves a list of entries and counts how often the list is
// opened, and the check of description templates. The stand-in parser
// reads real lists in brindle_test and platform_test.
#include "modifiers/event_description.hpp"

#include <brindle.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <quillmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/paths.hpp"
#include "support/descriptors.hpp"
#include "support/expand.hpp"
#include "support/syslog_capture.hpp"

namespace {

struct list_entry {
  std::string group, name, value;
};

// The state behind the three parser functions below. They take no handle, so one object serves
// them and the tests, which read its counters and swap its entries between expansions.
struct fake_parser {
  std::vector<list_entry> entries;
  bool open_fails = false;
  int opens = 0;
  int closes = 0;
  bool is_open = false;
  int file = -1;  // held while open: a real descriptor, counted by the census
  std::size_t next = 0;
  // The entry last handed out; its texts are freed by the next call, so a
  // reader that keeps them instead of copies reads freed memory (which the
  // sanitizers and memcheck report).
  brindle_entry current{};
};

fake_parser parser;

// The pointers are reset after the free, so a second call in a row frees only nulls. That happens
// when a list is read to its end and then closed.
void drop_current() {
  for (const char* text : {parser.current.group, parser.current.name, parser.current.value}) {
    std::free(const_cast<char*>(text));
  }
  parser.current = brindle_entry{};
}

}  // namespace

// Returns 0 for failure and 1 for success, with C linkage so that it stands where the parser's own
// function would. The counter goes up before the failure branch, so opens counts attempts, failed
// ones included.
extern "C" int brindle_opencfg(const char* path) {
  ++parser.opens;
  EXPECT_STREQ(path, qm::paths::event_description_list);
  EXPECT_FALSE(parser.is_open) << "opened again before it was closed";
  if (parser.open_fails) return 0;
  // A reader that returns without closing the list leaves this descriptor open, which the census
  // then finds.
  parser.file = ::open("/dev/null", O_RDONLY);
  EXPECT_GE(parser.file, 0) << "the double cannot open /dev/null";
  parser.is_open = true;
  parser.next = 0;
  return 1;
}

// The previous entry is freed before the end of the list is checked, so even the call that returns
// null ends the life of the last texts. The returned pointer is to the same object for each entry.
extern "C" brindle_entry* brindle_getcfg(void) {
  EXPECT_TRUE(parser.is_open) << "read without an open list";
  drop_current();
  if (!parser.is_open || parser.next == parser.entries.size()) return nullptr;
  const list_entry& e = parser.entries[parser.next++];
  parser.current = {strdup(e.group.c_str()), strdup(e.name.c_str()), strdup(e.value.c_str())};
  return &parser.current;
}

extern "C" int brindle_closecfg(void) {
  EXPECT_TRUE(parser.is_open) << "closed without an open list";
  ++parser.closes;
  // The descriptor is closed only if the list was open, so a stray second close cannot hit a
  // number that has since been given to another file.
  if (parser.is_open) ::close(parser.file);
  parser.is_open = false;
  drop_current();
  return 0;
}

namespace {

using qm::argument_type;
using qm::test::expand;

// The first group holds the words put into the templates, the second the templates by kind of
// event. "M1/1" with the window "Entrance" takes "start" and "motion" and gives "motion begins at
// Entrance".
const std::vector<list_entry> test_list = {
    {"EVENT_VALUES", "active", "on"},
    {"EVENT_VALUES", "inactive", "off"},
    {"EVENT_VALUES", "high", "hi"},
    {"EVENT_VALUES", "low", "lo"},
    {"EVENT_VALUES", "start", "begins"},
    {"EVENT_VALUES", "stop", "ends"},
    {"EVENT_DESCRIPTIONS", "videoloss", "lost %u"},
    {"EVENT_DESCRIPTIONS", "boot", "boot 100%"},
    {"EVENT_DESCRIPTIONS", "manual", "manual %s %s"},
    {"EVENT_DESCRIPTIONS", "motion", "motion %s at %s"},
    {"EVENT_DESCRIPTIONS", "input", "input %s %s"},
    {"EVENT_DESCRIPTIONS", "preset", "preset %s on %u"},
};

// The list with one entry's value replaced (or, with nullptr, left out).
std::vector<list_entry> list_with(const char* name, const char* value) {
  std::vector<list_entry> list;
  for (const list_entry& e : test_list) {
    // Only the name is compared, not the group, and the order of the remaining entries is kept.
    if (e.name != name) {
      list.push_back(e);
    } else if (value != nullptr) {
      list.push_back({e.group, e.name, value});
    }
  }
  return list;
}

// The table is shared by all contexts, so a word left in it after one composition could be picked
// up by the next. The tests therefore expect each row to be null again once an expansion is done.
bool table_is_empty() {
  for (const qm::event_word& row : qm::event_words) {
    if (row.description != nullptr) return false;
  }
  return true;
}

class event_description : public testing::Test {
 protected:
  // Assigning a fresh object resets the counters, the open state and open_fails together. The log
  // is cleared so that TearDown sees only what this test caused.
  void SetUp() override {
    parser = fake_parser{};
    parser.entries = test_list;
    qm::test::clear_log();
  }
  // These checks run after each test of this fixture and of those derived from it: a list that was
  // opened must be closed, one that failed to open must not be, and no words, log lines or
  // descriptors may be left behind.
  void TearDown() override {
    EXPECT_EQ(parser.closes, parser.open_fails ? 0 : parser.opens);
    EXPECT_TRUE(table_is_empty());
    EXPECT_TRUE(qm::test::logged().empty());
    EXPECT_EQ(census_.leaked(), "");
  }
  // A context with the trigger (and the other texts #E may read).
  static quillmark_ctx* context(const char* trigger, const char* window = nullptr,
                                const char* preset = nullptr, uint32_t video_source = 0) {
    quillmark_ctx* ctx = quillmark_new("Door", nullptr, trigger, window);
    // A heap copy, so that the context never holds a pointer to the caller's literal.
    if (ctx != nullptr && preset != nullptr) ctx->ptz_preset = strdup(preset);
    if (ctx != nullptr) ctx->video_source = video_source;
    return ctx;
  }
  // Each call makes its own context, so nothing composed earlier is reused. The text is a
  // std::string and stays valid after the context is freed.
  std::string describe(const char* trigger, const char* window = nullptr) {
    quillmark_ctx* ctx = context(trigger, window);
    std::string text = expand("#E", 512, ctx).text;
    quillmark_free(ctx);
    return text;
  }
  // Built with the fixture, before SetUp and the test body, so descriptors opened by either are
  // measured against the state before them.
  const qm::test::descriptor_census census_;
};

struct composition_case {
  const char* name;
  const char* trigger;
  const char* window;
  const char* preset;
  uint32_t video_source;
  const char* shows;
};

// Deriving from the fixture gives each case a fresh list and the checks of TearDown.
class composition : public event_description,
                    public testing::WithParamInterface<composition_case> {};

TEST_P(composition, from_the_trigger) {
  const composition_case& c = GetParam();
  quillmark_ctx* ctx = context(c.trigger, c.window, c.preset, c.video_source);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(expand("#E", 256, ctx).text, c.shows);
  // This holds for the cases that show nothing as well: "M1/" is too short to describe, yet both
  // halves have been read by then.
  EXPECT_EQ(parser.opens, 2) << "the list is read once per half";
  quillmark_free(ctx);
}

// Numbers are shown one higher than the trigger has them: "V2\1" gives 3, and 4294967295 plus 1
// wraps to 0 in 32 bits. A larger number saturates at 4294967295 first and so gives 0 too. For
// inputs, "/" is on, "\" is off, H is hi and L is lo; when both slashes occur in an item, the
// backslash wins. The last item picks the template, so "IO0:/;IO4:H" is manual although its first
// item is not.
INSTANTIATE_TEST_SUITE_P(
    event_description, composition,
    testing::Values(
        composition_case{"motion_start", "M1/1", "Entrance", nullptr, 0,
                         "motion begins at Entrance"},
        composition_case{"motion_stop", "M1:1", "Entrance", nullptr, 0, "motion ends at Entrance"},
        composition_case{"motion_without_window", "M1/1", nullptr, nullptr, 0, "motion begins at "},
        composition_case{"motion_of_three_characters", "M1/", "Entrance", nullptr, 0, ""},
        composition_case{"lower_case_kind", "m1/1", "Entrance", nullptr, 0, ""},
        composition_case{"unknown_kind", "X1/1\\", "Entrance", nullptr, 0, ""},
        composition_case{"video_loss", "V2\\1", nullptr, nullptr, 0, "lost 3"},
        composition_case{"video_loss_wraps_at_32_bits", "V4294967295\\", nullptr, nullptr, 0,
                         "lost 0"},
        composition_case{"video_loss_saturates_as_on_the_camera", "V99999999999\\", nullptr,
                         nullptr, 0, "lost 0"},
        composition_case{"video_loss_without_backslash", "V2/1", nullptr, nullptr, 0, ""},
        composition_case{"boot_is_not_a_template", "B1/0", nullptr, nullptr, 0, "boot 100%"},
        composition_case{"boot_without_slash", "B100", nullptr, nullptr, 0, ""},
        composition_case{"preset_of_the_context", "P1:2/", nullptr, "Gate", 3, "preset Gate on 3"},
        composition_case{"preset_without_a_name_shows_the_trigger", "P1:2/", nullptr, nullptr, 3,
                         "preset P1:2/ on 3"},
        composition_case{"preset_of_four_characters", "P1/2", nullptr, "Gate", 3, ""},
        composition_case{"preset_without_slash", "P1:23", nullptr, "Gate", 3, ""},
        composition_case{"input_two_items", "IO0:/;IO1:\\", nullptr, nullptr, 0,
                         "input (1,2) (on,off)"},
        composition_case{"input_high_and_low", "IO2:H;IO3:L", nullptr, nullptr, 0,
                         "input (3,4) (hi,lo)"},
        composition_case{"input_backslash_before_slash", "IO0:/\\", nullptr, nullptr, 0,
                         "input (1) (off)"},
        composition_case{"input_last_reads_4_is_manual", "IO0:/;IO4:H", nullptr, nullptr, 0,
                         "manual (1,5) (on,hi)"},
        composition_case{"input_kind_is_the_last_item_s", "IO9:/;IO3:H", nullptr, nullptr, 0,
                         "input (10,4) (on,hi)"},
        composition_case{"input_of_four_characters", "IO0/", nullptr, nullptr, 0, ""},
        composition_case{"input_items_after_two_semicolons", "IO0:/;;IO9:\\", nullptr, nullptr, 0,
                         "input (1) (on)"},
        composition_case{"input_item_without_mark_has_no_word", "IO0:x;IO1:/", nullptr, nullptr, 0,
                         "input (1,2) (on)"},
        composition_case{"input_without_any_word", "IO0:x;IO1:y", nullptr, nullptr, 0, ""},
        composition_case{"input_short_item_reads_0", "IO5:/;I/", nullptr, nullptr, 0,
                         "input (6,1) (on,on)"},
        composition_case{"input_number_is_signed_32_bit", "IO2147483647:/", nullptr, nullptr, 0,
                         "input (-2147483648) (on)"},
        composition_case{"input_number_wraps", "IO4294967295:/", nullptr, nullptr, 0,
                         "input (0) (on)"},
        composition_case{"input_minus_number", "IO-7:/", nullptr, nullptr, 0, "input (-6) (on)"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(event_description, input_lists_keep_their_first_items_within_99_characters) {
  std::string trigger;
  for (int i = 0; i < 60; ++i) trigger += "IO0:/;";
  // The bar keeps the two lists apart in the result, so that each can be checked for its own cut.
  parser.entries = list_with("input", "%s|%s");
  const std::string text = describe(trigger.c_str());
  // "(" and 49 pieces "1," make 99 characters; "(" and 32 pieces "on," 97.
  std::string numbers = "(1";
  for (int i = 1; i < 49; ++i) numbers += ",1";
  std::string words = "(on";
  for (int i = 1; i < 32; ++i) words += ",on";
  // The closing bracket takes the place of the last comma, so the lists are 99 and 97 characters
  // long. A 50th number would need 101 and a 33rd word 100, which is why 49 numbers stand beside
  // only 32 words.
  EXPECT_EQ(text, numbers + ")|" + words + ")");
}

TEST_F(event_description, state_texts_come_from_the_value_half_only) {
  parser.entries = list_with("start", nullptr);
  // The word is in the list, but under the other group. A lookup that ignored the group would find
  // it and compose the text.
  parser.entries.push_back({"EVENT_DESCRIPTIONS", "start", "begins"});
  EXPECT_EQ(describe("M1/1", "Entrance"), "");
}

TEST_F(event_description, kind_templates_come_from_the_kind_half_only) {
  parser.entries = list_with("motion", nullptr);
  parser.entries.push_back({"EVENT_VALUES", "motion", "motion %s at %s"});
  // The right name and template under a group in lower case: the group must match in case as well.
  parser.entries.push_back({"event_descriptions", "motion", "motion %s at %s"});
  EXPECT_EQ(describe("M1/1", "Entrance"), "");
}

TEST_F(event_description, later_entries_replace_earlier_ones) {
  parser.entries.push_back({"EVENT_VALUES", "start", "starts again"});
  // A name without a row in the table is skipped, and TearDown checks that nothing is logged for
  // it.
  parser.entries.push_back({"EVENT_VALUES", "unheard", "x"});
  EXPECT_EQ(describe("M1/1", "Entrance"), "motion starts again at Entrance");
}

TEST_F(event_description, a_stored_description_reads_no_file) {
  quillmark_ctx* ctx = context("M1/1", "Entrance");
  // The stored text is looked at before the trigger, so a valid trigger does not cause a read or
  // replace it.
  ctx->event_description = strdup("stored");
  EXPECT_EQ(expand("#E", 64, ctx).text, "stored");
  EXPECT_EQ(parser.opens, 0);
  quillmark_free(ctx);
}

TEST_F(event_description, an_absent_trigger_reads_no_file) {
  quillmark_ctx* ctx = context(nullptr);
  // The angle brackets show that the code was consumed and expanded to nothing, rather than copied
  // through as "#E".
  EXPECT_EQ(expand("<#E>", 64, ctx).text, "<>");
  EXPECT_EQ(parser.opens, 0);
  quillmark_free(ctx);
  // Without a context there is no trigger either, and the result is the same.
  EXPECT_EQ(expand("<#E>", 64, nullptr).text, "<>");
  EXPECT_EQ(parser.opens, 0);
}

TEST_F(event_description, is_composed_once_per_context) {
  quillmark_ctx* ctx = context("M1/1", "Entrance");
  // No length can be negative, so finding 25 afterwards proves that the expansion wrote the value.
  ignored = -5;
  EXPECT_EQ(expand("#E|#E", 128, ctx).text, "motion begins at Entrance|motion begins at Entrance");
  EXPECT_EQ(ignored, 25) << "the composed length";
  free(ctx->trigger);
  // The new trigger would describe a video loss. The text stays the one for motion because the
  // first result is kept in the context and the trigger is not read again.
  ctx->trigger = strdup("V1\\1");
  EXPECT_EQ(expand("#E", 128, ctx).text, "motion begins at Entrance");
  // Three codes were expanded, but only the first composed a text, which takes one read for each
  // half.
  EXPECT_EQ(parser.opens, 2);
  quillmark_free(ctx);
}

TEST_F(event_description, nothing_composed_is_composed_again) {
  parser.entries = list_with("motion", nullptr);
  quillmark_ctx* ctx = context("M1/1", "Entrance");
  EXPECT_EQ(expand("<#E#E>", 64, ctx).text, "<>");
  // An empty result is not kept, so both codes compose anew: two codes times two halves. Once the
  // template is back, the next expansion reads twice more and succeeds.
  EXPECT_EQ(parser.opens, 4);
  parser.entries = test_list;
  EXPECT_EQ(expand("#E", 64, ctx).text, "motion begins at Entrance");
  EXPECT_EQ(parser.opens, 6);
  quillmark_free(ctx);
}

TEST_F(event_description, a_list_that_cannot_be_opened_gives_nothing) {
  parser.open_fails = true;
  EXPECT_EQ(describe("M1/1", "Entrance"), "");
  // A failed first open does not stop the second half from being tried. TearDown then expects no
  // close at all.
  EXPECT_EQ(parser.opens, 2);
}

TEST_F(event_description, two_contexts_compose_their_own) {
  quillmark_ctx* door = context("M1/1", "Entrance");
  quillmark_ctx* gate = context("IO0:/;IO1:\\");
  EXPECT_EQ(expand("#E", 64, door).text, "motion begins at Entrance");
  // The words used for the first context are gone before the second one is composed.
  EXPECT_TRUE(table_is_empty());
  EXPECT_EQ(expand("#E", 64, gate).text, "input (1,2) (on,off)");
  EXPECT_EQ(expand("#E", 64, door).text, "motion begins at Entrance");
  // Two reads for each context; the second expansion for the door is served from its own stored
  // text.
  EXPECT_EQ(parser.opens, 4);
  quillmark_free(door);
  quillmark_free(gate);
}

TEST_F(event_description, a_description_that_does_not_fit_stays_in_the_context) {
  quillmark_ctx* ctx = context("M1/1", "Entrance");
  // The description is 25 characters and "ab" makes 27; the scan needs two bytes more. With 28 the
  // description is dropped whole, not cut.
  const auto tight = expand("ab#E", 28, ctx);  // 27 characters need 29 bytes
  EXPECT_EQ(tight.text, "ab");
  EXPECT_EQ(tight.result, 0);
  EXPECT_EQ(expand("ab#E", 29, ctx).text, "abmotion begins at Entrance");
  // The text was kept although it did not fit, so the second call needs no new read.
  EXPECT_EQ(parser.opens, 2);
  quillmark_free(ctx);
}

TEST_F(event_description, a_percent_in_the_description_goes_through_strftime) {
  // Filling in the template turns "%%Y" into "%Y", and with a time given the final strftime pass
  // turns that into the year. The window goes unused, as the template has a single "%s".
  parser.entries = list_with("motion", "motion %s %%Y");
  quillmark_ctx* ctx = context("M1/1", "Entrance");
  const struct timeval tv = qm::test::at(1234567890);
  EXPECT_EQ(expand("#E", 64, ctx, &tv).text, "motion begins 2009");
  quillmark_free(ctx);
}

struct hostile_case {
  const char* description;
  const char* shows;
};

class hostile_template : public event_description,
                         public testing::WithParamInterface<hostile_case> {};

// The template is offered two texts, "begins" and "Entrance". One that asks for anything else, or
// for more, must yield an empty description instead of being formatted.
TEST_P(hostile_template, is_applied_only_when_it_matches) {
  parser.entries = list_with("motion", GetParam().description);
  EXPECT_EQ(describe("M1/1", "Entrance"), GetParam().shows);
}

// Fewer conversions than arguments are accepted, so "%s" alone works. Width and precision are
// applied as printf does: "%-8s" pads "begins" to 8 characters, "%.3s" cuts "Entrance" to "Ent",
// and "%10.2s" puts "be" behind 8 blanks.
INSTANTIATE_TEST_SUITE_P(
    event_description, hostile_template,
    testing::Values(hostile_case{"%n", ""}, hostile_case{"%s%n", ""}, hostile_case{"%s%s%s", ""},
                    hostile_case{"%*d", ""}, hostile_case{"%.*s", ""}, hostile_case{"%d %s", ""},
                    hostile_case{"%p", ""}, hostile_case{"%ls", ""}, hostile_case{"%1$s", ""},
                    hostile_case{"%s %", ""}, hostile_case{"%1000s", ""},
                    hostile_case{"%s", "begins"}, hostile_case{"%%s %s", "%s begins"},
                    hostile_case{"%-8s|%.3s", "begins  |Ent"}, hostile_case{"%10.2s", "        be"},
                    hostile_case{"no codes", "no codes"}, hostile_case{"", ""}));

// The arguments are the types on offer, in order. Conversions must use them from the first on, and
// may leave the last ones unused.
struct match_case {
  const char* description;
  std::vector<argument_type> arguments;
  bool matches;
};

class template_check : public testing::TestWithParam<match_case> {};

TEST_P(template_check, matches_conversions_with_arguments) {
  const match_case& c = GetParam();
  EXPECT_EQ(qm::template_matches(c.description, c.arguments.data(), c.arguments.size()), c.matches)
      << c.description;
}

constexpr argument_type text = argument_type::text;
constexpr argument_type number = argument_type::number;

// The limit for width and precision lies between 999 and 1000. Length modifiers are refused even
// where the type would fit, as are "*" and positions such as "1$", which would change which
// argument is read. A percent sign is accepted only as a plain "%%", not with a flag or width
// between.
INSTANTIATE_TEST_SUITE_P(
    event_description, template_check,
    testing::Values(
        match_case{"plain", {}, true}, match_case{"100%%", {}, true}, match_case{"100%", {}, false},
        match_case{"%s", {}, false}, match_case{"%s %u", {text, number}, true},
        match_case{"%s", {text, number}, true}, match_case{"%u %s", {text, number}, false},
        match_case{"%s %s", {text, number}, false},
        match_case{"%d%i%u%o%x%X", {number, number, number, number, number, number}, true},
        match_case{"%-+ #08.3d", {number}, true}, match_case{"%.s", {text}, true},
        match_case{"%999.999s", {text}, true}, match_case{"%1000s", {text}, false},
        match_case{"%.1000s", {text}, false}, match_case{"%99999999999d", {number}, false},
        match_case{"%*s", {number, text}, false}, match_case{"%.*s", {number, text}, false},
        match_case{"%ld", {number}, false}, match_case{"%hhd", {number}, false},
        match_case{"%zu", {number}, false}, match_case{"%jd", {number}, false},
        match_case{"%lld", {number}, false}, match_case{"%n", {number}, false},
        match_case{"%c", {number}, false}, match_case{"%e", {number}, false},
        match_case{"%a", {number}, false}, match_case{"%S", {text}, false},
        match_case{"%m", {}, false}, match_case{"%1$s", {text}, false},
        match_case{"%'d", {number}, false}, match_case{"%5%", {}, false},
        match_case{"%-%", {}, false}, match_case{"%", {text}, false}));

// load_event_words on its own: copies of the values of one group.
TEST_F(event_description, load_event_words_takes_one_group_and_closes) {
  parser.entries = {{"EVENT_VALUES", "start", "a"},
                    {"OTHER", "stop", "wrong"},
                    {"EVENT_VALUES", "stop", "b"},
                    {"EVENT_VALUES", "stop", "c"}};
  // The caller opens the list and load_event_words closes it, so it must be opened anew before
  // another group can be loaded.
  ASSERT_NE(brindle_opencfg(qm::paths::event_description_list), 0);
  qm::load_event_words("EVENT_VALUES", qm::event_words, qm::event_half);
  EXPECT_FALSE(parser.is_open);
  EXPECT_STREQ(qm::lookup_event_word("start", qm::event_words, qm::event_half), "a");
  EXPECT_STREQ(qm::lookup_event_word("stop", qm::event_words, qm::event_half), "c");
  EXPECT_EQ(qm::lookup_event_word("high", qm::event_words, qm::event_half), nullptr);
  EXPECT_EQ(qm::lookup_event_word("motion", qm::event_words, qm::event_half), nullptr);
  // The descriptions are heap copies that belong to the table. Setting them to null after the free
  // keeps later loads from meeting dangling pointers and satisfies the check in TearDown.
  for (qm::event_word& row : qm::event_words) {
    std::free(row.description);
    row.description = nullptr;
  }
}

}  // namespace
