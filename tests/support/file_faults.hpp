// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Linked into a test or fuzz binary (quillmark_file_faults in
// cmake/QuillmarkFileFaults.cmake), file_faults.cpp wraps the library's
// file-system layer (src/platform/files.cpp) with the linker's --wrap: every
// call goes to the real layer, unless a planned fault says otherwise. A
// plan can fail a call with an errno, make a write short, or stop the
// process just before a call (to let a reader in, or to kill it there);
// then the real call runs, unless the fault failed it (a failed close
// releases the descriptor all the same, as Linux does).
namespace qm::test::file_faults {

enum class call : std::uint8_t {
  open,
  fstat,
  fstatfs,
  pread,
  pwrite,
  ftruncate,
  fsync,
  lockf,
  fcntl_lock,
  ofd_lock,
  flock,
  fchmod,
  linkat,
  rename,
  unlink,
  read_directory,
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
  // An fsync or flock left out: it reports success and syncs or locks
  // nothing (a fault planted in a store, for a lab that must find it).
  bool skip = false;
  // An fstatfs that runs and then reports this file system (f_type), as
  // vfat's MSDOS_SUPER_MAGIC on a file system that is not.
  long file_system = 0;
  // Runs just before the call, instead of any failure (the call then runs).
  void (*stop)(call c) = nullptr;
};

// Replaces the plan with these faults (at most four) and restarts counting.
void plan(std::initializer_list<fault> faults);
void clear();
// The calls made since the last plan, and their trace: one word per call,
// with what tells the ways of a store apart: "open(tmpfile)" for O_TMPFILE,
// "open(excl)" for O_CREAT | O_EXCL, "open(dir)" for O_DIRECTORY,
// "lockf(lock)" and "lockf(unlock)", "flock(sh)", "flock(ex)" and
// "flock(un)", "rename(noreplace)", "pwrite@9" for a write at an offset
// other than 0, "fsync(skipped)", "flock(ex)(skipped)"; "=EPERM" after a
// call that failed (by the plan or for real), and "!unsynced" after a link
// or rename made while a file written since its last fsync is still open.
int calls();
std::string trace();
// A trace's calls, one per word (a trace may also come from another process).
std::vector<std::string> calls_of(const std::string& trace);

}  // namespace qm::test::file_faults
