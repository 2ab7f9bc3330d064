// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The power-cut lab's invariant, on a file system mounted at mount_point
// (with a trailing slash) after a power cut and the repair a camera's boot
// runs: each file the stores noted holds one of the values the notes allow
// (allowed, as store_notes::allowed writes it), in a form the constructors
// read ("-": no file); each constructs (a keyed one), and reads that
// number; once each is stored again, as the next run would, no file but
// these is left in event/ and legacy/. Returns "" or what is wrong.
namespace qm::test::power_cuts {

std::string check_stores(const std::string& mount_point, const std::string& allowed);

}  // namespace qm::test::power_cuts
