// SPDX-License-Identifier: MIT
// --root DIR: the tool reads a copy of a camera's files. The library's
// fixed paths are variables of its internal archive, which the tool links;
// the shared library keeps the paths of its build.
#pragma once

#include <cstdio>

namespace quillmark_tool {

// Every fixed camera path of this build (sequence and maximum directories,
// event description list, sensor device and sysfs folder) is taken under
// dir from now on, for this process. False, with nothing changed, when dir
// is not a folder.
bool take_camera_paths_under(const char* dir);

// The usage error of a --root that is not a folder, for the command's
// messages.
inline constexpr const char* root_is_no_folder = "--root needs a folder";

// The fixed paths as this process reads them, one "  NAME  PATH" line each.
void print_camera_paths(std::FILE* out);

}  // namespace quillmark_tool
