// SPDX-License-Identifier: MIT
#pragma once

// What the end pass's reading of a work text says: a message for each
// conversion that spans pieces, holds a code's text or is not one that
// strftime defines, for each refused template byte it copies, and what each
// piece means in the end pass.

#include <cstddef>
#include <string>
#include <vector>

#include "check_report.hpp"
#include "messages.hpp"
#include "strftime_oracle.hpp"
#include "work_text.hpp"

namespace quillmark_tool {

// A conversion that one way of reading completes.
struct conversion_read {
  std::size_t start;  // the item of its "%"
  std::size_t last;   // the item of its last byte
  std::string conversion;
  strftime_reading reading;
  bool by_any_text = false;  // a code's text (any text) completes it: the item last

  bool operator==(const conversion_read& other) const {
    return start == other.start && last == other.last && conversion == other.conversion &&
           by_any_text == other.by_any_text;
  }
};

// Every way of reading a work text, as end_pass.cpp follows them.
struct end_pass_ways {
  const std::vector<conversion_read>& reads;  // each conversion that some way completes
  const std::vector<bool>& read;              // per item: read into a conversion by some way
  const std::vector<bool>& copied;            // per item: copied as text by some way
};

void tell_end_pass(std::vector<check_piece>& pieces, const std::vector<work_item>& items,
                   const end_pass_ways& ways, message_list& messages);

}  // namespace quillmark_tool
