// SPDX-License-Identifier: MIT
// The catalogue of codes and the list of those that this camera can serve,
// against a sysfs folder of the test's own and a status cache double.
#include <gtest/gtest.h>
#include <quillmark.h>

#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "platform/paths.hpp"
#include "support/scoped_path.hpp"
#include "support/status_cache_double.hpp"
#include "support/temp_dir.hpp"

namespace {

// The codes of each group, in row order.
const char* const groups[] = {
    "%c %D %F %X",
    "%p %r %R %T %X %z %Z",
    "%C %G %g %Y %y",
    "%b %B %h %m",
    "%U %V %W",
    "%a %A %d %e %j %u %w",
    "%H %I %k %l",
    "%M",
    "%f %s %S",
    "#i #m #M #n #U #TC #TF",
    "#b #B #r #R #v #V #c #F",
    "#x #y #z #Z #p #P #L",
    "#e #E #f #N #t #u #w",
    "#av #gv #Gv #hv #al #ah #gl #gh #Gl #Gh #hl #hh #lv #ln",
    "#s #S #D %% ## #JC #JF #op #or",
};

// The row number runs on across the groups, so a code added to or removed from one group shifts
// the rows after it. The last four codes, #JC #JF #op #or, are rows 86 to 89 and have listed 0.
// Rows 42 to 44 are #U, #TC and #TF, the ones that take a number.
TEST(catalogue, holds_the_rows_of_every_group_in_order) {
  std::size_t row = 0;
  for (int group = 0; group < 15; ++group) {
    std::istringstream texts(groups[group]);
    for (std::string text; texts >> text; ++row) {
      // Stops before the table is read past its end if the groups above name more codes than it
      // has rows.
      ASSERT_LT(row, 90U);
      const quillmark_modifier& m = quillmark_modifiers[row];
      EXPECT_EQ(m.text, text) << "row " << row;
      EXPECT_EQ(m.group, group) << "row " << row;
      EXPECT_EQ(m.listed, row < 86 ? 1 : 0) << "row " << row;
      EXPECT_EQ(m.takes_number, row >= 42 && row <= 44 ? 1 : 0) << "row " << row;
    }
  }
  EXPECT_EQ(row, 90U);
  // Together with the row count this shows that the table has nothing after row 89, not even an
  // end row.
  EXPECT_EQ(sizeof quillmark_modifiers, 90 * sizeof(quillmark_modifier));
}

// Both ends are included: rows(79, 79) is one row and rows(0, 41) is 42.
std::vector<int> rows(int first, int last) {
  std::vector<int> r(static_cast<std::size_t>(last - first + 1));
  std::iota(r.begin(), r.end(), first);
  return r;
}

// Only appends, without sorting, so ranges must be joined in ascending order to match what rows_of
// returns.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class modifier_list : public testing::Test {
 protected:
  // The double's state outlives a single test, so texts and query counts from an earlier one must
  // go first.
  void SetUp() override { qm::test::clear_status_cache(); }

  // The file stays empty: the tests below get the guarded rows from its presence alone.
  void create(const char* attribute) { qm::test::write_file(sysfs_.file(attribute), ""); }
  void everything_present() {
    for (const char* a : {"sensor_data", "sensor_data_limits", "optics"}) create(a);
    qm::test::publish_text("LENS", "INFO", "Zoom 3-9mm");
    qm::test::publish_text("FAN_0", "FAN STATUS", "running");
  }

  // The table rows that a list holds, checking that they are whole copies
  // in table order and that the list ends with a row whose listed is 0.
  static std::vector<int> rows_of(const quillmark_modifier* list) {
    std::vector<int> found;
    int row = 0;
    for (const quillmark_modifier* m = list; m->listed != 0; ++m) {
      // The texts are compared as pointers, so a list row must share the table's own text. The
      // group is compared as well because %X stands in both group 0 and group 1. The search only
      // moves forward, so a list row out of order runs to 90 and fails.
      while (row < 90 && (quillmark_modifiers[row].text != m->text ||
                          quillmark_modifiers[row].group != m->group)) {
        ++row;
      }
      if (row == 90 || m->takes_number != quillmark_modifiers[row].takes_number) {
        ADD_FAILURE() << "list row " << found.size() << " is no table row in order";
        break;
      }
      // Stepping past the match makes a repeated list row fail too.
      found.push_back(row++);
    }
    return found;
  }

