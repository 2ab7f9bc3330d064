// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

// Linked into a test or fuzz binary, file_faults.cpp takes the place of the
// library's file-system layer (src/platform/files.cpp): every call goes to
// the system as there, unless a planned fault says otherwise. A plan can
// fail a call with an errno, make a write short, or stop the process just
// before a call (to let a reader in, or to kill it there).
namespace qm::test::file_faults {

enum class call : std::uint8_t {
  open,
  fstat,
  pread,
  pwrite,
  ftruncate,
  fsync,
  lockf,
  fcntl_lock,
  fchmod,
  linkat,
  rename,
  unlink,
  close,
  any,  // in a fault: every kind of call
};
const char* name_of(call c);

struct fault {
  call kind = call::any;     // the calls the fault counts
  int open_flags = 0;        // for opens: only those with all of these flags
  int at = 1;                // the Nth matching call since the plan was made (1: the first)
  bool every = false;        // the Nth and every later matching call
  int error = 0;             // fail the call with this errno
  bool short_write = false;  // a pwrite writes all but its last byte and returns that
  // Runs just before the call, instead of any failure; told which call and
  // whether this process holds a lockf lock then.
  void (*stop)(call c, bool lock_held) = nullptr;
};

// Replaces the plan with these faults (at most four) and restarts counting.
void plan(std::initializer_list<fault> faults);
void clear();
// The calls made since the last plan, and the sequence of their kinds
// ("open fstat lockf ...").
int calls();
std::string trace();

}  // namespace qm::test::file_faults
