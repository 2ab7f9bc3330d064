// SPDX-License-Identifier: MIT
// The status cache stand-in (stand-ins/vaultline): group files in, what
// vl_get_group delivers out, and replacement of a group while it is read.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <vaultline.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "store.hpp"
#include "support/descriptors.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

namespace {

using qm::test::temp_dir;

constexpr char untouched = '\x5a';

// A store folder of its own for each test, and no descriptor left open
// at its end: every group file read or written, and the folder listed, is
// closed again.
class vaultline_store : public testing::Test {
 protected:
  void SetUp() override {
    store_ = dir_.file("store");
    ASSERT_EQ(setenv("VAULTLINE_DIR", store_.c_str(), 1), 0);
  }
  void TearDown() override {
    unsetenv("VAULTLINE_DIR");
    EXPECT_EQ(census_.leaked(), "");
  }

  // A group file as a person or another program may have written it.
  void write_group_file(const std::string& name, const std::string& text) {
    const std::filesystem::path path = std::filesystem::path(store_) / name;
    std::filesystem::create_directories(path.parent_path());
    qm::test::write_file(path.string(), text);
  }

  temp_dir dir_;
  std::string store_;
  const qm::test::descriptor_census census_;
};

// One requested key with a fenced area of 16 bytes for it.
struct probe {
  const char* key;
  uint32_t size;
  std::string area = std::string(16, untouched);
};

// Asks for all probes in one query, the way the library does.
int query(const char* group, std::vector<probe>& probes) {
  std::vector<vl_item> items;
  for (probe& p : probes) items.push_back(vl_item{p.key, p.size, p.area.data(), 0});
  std::vector<vl_item*> list;
  for (vl_item& item : items) list.push_back(&item);
  list.push_back(nullptr);
  return vl_get_group(group, list.data(), 0);
}

template <class Number>
std::string bytes_of(Number value, std::size_t fenced = 12) {
  std::string bytes(sizeof value, '\0');
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes + std::string(fenced, untouched);
}

std::string text_area(const std::string& text) {
  return text + '\0' + std::string(15 - text.size(), untouched);
}

TEST_F(vaultline_store, delivers_by_type_and_size) {
  write_group_file("G",
                   "float PAN_DEG=-5.25\nint NBR=-7\nuint NUBLO=4294967295\n"
                   "text FAN STATUS=running ok\ntext EMPTY=\n");
  struct expectation {
    probe asked;
    std::string area;
  };
  std::vector<expectation> cases = {
      {{"PAN_DEG", 4}, bytes_of(-5.25f)},
      {{"NBR", 4}, bytes_of(int32_t{-7})},
      {{"NUBLO", 4}, bytes_of(uint32_t{4294967295u})},
      {{"NBR", 8}, bytes_of(int32_t{-7})},  // 4 bytes, whatever the size
      {{"NBR", 3}, std::string(16, untouched)},
      {{"FAN STATUS", 16}, text_area("running ok")},
      {{"FAN STATUS", 5}, text_area("runn")},
      {{"FAN STATUS", 1}, text_area("")},
      {{"FAN STATUS", 0}, std::string(16, untouched)},
      {{"EMPTY", 4}, text_area("")},
      {{"MISSING", 16}, std::string(16, untouched)},
      {{"fan status", 16}, std::string(16, untouched)},
  };
  std::vector<probe> probes;
  for (const expectation& c : cases) probes.push_back(c.asked);
  EXPECT_EQ(query("G", probes), 8);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(probes[i].area, cases[i].area) << probes[i].key << " into " << probes[i].size;
  }

  EXPECT_EQ(vl_get_group("G", nullptr, 0), 0);
  std::string area(16, untouched);
  vl_item item{"NBR", 4, area.data(), 0};
  vl_item* list[] = {&item, nullptr};
  EXPECT_EQ(vl_get_group("G", list, 1), 0);  // no flags are known
  EXPECT_EQ(area, std::string(16, untouched));
}

