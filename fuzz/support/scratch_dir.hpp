// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>

namespace qm::fuzz {

// A directory of the fuzz process's own, made on first use (on tmpfs when
// the machine has one, so that fsync costs nothing) and removed at exit.
const std::filesystem::path& scratch_dir();

// Removes everything inside dir, leaving dir itself.
void empty_dir(const std::filesystem::path& dir);

}  // namespace qm::fuzz
