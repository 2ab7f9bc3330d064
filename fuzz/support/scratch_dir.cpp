// SPDX-License-Identifier: MIT
#include "support/scratch_dir.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/fuzz_input.hpp"

namespace qm::fuzz {
namespace {

// Falls back to the system's temporary directory when /dev/shm is missing or this process may not
// write there.
std::filesystem::path base_dir() {
  const std::filesystem::path shm = "/dev/shm";
  if (std::filesystem::is_directory(shm) && access(shm.c_str(), W_OK) == 0) return shm;
  return std::filesystem::temp_directory_path();
}

// Empty until scratch_dir() has made the directory, which is how that function knows its first
// call.
std::filesystem::path& made_dir() {
  static std::filesystem::path dir;
  return dir;
}

void remove_scratch() {
  std::error_code ignored_error;
  std::filesystem::remove_all(made_dir(), ignored_error);
}

}  // namespace

const std::filesystem::path& scratch_dir() {
  std::filesystem::path& dir = made_dir();
  if (dir.empty()) {
    std::string pattern = (base_dir() / "quillmark-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern itself, so pattern holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) violated("mkdtemp failed");
    dir = pattern;
    // Registered after made_dir() has constructed its static path, so at exit the handler runs
    // before that path is destroyed.
    std::atexit(remove_scratch);
  }
  return dir;
}

void empty_dir(const std::filesystem::path& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::filesystem::remove_all(entry.path());
  }
}

}  // namespace qm::fuzz
