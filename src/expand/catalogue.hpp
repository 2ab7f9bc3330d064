// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace qm {

// True for a code of the catalogue that quillmark_get_modifiers() offers only
// when this camera has its data (a first fan, sensor data, limits, optics, a
// lens name): the rows it tests anew on every call.
bool catalogue_guarded(std::string_view code);

}  // namespace qm
