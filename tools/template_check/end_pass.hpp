// SPDX-License-Identifier: MIT
#pragma once

// The end pass as the check models it: strftime runs once over the whole
// work text, template bytes and the texts of codes together, so a
// conversion can span pieces, and a code's text can complete one. Texts of
// digits or nothing are followed through: their digits become flags or a
// width, and where a code gives nothing a later piece completes the
// conversion. Every way of reading is followed, and the check's bounds and
// claims hold for all of them.

#include <cstddef>
#include <string>
#include <vector>

#include "check_report.hpp"
#include "messages.hpp"
#include "work_text.hpp"

namespace quillmark_tool {

// What the end pass gives, over every way of reading the work text.
struct end_pass_reading {
  std::size_t longest = 0;  // bytes of the longest name after the pass
  bool unbounded = false;   // longest is a lower bound
  std::string refused;      // the refused characters a name may hold
  std::string always;       // those every name holds
};

// Reads the work text as strftime will. Says what it finds (joins,
// conversions that strftime does not define, refused characters) into
// messages, and gives the pieces what they mean in the end pass: a "%"
// pair takes the literal bytes that its conversion reads, and literal bytes
// in a row become one piece.
end_pass_reading read_end_pass(std::vector<check_piece>& pieces,
                               const std::vector<work_item>& items, message_list& messages);

}  // namespace quillmark_tool
