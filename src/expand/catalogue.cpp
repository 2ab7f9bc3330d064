// SPDX-License-Identifier: MIT
// The catalogue of template codes that a user interface may offer, and the
// filtered copy that leaves out what this camera cannot serve now. The
// expander does not consult it.
#include "expand/catalogue.hpp"

#include <quillmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "modifiers/modifiers.hpp"

extern "C" QUILLMARK_API const quillmark_modifier quillmark_modifiers[90] = {
    // 0: date and time representations
    {1, "%c", 0, 0},
    {1, "%D", 0, 0},
    {1, "%F", 0, 0},
    {1, "%X", 0, 0},
    // 1: time of day and time zone
    {1, "%p", 0, 1},
    {1, "%r", 0, 1},
    {1, "%R", 0, 1},
    {1, "%T", 0, 1},
    {1, "%X", 0, 1},
    {1, "%z", 0, 1},
    {1, "%Z", 0, 1},
    // 2: year
    {1, "%C", 0, 2},
    {1, "%G", 0, 2},
    {1, "%g", 0, 2},
    {1, "%Y", 0, 2},
    {1, "%y", 0, 2},
    // 3: month
    {1, "%b", 0, 3},
    {1, "%B", 0, 3},
    {1, "%h", 0, 3},
    {1, "%m", 0, 3},
    // 4: week
    {1, "%U", 0, 4},
    {1, "%V", 0, 4},
    {1, "%W", 0, 4},
    // 5: day
    {1, "%a", 0, 5},
    {1, "%A", 0, 5},
    {1, "%d", 0, 5},
    {1, "%e", 0, 5},
    {1, "%j", 0, 5},
    {1, "%u", 0, 5},
    {1, "%w", 0, 5},
    // 6: hour
    {1, "%H", 0, 6},
    {1, "%I", 0, 6},
    {1, "%k", 0, 6},
    {1, "%l", 0, 6},
    // 7: minute
    {1, "%M", 0, 7},
    // 8: second
    {1, "%f", 0, 8},
    {1, "%s", 0, 8},
    {1, "%S", 0, 8},
    // 9: network identity, fan and temperature sensors
    {1, "#i", 0, 9},
    {1, "#m", 0, 9},
    {1, "#M", 0, 9},
    {1, "#n", 0, 9},
    {1, "#U", 1, 9},
    {1, "#TC", 1, 9},
    {1, "#TF", 1, 9},
    // 10: stream and image values
    {1, "#b", 0, 10},
    {1, "#B", 0, 10},
    {1, "#r", 0, 10},
    {1, "#R", 0, 10},
    {1, "#v", 0, 10},
    {1, "#V", 0, 10},
    {1, "#c", 0, 10},
    {1, "#F", 0, 10},
    // 11: PTZ
    {1, "#x", 0, 11},
    {1, "#y", 0, 11},
    {1, "#z", 0, 11},
    {1, "#Z", 0, 11},
    {1, "#p", 0, 11},
    {1, "#P", 0, 11},
    {1, "#L", 0, 11},
    // 12: event
    {1, "#e", 0, 12},
    {1, "#E", 0, 12},
    {1, "#f", 0, 12},
    {1, "#N", 0, 12},
    {1, "#t", 0, 12},
    {1, "#u", 0, 12},
    {1, "#w", 0, 12},
    // 13: sensor data, limits and optics
    {1, "#av", 0, 13},
    {1, "#gv", 0, 13},
    {1, "#Gv", 0, 13},
    {1, "#hv", 0, 13},
    {1, "#al", 0, 13},
    {1, "#ah", 0, 13},
    {1, "#gl", 0, 13},
    {1, "#gh", 0, 13},
    {1, "#Gl", 0, 13},
    {1, "#Gh", 0, 13},
    {1, "#hl", 0, 13},
    {1, "#hh", 0, 13},
    {1, "#lv", 0, 13},
    {1, "#ln", 0, 13},
    // 14: sequence number, dynamic text, the escapes; then the withheld rows
    {1, "#s", 0, 14},
    {1, "#S", 0, 14},
    {1, "#D", 0, 14},
    {1, "%%", 0, 14},
    {1, "##", 0, 14},
    {0, "#JC", 0, 14},
    {0, "#JF", 0, 14},
    {0, "#op", 0, 14},
    {0, "#or", 0, 14},
};

namespace qm {
namespace {

constexpr std::size_t row_count = std::size(quillmark_modifiers);

int first_fan_present() { return get_fan_status(0)[0] != '\0' ? 1 : 0; }

// Rows whose data this camera may lack, by row number, and the test that
// keeps them. Each guarded row asks its test anew.
struct guarded_rows {
  std::size_t first, last;
  int (*present)();
};

constexpr guarded_rows guards[] = {
    {42, 42, first_fan_present},                        // #U
    {67, 70, quillmark_sensor_data_exist},              // #av #gv #Gv #hv
    {71, 78, quillmark_sensor_data_limits_exist},       // #al ... #hh
    {79, 79, quillmark_sensor_optics_exist},            // #lv
    {80, 80, quillmark_sensor_optics_lens_name_exist},  // #ln
};

constexpr uint8_t unguarded = 0xFF;

// The guard of each row, by row number, or unguarded: a look-up per row
// instead of a search of the guards.
constexpr std::array<uint8_t, row_count> guard_of_row = [] {
  std::array<uint8_t, row_count> guard{};
  guard.fill(unguarded);
  for (std::size_t g = 0; g < std::size(guards); ++g) {
    for (std::size_t row = guards[g].first; row <= guards[g].last; ++row) {
      guard[row] = static_cast<uint8_t>(g);
    }
  }
  return guard;
}();

bool served_here(std::size_t row) {
  const uint8_t g = guard_of_row[row];
  return g == unguarded || guards[g].present() != 0;
}

}  // namespace

bool catalogue_guarded(std::string_view code) {
  for (std::size_t row = 0; row < row_count; ++row) {
    if (guard_of_row[row] != unguarded && code == quillmark_modifiers[row].text) return true;
  }
  return false;
}

}  // namespace qm

extern "C" QUILLMARK_API quillmark_modifier* quillmark_get_modifiers(void) {
  // Room for every row and the end row.
  auto* list = static_cast<quillmark_modifier*>(
      std::malloc((qm::row_count + 1) * sizeof(quillmark_modifier)));
  if (list == nullptr) return nullptr;
  std::size_t kept = 0;
  for (std::size_t row = 0; row < qm::row_count; ++row) {
    if (quillmark_modifiers[row].listed == 0 || !qm::served_here(row)) continue;
    list[kept++] = quillmark_modifiers[row];
  }
  list[kept].listed = 0;
  return list;
}

extern "C" QUILLMARK_API void quillmark_release_modifiers(quillmark_modifier* list) {
  std::free(list);
}
