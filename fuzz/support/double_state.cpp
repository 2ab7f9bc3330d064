// SPDX-License-Identifier: MIT
#include "support/double_state.hpp"

#include <initializer_list>

namespace qm::fuzz {

void reset_doubles() {
  reset_config_parser();
  reset_network();
  reset_meterbank();
}

const char* held_by_doubles() {
  // All three are asked before the loop starts; the first message found, in this order, hides the
  // later ones.
  for (const char* held : {held_by_config_parser(), held_by_network(), held_by_meterbank()}) {
    if (held != nullptr) return held;
  }
  return nullptr;
}

}  // namespace qm::fuzz
