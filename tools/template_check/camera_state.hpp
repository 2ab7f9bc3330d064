// SPDX-License-Identifier: MIT
#pragma once

// What this camera serves: the codes that the catalogue offers and those
// that the expander's handlers can show now, as the check asks them.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace quillmark_tool {

// What this camera offers and serves right now. offered: the codes of the
// list that quillmark_get_modifiers() gives ("#av", "#U", "#ln", ...).
// served: the codes that the expander's handlers can show now ("#av",
// "#lv", "#ln", "#U1" ... for each fan that has a status, "#T1" ... for
// each temperature sensor with readings, "#M" and "#m" when eth0 has a
// hardware address). What the check claims of a code follows it: a code
// that cannot be served shows nothing, and gives no character.
struct camera_view {
  std::set<std::string> offered;
  std::set<std::string> served;
};

// Asks the catalogue, the sensor device, the status cache and eth0 now.
camera_view camera_now();

// What this camera offers: the codes of quillmark_get_modifiers().
std::set<std::string> offered_codes();

// The fans and temperature sensors that camera_now() lists, from 1.
inline constexpr uint32_t listed_numbers = 16;

class camera_serving {
 public:
  // The camera that the view tells of (camera_now(), or one a test makes).
  explicit camera_serving(const camera_view& view) : view_(&view) {}
  // This camera, asked now, about the codes the check meets alone: each
  // when first asked about, as camera_now() asks it, and the fans and
  // temperature sensors beyond those it lists by their handlers' own
  // queries.
  camera_serving() = default;

  // Whether the expander's handler can show the code now ("#av", "#U2").
  bool serves(const std::string& code) const;
  // Whether the catalogue's list offers it ("#av", "#U").
  bool offers(const std::string& code) const;

 private:
  const camera_view* view_ = nullptr;
  // This camera's answers so far.
  mutable std::map<std::string, bool, std::less<>> served_;
  mutable std::optional<std::set<std::string>> offered_;
};

}  // namespace quillmark_tool
