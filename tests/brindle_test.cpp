// SPDX-License-Identifier: MIT
// The configuration file parser stand-in (stand-ins/brindle): known files
// in, the entries it delivers out.
#include <brindle.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/descriptors.hpp"
#include "support/temp_dir.hpp"

namespace {

using qm::test::temp_dir;
using qm::test::write_file;

// Every entry of the file as "group|name|value", in order.
std::vector<std::string> entries_of(const std::string& path) {
  std::vector<std::string> all;
  // The marker holds no bars, while a delivered entry has two, so a failed open cannot pass for an
  // empty file, which gives an empty list. Returning here also skips the close, which gives -1
  // when nothing is open.
  if (brindle_opencfg(path.c_str()) == 0) return {"not opened"};
  while (const brindle_entry* e = brindle_getcfg()) {
    // The three texts are copied before the next brindle_getcfg call, so the result does not
    // depend on how long an entry stays valid.
    all.push_back(std::string(e->group) + "|" + e->name + "|" + e->value);
  }
  EXPECT_EQ(brindle_closecfg(), 0);
  return all;
}

// The name becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores. The entries use the form that entries_of builds.
struct syntax_case {
  const char* name;
  const char* file;
  std::vector<std::string> entries;
};

// Every test ends with no descriptor left open: the parser closes its file
// on every path.
class brindle : public testing::Test {
 protected:
  // Runs while dir_ and census_ still exist, since members are destroyed only after TearDown. The
  // comparison with an empty text makes a failure print what leaked.
  void TearDown() override { EXPECT_EQ(census_.leaked(), ""); }
  temp_dir dir_;
  const qm::test::descriptor_census census_;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from brindle.
class brindle_syntax : public brindle, public testing::WithParamInterface<syntax_case> {};

TEST_P(brindle_syntax, delivers_the_entries) {
  write_file(dir_.file("list"), GetParam().file);
  EXPECT_EQ(entries_of(dir_.file("list")), GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(
    brindle, brindle_syntax,
    testing::Values(
        syntax_case{"groups_and_entries",
                    "[EVENT_VALUES]\nactive = on\n[EVENT_DESCRIPTIONS]\nmotion = Motion %s\n",
                    {"EVENT_VALUES|active|on", "EVENT_DESCRIPTIONS|motion|Motion %s"}},
        syntax_case{"blanks_around_the_equals_and_at_the_ends_are_dropped",
                    "  [ G ]  \n \t name\t=  two  words \t\nx=y\nempty =\n",
                    {"G|name|two  words", "G|x|y", "G|empty|"}},
        syntax_case{"comments_and_blank_lines",
                    "# one\n; two\n   # three\n\n \t\n[G]\nkey = value # note\nb = c;d\n",
                    {"G|key|value", "G|b|c"}},
        syntax_case{"quotes_keep_blanks_hash_and_semicolon",
                    "[G]\na = \"  # not ; a comment  \"\nb = \"x\"  ; note\nc = \"\"\n"
                    "d = say \"hi\"\n",
                    {"G|a|  # not ; a comment  ", "G|b|x", "G|c|", "G|d|say \"hi\""}},
        syntax_case{"entries_before_a_group_have_the_empty_group",
                    "a = 1\n[G]\nb = 2\n",
                    {"|a|1", "G|b|2"}},
        syntax_case{"first_equals_ends_the_name", "[G]\na = b = c\n", {"G|a|b = c"}},
        syntax_case{"malformed_lines_are_skipped",
                    "[G]\nno equals sign\n= no name\n[unclosed\n[]\nq = \"unterminated\n"
                    "r = \"closed\" trailing\ngood = yes\n",
                    {"G|good|yes"}},
        syntax_case{"a_malformed_group_line_keeps_the_group", "[G]\n[ ]\na = 1\n", {"G|a|1"}},
        syntax_case{"crlf_line_ends", "[G]\r\na = 1\r\nb = \"2 \"\r\n", {"G|a|1", "G|b|2 "}},
        syntax_case{"last_line_without_line_end", "[G]\na = 1", {"G|a|1"}},
        syntax_case{"empty_file", "", {}}),
    [](const auto& test) { return std::string(test.param.name); });

// The entry after the long one matters too: a line read in pieces could deliver a cut value or
// take the rest for a line of its own.
TEST_F(brindle, long_lines_are_read_whole) {
  const std::string value(10000, 'v');
  write_file(dir_.file("list"), "[G]\nlong = " + value + "\nnext = 1\n");
  EXPECT_EQ(entries_of(dir_.file("list")),
            (std::vector<std::string>{"G|long|" + value, "G|next|1"}));
}

TEST_F(brindle, a_missing_file_is_not_opened) {
  EXPECT_EQ(brindle_opencfg(dir_.file("missing").c_str()), 0);
  EXPECT_EQ(brindle_getcfg(), nullptr);
  EXPECT_EQ(brindle_closecfg(), -1);
  EXPECT_EQ(brindle_opencfg(nullptr), 0);
}

// The second open comes without a close, after one entry was read. Getting "a" again, not "b",
// shows that reading restarted, and the check in TearDown covers the first open's descriptor. One
// close is then enough to end the reading.
TEST_F(brindle, opening_again_starts_over_and_closing_ends_the_reading) {
  write_file(dir_.file("list"), "[G]\na = 1\nb = 2\n");
  ASSERT_NE(brindle_opencfg(dir_.file("list").c_str()), 0);
  ASSERT_NE(brindle_getcfg(), nullptr);
  ASSERT_NE(brindle_opencfg(dir_.file("list").c_str()), 0);
  const brindle_entry* first = brindle_getcfg();
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->group, "G");
  EXPECT_STREQ(first->name, "a");
  EXPECT_EQ(brindle_closecfg(), 0);
  EXPECT_EQ(brindle_getcfg(), nullptr);
}

}  // namespace