TEST_F(vaultline_store, names_that_are_no_group_deliver_nothing) {
  write_group_file("G", "int X=1\n");
  write_group_file("sub/G", "int X=1\n");
  qm::test::write_file(dir_.file("outside"), "int X=1\n");
  for (const char* name : {"", ".", "..", "../outside", "sub/G", "/G", "G/", "missing", "sub"}) {
    std::vector<probe> probes = {{"X", 4}};
    EXPECT_EQ(query(name, probes), 0) << "'" << name << "'";
    EXPECT_EQ(probes[0].area, std::string(16, untouched)) << "'" << name << "'";
  }
  EXPECT_EQ(vl_get_group(nullptr, nullptr, 0), 0);
  std::vector<probe> probes = {{"X", 4}};
  EXPECT_EQ(query("G", probes), 1);
  // Nor is a folder replaced by a group, and no temporary file stays.
  EXPECT_FALSE(vaultline::write_group("sub", {{"X", vaultline::value_type::int32, "2"}}));
  EXPECT_EQ(vaultline::list_groups(), std::vector<std::string>{"G"});
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(store_), {}), 2);
}

TEST_F(vaultline_store, values_that_do_not_spell_their_type_are_not_delivered) {
  write_group_file("G",
                   "# written by hand\n\n"
                   "int A=12x\nint B=2147483648\nint C= 5\nuint D=-1\nuint E=4294967296\n"
                   "float F=1.5.\nfloat G=1e39\nfloat H=\nbogus I=1\nint J\n"
                   "int MIN=-2147483648\nuint MAX=+4294967295\nfloat PLUS=+1.5\n");
  std::vector<probe> bad = {{"A", 4}, {"B", 4}, {"C", 4}, {"D", 4}, {"E", 4},
                            {"F", 4}, {"G", 4}, {"H", 4}, {"I", 4}, {"J", 4}};
  EXPECT_EQ(query("G", bad), 0);
  for (const probe& p : bad) EXPECT_EQ(p.area, std::string(16, untouched)) << p.key;

  std::vector<probe> good = {{"MIN", 4}, {"MAX", 4}, {"PLUS", 4}};
  EXPECT_EQ(query("G", good), 3);
  EXPECT_EQ(good[0].area, bytes_of(int32_t{INT32_MIN}));
  EXPECT_EQ(good[1].area, bytes_of(uint32_t{UINT32_MAX}));
  EXPECT_EQ(good[2].area, bytes_of(1.5f));
}

