// SPDX-License-Identifier: MIT
#include "support/file_faults.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <set>
#include <sstream>

#include "platform/files.hpp"

namespace qm::test::file_faults {
namespace {

// Stands between the library's file calls and the real layer: each wrapper asks planned() what to
// do, then fails the call, alters it or forwards it through real::, and the outcome is added to
// the trace. One state object holds the plan, the call count, the trace and the descriptors with
// unsynced writes, which ties pwrite, fsync and close to the check made by linkat and rename.
// plan() resets all of it, so a test plans before the calls it wants to look at. The state has no
// lock and expects one thread at a time.
struct armed {
  fault f;
  int seen = 0;  // matching calls so far
};

// The first count entries of faults are the plan; the others may be left from an earlier plan and
// are not looked at.
struct state {
  std::array<armed, 4> faults{};
  std::size_t count = 0;
  int calls = 0;
  std::string trace;
  std::set<int> unsynced;  // descriptors written since their last fsync
};

// Made on first use, so a wrapped call during another file's static initialisation finds it ready.
state& now() {
  static state s;
  return s;
}

// What the plan makes of the call about to happen: nullptr to run it, or
// the fault that fails (or shortens) it. A stop runs here.
const fault* planned(call c, const char* tag = "", int open_flags = 0) {
  state& s = now();
  ++s.calls;
  // The blank goes before a name, not after it, so that what a wrapper appends later (an errno,
  // "(skipped)", "!unsynced") stays joined to this call's word.
  if (!s.trace.empty()) s.trace += ' ';
  s.trace += name_of(c);
  s.trace += tag;
  // Every fault counts the call; the first that is due decides it.
  const fault* due = nullptr;
  for (std::size_t i = 0; i < s.count; ++i) {
    armed& a = s.faults[i];
    if (a.f.kind != call::any && a.f.kind != c) continue;
    // Wrappers other than open pass 0 here, so a fault that asks for flags matches opens alone,
    // and one with open_flags 0 matches whatever the flags are.
    if ((open_flags & a.f.open_flags) != a.f.open_flags) continue;
    ++a.seen;
    // With at 3, the first two matching calls pass by and the third is due; the fourth and later
    // ones are due when every is set.
    if (a.seen != a.f.at && !(a.f.every && a.seen > a.f.at)) continue;
    if (a.f.stop != nullptr) {
      // A stop leaves due as it is, so another fault in the plan can still fail this same call.
      a.f.stop(c);
    } else if (due == nullptr) {
      // Points into the shared state, so it holds until the next plan() and no longer.
      due = &a.f;
    }
  }
  return due;
}

// The result goes into the trace when it is a failure.
files::result traced(const files::result& r) {
  if (r.failed()) {
    const char* name = strerrorname_np(r.error);
    // strerrorname_np gives a name such as "EPERM", or null for a number it does not know, which
    // is then written in digits. The temporary string lives to the end of the statement, long
    // enough for the append.
    now().trace += std::string("=") + (name != nullptr ? name : std::to_string(r.error).c_str());
  }
  return r;
}

// Goes through traced(), so a planned errno reads in the trace just as a real one does.
files::result failed(const fault& f) { return traced({-1, f.error}); }

const char* open_tag(int flags) {
  // O_TMPFILE includes the O_DIRECTORY bit on Linux, so it is tested first and with all its bits;
  // in the other order it would read "(dir)".
  if ((flags & O_TMPFILE) == O_TMPFILE) return "(tmpfile)";
  if ((flags & O_DIRECTORY) != 0) return "(dir)";
  if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) return "(excl)";
  return "";
}

const char* lockf_tag(int command) {
  switch (command) {
    case F_LOCK:
      return "(lock)";
    case F_ULOCK:
      return "(unlock)";
    default:
      return "";
  }
}

const char* flock_tag(int operation) {
  // LOCK_NB is masked off, so LOCK_EX | LOCK_NB reads "(ex)" too.
  switch (operation & ~LOCK_NB) {
    case LOCK_SH:
      return "(sh)";
    case LOCK_EX:
      return "(ex)";
    case LOCK_UN:
      return "(un)";
    default:
      return "";
  }
}

// Marks a link or rename that gives a name to data not yet synced.
void check_synced() {
  // The set is not matched to the file being named: an unsynced write on any descriptor in it
  // marks the call.
  if (!now().unsynced.empty()) now().trace += "!unsynced";
}

}  // namespace

const char* name_of(call c) {
  // Indexed by the value of call, so a new kind needs its name at the same position in both lists.
  static constexpr const char* names[] = {
      "open",   "fstat",  "fstatfs", "pread",          "pwrite", "ftruncate",
      "fsync",  "lockf",  "fcntl",   "ofd_lock",       "flock",  "fchmod",
      "linkat", "rename", "unlink",  "read_directory", "close",  "any"};
  return names[static_cast<std::size_t>(c)];
}