  static std::vector<int> listed_now() {
    quillmark_modifier* list = quillmark_get_modifiers();
    if (list == nullptr) {
      ADD_FAILURE() << "no list";
      return {};
    }
    // The rows are read before the release, since the list belongs to the caller only until then.
    std::vector<int> found = rows_of(list);
    quillmark_release_modifiers(list);
    return found;
  }

  // Must stay declared before sysfs_path_, whose initialiser uses its folder.
  qm::test::temp_dir sysfs_;
  qm::test::scoped_path sysfs_path_{qm::paths::meterbank_sysfs_dir, sysfs_.dir()};
};

// Row 42 (#U) and rows 67 to 80 are missing: 86 offered rows less 15 leaves 42 + 24 + 5 = 71.
TEST_F(modifier_list, leaves_out_what_this_camera_lacks) {
  const auto found = listed_now();
  EXPECT_EQ(found.size(), 71U);
  EXPECT_EQ(found, rows(0, 41) + rows(43, 66) + rows(81, 85));
}

TEST_F(modifier_list, holds_every_offered_row_when_everything_is_present) {
  everything_present();
  const auto found = listed_now();
  EXPECT_EQ(found.size(), 86U);
  EXPECT_EQ(found, rows(0, 85));  // never #JC #JF #op #or
}

TEST_F(modifier_list, limits_without_sensor_data) {
  create("sensor_data_limits");
  EXPECT_EQ(listed_now(), rows(0, 41) + rows(43, 66) + rows(71, 78) + rows(81, 85));
}

// First optics brings row 79 (#lv) and the fan row 42 (#U). Clearing the status cache then takes
// away the fan but not the optics file, so the second list has all offered rows except 42.
TEST_F(modifier_list, each_guard_keeps_its_own_rows) {
  create("optics");
  qm::test::publish_text("FAN_0", "FAN STATUS", "running");
  EXPECT_EQ(listed_now(), rows(0, 66) + rows(79, 79) + rows(81, 85));
  qm::test::clear_status_cache();
  create("sensor_data");
  create("sensor_data_limits");
  qm::test::publish_text("LENS", "INFO", "Zoom 3-9mm");
  EXPECT_EQ(listed_now(), rows(0, 41) + rows(43, 85));
}

TEST_F(modifier_list, an_empty_fan_status_counts_as_absent) {
  everything_present();
  qm::test::publish_text("FAN_0", "FAN STATUS", "");
  EXPECT_EQ(listed_now(), rows(0, 41) + rows(43, 85));
}

// Two lists with one guarded row per status group give 2 + 2 = 4 queries. The total shows that no
// other group is asked, and the 2 that an answer is not kept between calls.
TEST_F(modifier_list, asks_the_status_cache_once_per_guarded_row) {
  everything_present();
  listed_now();
  listed_now();
  EXPECT_EQ(qm::test::queries_of("FAN_0"), 2);
  EXPECT_EQ(qm::test::queries_of("LENS"), 2);
  EXPECT_EQ(qm::test::all_queries(), 4);
}

TEST_F(modifier_list, every_call_makes_its_own_list) {
  quillmark_modifier* first = quillmark_get_modifiers();
  everything_present();
  quillmark_modifier* second = quillmark_get_modifiers();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  quillmark_release_modifiers(second);
  EXPECT_EQ(rows_of(first).size(), 71U);  // unchanged by the later state and release
  quillmark_release_modifiers(first);
  quillmark_release_modifiers(nullptr);
}

}  // namespace