// The float forms of the C locale (the library reads them with strtof_l and
// checks the form and the range itself), rounded to nearest.
TEST(vaultline_numbers, floats_are_decimal_forms_within_the_range_of_float) {
  const float quiet_nan = std::numeric_limits<float>::quiet_NaN();
  struct {
    const char* text;
    std::optional<float> value;
  } cases[] = {
      {".5", 0.5f},
      {"5.", 5.0f},
      {"-0", -0.0f},
      {"2.5E-3", 2.5e-3f},
      {"1e-45", std::numeric_limits<float>::denorm_min()},
      {"3.40282346e38", std::numeric_limits<float>::max()},
      {"InF", std::numeric_limits<float>::infinity()},
      {"-infinity", -std::numeric_limits<float>::infinity()},
      {"nan", quiet_nan},
      {"-NaN(x_1)", -quiet_nan},  // the type's own NaN, whatever the parentheses hold
      {"nan(123)", quiet_nan},
      {"1e-46", std::nullopt},         // rounds to 0
      {"3.4028236e38", std::nullopt},  // rounds to infinity
      {"1e39", std::nullopt},
      {".", std::nullopt},
      {"1e", std::nullopt},
      {"e5", std::nullopt},
      {"0x10", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"++1", std::nullopt},
      {"+-1", std::nullopt},
      {"nan(a-b)", std::nullopt},
      {"nan(", std::nullopt},
      {"1,5", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<uint32_t> bits =
        vaultline::number_bits(vaultline::value_type::float32, c.text);
    std::optional<uint32_t> expected;
    if (c.value) expected = std::bit_cast<uint32_t>(*c.value);
    EXPECT_EQ(bits, expected) << c.text;
  }
}

TEST_F(vaultline_store, group_files_are_lines_of_type_key_and_value) {
  const vaultline::group keys = {
      {"FAN STATUS", vaultline::value_type::text, " a = b\\c\nd "},
      {"PAN_DEG", vaultline::value_type::float32, "-12.5"},
      {"ZOOM_NUBLO", vaultline::value_type::uint32, "1500"},
  };
  ASSERT_TRUE(vaultline::write_group("IMAGE TEMPERATURE", keys));
  EXPECT_EQ(qm::test::read_file(store_ + "/IMAGE TEMPERATURE"),
            "# vaultline group IMAGE TEMPERATURE\n"
            "text FAN STATUS= a = b\\\\c\\nd \n"
            "float PAN_DEG=-12.5\n"
            "uint ZOOM_NUBLO=1500\n");
  std::vector<probe> probes = {{"FAN STATUS", 16}, {"ZOOM_NUBLO", 4}};
  EXPECT_EQ(query("IMAGE TEMPERATURE", probes), 2);
  EXPECT_EQ(probes[0].area, text_area(" a = b\\c\nd "));
  EXPECT_EQ(probes[1].area, bytes_of(uint32_t{1500}));
  EXPECT_EQ(vaultline::list_groups(), std::vector<std::string>{"IMAGE TEMPERATURE"});

  ASSERT_TRUE(vaultline::write_group("IMAGE TEMPERATURE", {}));  // empty: the group goes
  EXPECT_EQ(query("IMAGE TEMPERATURE", probes), 0);
  EXPECT_TRUE(vaultline::list_groups().empty());
}

// As a user without root, for whom the group file's permission bits count:
// a group that exists but may not be read is reported as such and kept,
// never replaced by the new keys alone; a missing group is created.
TEST_F(vaultline_store, a_group_that_cannot_be_read_is_kept_by_an_update) {
  write_group_file("LOCKED", "int KEPT=1\n");
  ASSERT_EQ(chmod(dir_.dir().c_str(), 0755), 0);
  ASSERT_EQ(chmod(store_.c_str(), 0777), 0);
  ASSERT_EQ(chmod((store_ + "/LOCKED").c_str(), 0), 0);
  const vaultline::group change{{"NEW", vaultline::value_type::int32, "2"}};
  const auto run = qm::test::run_unprivileged([&] {
    std::string out;
    for (const char* name : {"LOCKED", "MISSING"}) {
      errno = 0;
      const bool read = vaultline::read_group(name).has_value();
      out += std::string(name) + ": read " + (read ? "yes" : std::strerror(errno));
      errno = 0;
      const bool updated = vaultline::update_group(name, change);
      out += ", update " + std::string(updated ? "yes" : std::strerror(errno)) + "\n";
    }
    return out;
  });
  if (run.cannot_change_user) GTEST_SKIP() << run.reason;
  ASSERT_TRUE(run.ran) << run.reason;
  EXPECT_EQ(run.output,
            "LOCKED: read Permission denied, update Permission denied\n"
            "MISSING: read No such file or directory, update yes\n");
  // Readable again for the check: without root, the test runs as the user
  // for whom the file is locked.
  ASSERT_EQ(chmod((store_ + "/LOCKED").c_str(), 0600), 0);
  EXPECT_EQ(qm::test::read_file(store_ + "/LOCKED"), "int KEPT=1\n");
  EXPECT_EQ(qm::test::read_file(store_ + "/MISSING"), "# vaultline group MISSING\nint NEW=2\n");
}

// A reader that queries a group while it is replaced sees one whole
// generation of it each time, never a part or none.
TEST_F(vaultline_store, a_group_is_replaced_atomically) {
  constexpr int key_count = 300;  // a file larger than one write buffer
  constexpr int generations = 200;
  const auto generation = [&](int g) {
    vaultline::group keys;
    for (int k = 0; k < key_count; ++k) {
      keys.push_back({"K" + std::to_string(k), vaultline::value_type::text,
                      "generation " + std::to_string(g) + std::string(32, '.')});
    }
    return keys;
  };
  ASSERT_TRUE(vaultline::write_group("BIG", generation(0)));

  std::atomic<bool> writing{true};
  std::thread writer([&] {
    for (int g = 1; g <= generations; ++g)
      EXPECT_TRUE(vaultline::write_group("BIG", generation(g)));
    writing = false;
  });
  int reads = 0;
  int torn = 0;
  const std::string last = "K" + std::to_string(key_count - 1);
  do {
    char first_value[64];
    char last_value[64];
    vl_item first{"K0", sizeof first_value, first_value, 0};
    vl_item final_item{last.c_str(), sizeof last_value, last_value, 0};
    vl_item* list[] = {&first, &final_item, nullptr};
    const int delivered = vl_get_group("BIG", list, 0);
    if (delivered != 2 || std::strcmp(first_value, last_value) != 0) ++torn;
    ++reads;
  } while (writing);
  writer.join();
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";

  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(store_)) {
    files.push_back(e.path().filename().string());
  }
  EXPECT_EQ(files, std::vector<std::string>{"BIG"});  // no temporary file is left
}

}  // namespace
