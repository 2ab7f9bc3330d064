// SPDX-License-Identifier: MIT
#include "name_fit.hpp"

#include <vector>

namespace quillmark_tool {
namespace {

// No first piece of a name is larger: texts of the context come from the
// command line, the environment or a request, each far smaller.
constexpr std::size_t largest_room = std::size_t{1} << 20;

}  // namespace

bool name_fits(std::size_t size, int result, const char* left, const expansion_into& again) {
  if (size == 0) return false;
  if (result != 0) return true;
  if (left[0] != '\0') return false;
  for (std::size_t room = 2 * size + 4096;; room *= 16) {
    std::vector<char> larger(room, '\0');
    if (again(larger.data(), room) != 0 || larger[0] != '\0') return false;
    if (room >= largest_room) return true;
  }
}

}  // namespace quillmark_tool
