// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The power-cut lab's invariant, on a file system mounted at mount_point
// (with a trailing slash) after a power cut and the repair a camera's boot
// runs: each file the stores noted holds one of the values the notes allow
// (allowed, as store_notes::allowed writes it), in a form the constructors
// read ("-": no file); each constructs (a keyed one), and reads that
// number; once each is stored again, as the next run would, no file but
// these is left in event/ and legacy/.
// A file under the lab's own removal ("removing") may also be left as that
// removal can leave it on fs: on vfat, unlink frees the clusters and clears
// the entry in two writes, and where the entry's write is lost the repair
// leaves an empty file. That is no state of the library's stores and is
// told apart (removal); every other file is judged as above (wrong).
namespace qm::test::power_cuts {

struct verdict {
  std::string wrong;    // "" or what is wrong with the stores
  std::string removal;  // "" or what the lab's removal left
};

verdict check_stores(const std::string& mount_point, const std::string& allowed,
                     const std::string& fs);

}  // namespace qm::test::power_cuts
