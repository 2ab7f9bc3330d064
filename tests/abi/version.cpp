// SPDX-License-Identifier: MIT
// The version macros of the public header are the project's version:
// compiled, not run, with the project's numbers passed in by CMake.
#include <quillmark.h>

#include <string_view>

static_assert(QUILLMARK_VERSION_MAJOR == PROJECT_VERSION_MAJOR, "QUILLMARK_VERSION_MAJOR");
static_assert(QUILLMARK_VERSION_MINOR == PROJECT_VERSION_MINOR, "QUILLMARK_VERSION_MINOR");
static_assert(QUILLMARK_VERSION_PATCH == PROJECT_VERSION_PATCH, "QUILLMARK_VERSION_PATCH");
static_assert(std::string_view{QUILLMARK_VERSION_STRING} == PROJECT_VERSION,
              "QUILLMARK_VERSION_STRING");
