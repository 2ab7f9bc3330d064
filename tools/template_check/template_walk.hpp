// SPDX-License-Identifier: MIT
#pragma once

// The walk of a template with the expander's own scanner and dispatch
// table, so that the check always sees the pieces the expander sees: the
// pieces, the work text the scan builds, and what the check says of each
// code as it meets it (suffixes, serving, texts from outside).

#include <cstddef>
#include <vector>

#include "camera_state.hpp"
#include "check_report.hpp"
#include "end_pass.hpp"
#include "messages.hpp"

namespace quillmark_tool {

struct template_walk {
  std::vector<check_piece> pieces;
  std::vector<work_item> items;
  std::size_t longest_scan = 0;  // bytes of the work text at most
  bool unbounded = false;        // longest_scan is a lower bound
};

template_walk walk_template(const char* format, const camera_serving& camera,
                            message_list& messages);

}  // namespace quillmark_tool
