// SPDX-License-Identifier: MIT
#pragma once

// The template check: what the expander makes of a template, told piece by
// piece before any image is named. Used by `quillmark check` and by every
// other program that shows people what their template gives.

#include <cstddef>
#include <optional>
#include <set>
#include <string>

#include "camera_state.hpp"
#include "check_report.hpp"
#include "refused.hpp"

namespace quillmark_tool {

// Checks the template. With a size (the output buffer, terminator
// included), also warns when a name may not fit. With a context, also
// expands the template with the library and reports the real name. Without
// a camera, asks this camera about the codes the template holds, as
// camera_now() asks them.
check_report check_template(const char* format, std::optional<std::size_t> size,
                            const check_context* context = nullptr,
                            const camera_view* camera = nullptr);

// The same, for a camera that offers and serves exactly the codes given
// ("#U" standing for fan 1), with readings of temperature sensors 1 to 16
// and a hardware address of eth0.
check_report check_template(const char* format, const std::set<std::string>& offered,
                            std::optional<std::size_t> size);

// Letters that have a handler in the dispatch table but no check rule, or
// the other way round; empty when the check knows every code it meets.
std::string unchecked_letters();

}  // namespace quillmark_tool
