// SPDX-License-Identifier: MIT
#pragma once

// Bookkeeping of the doubles: each clears its state at the start of a run
// and tells what the library has not given back (nullptr: nothing).
namespace qm::fuzz {

void reset_doubles();
const char* held_by_doubles();

void reset_config_parser();
const char* held_by_config_parser();
// How often the description list was opened since the run began.
int config_parser_opens();
void reset_network();
const char* held_by_network();
void reset_meterbank();
const char* held_by_meterbank();

}  // namespace qm::fuzz
