// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

// The stores of the power-cut lab, as a camera's action programs make
// them, on a file system mounted at a mount point: keyed files in its
// event/ (the sequence directory linked to the disk, as integrators link
// /var/run/event/ to persistent storage) and legacy files in its legacy/.
// Four kinds of store, each on a keyed file and a legacy one: first stores
// (the file removed, then stored anew), growing ones (9 to 10, 99 to 100,
// ...), shrinking ones (100000 to 99999, ..., 10 to 9) and wrapping ones
// (a maximum of 12, each run one image: ..., 9 to 10, 12 to 1). Meanwhile
// another process stores another event and appends to a file of its own,
// syncing each. Every store is noted before and after (store_notes.hpp).
namespace qm::test::power_cuts {

// Where the notes go: a mark in the write log, a line of a file on the host
// (who: "main" for the stores, "other" for the other process).
using note_sink = std::function<void(const std::string& who, const std::string& note)>;

struct workload_options {
  std::string mount_point;         // with a trailing slash
  std::vector<std::string> kinds;  // "first", "growing", "shrinking", "wrapping"; all when empty
  bool keyed = true;
  bool legacy = true;
  int rounds = 10;  // stores of each kind on each file; 0: until the process is killed
  // A fault planted in the store, which the lab must find: "grow-unsynced"
  // and "shrink-unsynced" (the sync between the steps of a growing or a
  // shrinking store left out: the order of stores before it was mended),
  // "link-unsynced" (a new file named before its number is synced),
  // "rename-unlocked" (the directory's lock left out of a first store that
  // renames, while the other process stores in its rename window). The
  // note before such a store says so (store_notes.hpp).
  std::string plant;
  // Before each sync of a store in two rounds of every four, the other
  // process syncs a file of its own (on ext4 that commits what the store left in
  // the journal's running transaction before the store's own sync writes
  // its data); from a cut to the store's next sync it commits the journal
  // again and again, and the cut goes on at once; between a first store's
  // rename and its next sync it stores its own event.
  bool provoke = false;
  // ext4 only: before the cut of each store, the other process fills the
  // journal's running transaction to a few blocks short of its limit (it
  // touches inodes of fill/, which the host made one to an inode block),
  // d blocks short, d going round 0 to 31 (from 16 on) store by store, and before
  // each sync of a store it syncs a file of its own; it does nothing else
  // (no stores or syncs of its own timing). The cut records the new length
  // in one journal handle and orders the page it zeroes in the next: when
  // the first fits into the transaction and the second does not, the
  // transaction commits between the two, with the new length and without
  // the page. A planted shrinking store shows then, however the box's one
  // CPU is scheduled.
  bool fill_journal = false;
};

// Runs the stores and the other process; the notes of both go to sink
// (the other process's from its own copy of it). Returns the count of
// stores that failed to construct, which a sound store never makes.
int run_workload(const workload_options& opt, const note_sink& sink);

}  // namespace qm::test::power_cuts
