// SPDX-License-Identifier: MIT
// What `quillmark sequence list` finds in the sequence directory: every
// event's file, the private files that stores left behind, and the legacy
// file of SEQNUM_FILE.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sequence_report.hpp"

namespace quillmark_tool {

struct private_file {
  std::string name;
  std::optional<std::time_t> modified;
};

struct sequence_listing {
  int error = 0;                        // errno when the directory cannot be read (not ENOENT)
  bool no_directory = false;            // it does not exist (yet)
  std::vector<sequence_report> events;  // by event id, as bytes
  std::vector<private_file> private_files;
  std::optional<sequence_report> legacy;  // when SEQNUM_FILE is set
};

sequence_listing list_sequence_files();

}  // namespace quillmark_tool
