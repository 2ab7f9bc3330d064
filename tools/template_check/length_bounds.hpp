// SPDX-License-Identifier: MIT
#pragma once

// How long a name of a template gets: sums that stop at the largest size_t,
// the longest texts of the codes whose width the C library decides,
// measured, and what the check says when the longest name may not fit.

#include <cstddef>
#include <optional>

#include "check_report.hpp"
#include "messages.hpp"

namespace quillmark_tool {

// Adds n to total; false when the sum stopped at the largest size_t (widths
// reach INT_MAX, and a 32-bit size_t holds few of them): the total is then
// a lower bound.
bool add_saturating(std::size_t& total, std::size_t n);

// The longest text of #i: what inet_ntop gives for the widest IPv4 and IPv6
// addresses, or "unknown".
std::size_t widest_address_text();

// The longest text of #lv: the widest float in the optics value's form.
std::size_t widest_optics_text();

// The message about the longest name in a buffer of size bytes; none when
// it fits for certain.
void warn_size(const check_report& report, std::size_t size, message_list& messages);

}  // namespace quillmark_tool
