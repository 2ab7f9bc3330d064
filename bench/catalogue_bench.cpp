// SPDX-License-Identifier: MIT
// quillmark_get_modifiers on a camera where everything is present, against
// the outside calls of its presence tests made once each, with the one
// allocation and the copy of the whole table. The library asks each
// guarded row's test anew, as the catalogue's rules say, so the ratio shows
// what that costs.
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

void catalogue_floor(const sysfs_dir& sysfs) {
  struct stat st;
  for (const std::string& attribute : sysfs.attributes()) {
    benchmark::DoNotOptimize(stat(attribute.c_str(), &st));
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
  add_measured("catalogue/floor", [] { catalogue_floor(sysfs); });
  add_ratio("quillmark_get_modifiers / its floor", "catalogue/library", "catalogue/floor", 0);
}

}  // namespace qm::bench
