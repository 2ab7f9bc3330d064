// SPDX-License-Identifier: MIT
// quillmark_get_modifiers on a camera where everything is present, against
// the outside calls of its presence tests made once each, with the one
// allocation and the copy of the whole table; and against the calls that
// the catalogue's rules require, each guarded row asking its test anew: 17
// stat calls (the sensor data test asks two attributes for each of its four
// rows, the limits test one for each of its eight, the optics test one) and
// the two status cache queries of the first fan and the lens name.
#include <benchmark/benchmark.h>
#include <quillmark.h>
#include <sys/stat.h>
#include <vaultline.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "benches.hpp"
#include "measured.hpp"
#include "platform/paths.hpp"
#include "support/scoped_path.hpp"
#include "support/temp_dir.hpp"

namespace qm::bench {
namespace {

// The sensor data driver's sysfs folder, with every attribute in it.
class sysfs_dir : public test::temp_dir {
 public:
  sysfs_dir() : setting_(paths::meterbank_sysfs_dir, dir()) {
    for (const char* attribute : {"sensor_data", "sensor_data_limits", "optics"}) {
      test::write_file(file(attribute), "1\n");
      attributes_.push_back(dir() + attribute);
    }
  }
  [[nodiscard]] const std::vector<std::string>& attributes() const { return attributes_; }

 private:
  test::scoped_path setting_;
  std::vector<std::string> attributes_;
};

int query(const char* group, const char* key, char* area, uint32_t size) {
  vl_item item{key, size, area, 0};
  vl_item* items[] = {&item, nullptr};
  return vl_get_group(group, items, 0);
}

void catalogue_floor(const sysfs_dir& sysfs, int rounds_of_tests) {
  struct stat st;
  const std::vector<std::string>& a = sysfs.attributes();
  if (rounds_of_tests == 1) {
    for (const std::string& attribute : a) benchmark::DoNotOptimize(stat(attribute.c_str(), &st));
  } else {
    for (int row = 0; row < 4; ++row) {  // sensor data, limits too
      benchmark::DoNotOptimize(stat(a[0].c_str(), &st));
      benchmark::DoNotOptimize(stat(a[1].c_str(), &st));
    }
    for (int row = 0; row < 8; ++row) benchmark::DoNotOptimize(stat(a[1].c_str(), &st));
    benchmark::DoNotOptimize(stat(a[2].c_str(), &st));
  }
  char fan[16];
  char lens[64];
  benchmark::DoNotOptimize(query("FAN_0", "FAN STATUS", fan, sizeof fan));
  benchmark::DoNotOptimize(query("LENS", "INFO", lens, sizeof lens));
  constexpr std::size_t rows = std::size(quillmark_modifiers);
  auto* list =
      static_cast<quillmark_modifier*>(std::malloc((rows + 1) * sizeof(quillmark_modifier)));
  std::memcpy(list, quillmark_modifiers, sizeof quillmark_modifiers);
  list[rows].listed = 0;
  benchmark::DoNotOptimize(list);
  std::free(list);
}

}  // namespace

void register_catalogue_benchmarks() {
  static sysfs_dir sysfs;
  add_measured("catalogue/library", [] { quillmark_release_modifiers(quillmark_get_modifiers()); });
  add_measured("catalogue/floor", [] { catalogue_floor(sysfs, 1); });
  add_measured("catalogue/required", [] { catalogue_floor(sysfs, 17); });
  add_ratio("quillmark_get_modifiers / its floor", "catalogue/library", "catalogue/floor", 0, 0);
  add_ratio("quillmark_get_modifiers / the calls per guarded row", "catalogue/library",
            "catalogue/required", 0, 0);
  // Half of what it cost before this round of work (commit 9eecbc9,
  // counted by this bench).
  add_count_goal("quillmark_get_modifiers", "catalogue/library", 21425.0 / 2);
}

}  // namespace qm::bench
