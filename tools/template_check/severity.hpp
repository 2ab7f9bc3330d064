// SPDX-License-Identifier: MIT
#pragma once

// How much a message of the template check weighs, as linters give it: a
// note is true of every value from outside the template, a warning is a
// real risk in this template, an error a piece that cannot work.
namespace quillmark_tool {

enum class check_severity { note, warning, error };

// "note", "warning" or "error".
constexpr const char* severity_name(check_severity severity) {
  switch (severity) {
    case check_severity::note:
      return "note";
    case check_severity::warning:
      return "warning";
    case check_severity::error:
      return "error";
  }
  return "warning";
}

}  // namespace quillmark_tool