void plan(std::initializer_list<fault> faults) {
  state& s = now();
  s.count = 0;
  for (const fault& f : faults) {
    // Faults beyond the array's four places are dropped without a word; each one kept starts with
    // a count of 0.
    if (s.count < s.faults.size()) s.faults[s.count++] = armed{f, 0};
  }
  s.calls = 0;
  s.trace.clear();
  // Writes made before the plan are forgotten, so a link is marked for writes made under this
  // plan.
  s.unsynced.clear();
}

void clear() { plan({}); }
int calls() { return now().calls; }
std::string trace() { return now().trace; }

std::vector<std::string> calls_of(const std::string& trace) {
  std::vector<std::string> words;
  std::istringstream in(trace);
  // Extraction skips blanks and stops at the end of the text, so an empty trace gives an empty
  // vector.
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace qm::test::file_faults

// The real layer (__real_qm_files_*) and the wrappers that the linker puts
// in its place for every caller (__wrap_qm_files_*).
namespace qm::test::file_faults {

using files::result;

namespace real {
// The asm label names the symbol that --wrap resolves to the real function. It replaces the
// mangled name, so the linker cannot notice a parameter list that differs from the real one: keep
// these in step with platform/files.hpp by hand.
result open(const char*, int, mode_t) __asm__("__real_qm_files_open");
result fstat(int, struct stat*) __asm__("__real_qm_files_fstat");
result fstatfs(int, struct statfs*) __asm__("__real_qm_files_fstatfs");
result pread(int, void*, std::size_t, off_t) __asm__("__real_qm_files_pread");
result pwrite(int, const void*, std::size_t, off_t) __asm__("__real_qm_files_pwrite");
result ftruncate(int, off_t) __asm__("__real_qm_files_ftruncate");
result fsync(int) __asm__("__real_qm_files_fsync");
result lockf(int, int, off_t) __asm__("__real_qm_files_lockf");
result fcntl_lock(int, short) __asm__("__real_qm_files_fcntl_lock");
result ofd_lock(int, short) __asm__("__real_qm_files_ofd_lock");
result flock(int, int) __asm__("__real_qm_files_flock");
result fchmod(int, mode_t) __asm__("__real_qm_files_fchmod");
result linkat(int, const char*, int, const char*, int) __asm__("__real_qm_files_linkat");
result rename(const char*, const char*, unsigned) __asm__("__real_qm_files_rename");
result unlink(const char*) __asm__("__real_qm_files_unlink");
result read_directory(int, void*, std::size_t) __asm__("__real_qm_files_read_directory");
result close(int) __asm__("__real_qm_files_close");
}  // namespace real

namespace wrapped {

// The label sits on a declaration of its own because GCC does not take one on a function
// definition.
result open(const char* path, int flags, mode_t mode) __asm__("__wrap_qm_files_open");
result open(const char* path, int flags, mode_t mode) {
  if (const auto* f = planned(call::open, open_tag(flags), flags)) return failed(*f);
  return traced(real::open(path, flags, mode));
}

result fstat(int fd, struct stat* st) __asm__("__wrap_qm_files_fstat");
result fstat(int fd, struct stat* st) {
  if (const auto* f = planned(call::fstat)) return failed(*f);
  return traced(real::fstat(fd, st));
}

result fstatfs(int fd, struct statfs* st) __asm__("__wrap_qm_files_fstatfs");
result fstatfs(int fd, struct statfs* st) {
  const fault* f = planned(call::fstatfs);
  // A fault without a file_system is a plain failure. With one, the real call fills st first and
  // f_type alone is replaced, and a real failure stays as it is.
  if (f != nullptr && f->file_system == 0) return failed(*f);
  const result r = traced(real::fstatfs(fd, st));
  if (f != nullptr && !r.failed()) st->f_type = f->file_system;
  return r;
}

result pread(int fd, void* buf, std::size_t len, off_t offset) __asm__("__wrap_qm_files_pread");
result pread(int fd, void* buf, std::size_t len, off_t offset) {
  if (const auto* f = planned(call::pread)) return failed(*f);
  return traced(real::pread(fd, buf, len, offset));
}

result pwrite(int fd, const void* buf, std::size_t len,
              off_t offset) __asm__("__wrap_qm_files_pwrite");
result pwrite(int fd, const void* buf, std::size_t len, off_t offset) {
  // Kept in a named string so that the pointer from c_str() stays valid during planned(). Offset 9
  // gives "@9", offset 0 nothing.
  const std::string at = offset != 0 ? "@" + std::to_string(offset) : "";
  const fault* f = planned(call::pwrite, at.c_str());
  // A short write must leave something to write: a len of 100 writes 99 bytes, but a len of 1
  // would write none, so it fails with the fault's errno instead.
  if (f != nullptr && (!f->short_write || len < 2)) return failed(*f);
  const result r = traced(real::pwrite(fd, buf, f != nullptr ? len - 1 : len, offset));
  // A short write counts as well, since the bytes that did reach the file need a sync.
  if (r.value > 0) now().unsynced.insert(fd);
  return r;
}

result ftruncate(int fd, off_t length) __asm__("__wrap_qm_files_ftruncate");
result ftruncate(int fd, off_t length) {
  if (const auto* f = planned(call::ftruncate)) return failed(*f);
  return traced(real::ftruncate(fd, length));
}

result fsync(int fd) __asm__("__wrap_qm_files_fsync");
result fsync(int fd) {
  if (const auto* f = planned(call::fsync)) {
    if (!f->skip) return failed(*f);
    // fd stays in unsynced although the caller is told of success, so a later link or rename is
    // still marked.
    now().trace += "(skipped)";
    return {0, 0};
  }
  const result r = traced(real::fsync(fd));
  // After a failed fsync the data still counts as unsynced.
  if (!r.failed()) now().unsynced.erase(fd);
  return r;
}

result lockf(int fd, int command, off_t len) __asm__("__wrap_qm_files_lockf");
result lockf(int fd, int command, off_t len) {
  if (const auto* f = planned(call::lockf, lockf_tag(command))) return failed(*f);
  return traced(real::lockf(fd, command, len));
}

result fcntl_lock(int fd, short type) __asm__("__wrap_qm_files_fcntl_lock");
result fcntl_lock(int fd, short type) {
  if (const auto* f = planned(call::fcntl_lock)) return failed(*f);
  return traced(real::fcntl_lock(fd, type));
}

result ofd_lock(int fd, short type) __asm__("__wrap_qm_files_ofd_lock");
result ofd_lock(int fd, short type) {
  if (const auto* f = planned(call::ofd_lock)) return failed(*f);
  return traced(real::ofd_lock(fd, type));
}

result flock(int fd, int operation) __asm__("__wrap_qm_files_flock");
result flock(int fd, int operation) {
  if (const auto* f = planned(call::flock, flock_tag(operation))) {
    if (!f->skip) return failed(*f);
    now().trace += "(skipped)";
    return {0, 0};
  }
  return traced(real::flock(fd, operation));
}

result fchmod(int fd, mode_t mode) __asm__("__wrap_qm_files_fchmod");
result fchmod(int fd, mode_t mode) {
  if (const auto* f = planned(call::fchmod)) return failed(*f);
  return traced(real::fchmod(fd, mode));
}

result linkat(int old_dir, const char* old_path, int new_dir, const char* new_path,
              int flags) __asm__("__wrap_qm_files_linkat");
result linkat(int old_dir, const char* old_path, int new_dir, const char* new_path, int flags) {
  if (const auto* f = planned(call::linkat)) return failed(*f);
  // Checked after the plan, since a call the plan fails names nothing. The mark comes before a
  // real errno: "linkat!unsynced=EEXIST".
  check_synced();
  return traced(real::linkat(old_dir, old_path, new_dir, new_path, flags));
}

result rename(const char* old_path, const char* new_path,
              unsigned flags) __asm__("__wrap_qm_files_rename");
result rename(const char* old_path, const char* new_path, unsigned flags) {
  if (const auto* f = planned(call::rename, flags == RENAME_NOREPLACE ? "(noreplace)" : "")) {
    return failed(*f);
  }
  check_synced();
  return traced(real::rename(old_path, new_path, flags));
}

result unlink(const char* path) __asm__("__wrap_qm_files_unlink");
result unlink(const char* path) {
  if (const auto* f = planned(call::unlink)) return failed(*f);
  return traced(real::unlink(path));
}

result read_directory(int fd, void* buf, std::size_t len) __asm__("__wrap_qm_files_read_directory");
result read_directory(int fd, void* buf, std::size_t len) {
  if (const auto* f = planned(call::read_directory)) return failed(*f);
  return traced(real::read_directory(fd, buf, len));
}

result close(int fd) __asm__("__wrap_qm_files_close");
result close(int fd) {
  // Linux releases the descriptor even when close reports an error.
  const fault* f = planned(call::close);
  // The kernel may give this number to the next file opened; left in the set, it would mark links
  // for a file not written to.
  now().unsynced.erase(fd);
  const result r = real::close(fd);
  // When the plan fails the close, the real result is not traced, so the word gets one errno at
  // most.
  return f != nullptr ? failed(*f) : traced(r);
}

}  // namespace wrapped
}  // namespace qm::test::file_faults
