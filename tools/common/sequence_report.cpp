// SPDX-License-Identifier: MIT
#include "sequence_report.hpp"

#include <quillmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "context/sequence_reading.hpp"
#include "json_text.hpp"
#include "platform/paths.hpp"

namespace quillmark_tool {
namespace {

// What a file type is called in a message.
const char* kind_words(mode_t kind) {
  // The kind must already be masked with S_IFMT, because the cases compare whole values.
  // read_state passes what stat found, and stat follows links, so S_IFLNK does not arrive here.
  switch (kind) {
    case S_IFDIR:
      return "a folder";
    case S_IFIFO:
      return "a FIFO";
    case S_IFSOCK:
      return "a socket";
    case S_IFCHR:
    case S_IFBLK:
      return "a device";
    default:
      return "not a regular file";
  }
}

// What runs of the event make of a file that is not usable.
const char* consequence_of(const sequence_report& r) {
  // Legacy is tested first because a legacy run starts at 1 whatever the state, a dangling link
  // included.
  if (r.legacy) return "runs start at 1";
  if (r.state == sequence_state::dangling_link) {
    return "runs start at 1 and cannot store their number";
  }
  return "every run of the event fails (\"Failed to init sequence numbers\")";
}

std::string link_target(const std::string& path) {
  char target[256];
  const ssize_t n = readlink(path.c_str(), target, sizeof target);
  // readlink writes no terminator, so the text is built from the returned length. A result that
  // fills all 256 bytes may have been cut and gets "..."; a failed call gives an empty text.
  if (n <= 0) return "";
  return std::string(target, static_cast<std::size_t>(n)) + (n == sizeof target ? "..." : "");
}

// The state from what the constructors' read of the file found, and what
// the file holds, taken under the same lock.
void take_read(sequence_report& r) {
  qm::file_glimpse glimpse;
  const qm::sequence_reading read =
      qm::read_sequence_file(r.file.c_str(), !r.legacy, false, qm::first_sequence_number, &glimpse);
  // The time taken with the read replaces the one read_state got from stat, as the file may have
  // been written in between.
  if (glimpse.stat_taken) r.modified = glimpse.modified;
  switch (read.result) {
    case qm::sequence_read::number:
      r.state = sequence_state::usable;
      r.number = read.number;
      break;
    case qm::sequence_read::missing:
      r.number = qm::first_sequence_number;
      // A missing name and a link to a missing target give the same read result; r.kind, which
      // read_state sets from lstat before this call, tells them apart. Both start at the first
      // number, but the link's state does not count as usable.
      if (r.kind == S_IFLNK) {
        r.state = sequence_state::dangling_link;
        r.what = "a symbolic link to a missing file (" + link_target(r.file) + ")";
      } else {
        r.state = sequence_state::missing;
      }
      break;
    case qm::sequence_read::no_number:
      r.size = glimpse.size;
      // The explicit length keeps a NUL byte in the file from ending the text early.
      r.held = std::string(glimpse.head, glimpse.head_len);
      r.state = *r.size == 0 ? sequence_state::empty : sequence_state::no_number;
      r.what = *r.size == 0 ? "an empty file"
               : r.legacy   ? "a file without a number"
                            : "a file without a number in the form NUMBER=N";
      break;
    case qm::sequence_read::not_opened:
      // read_state has already turned away a name that stat found not to be regular, so these
      // errors can still come when the name is replaced between stat and open. The new kind is not
      // known here, hence the general words.
      if (read.error == ENXIO || read.error == EISDIR) {
        r.state = sequence_state::not_regular;
        r.what = "a file that is not regular";
      } else {
        r.state = sequence_state::unreadable;
        r.what = std::string("a file that cannot be opened for update (") +
                 std::strerror(read.error) + ")";
      }
      break;
  }
}

// The state of the file at r.file. A name that is there but is no regular
// file is never opened: a FIFO, a socket or a device has nothing to give,
// and a report changes nothing, not even at a device.
void read_state(sequence_report& r) {
  // lstat describes the name itself, stat what it leads to. A dangling link passes the first and
  // fails the second: it keeps the link's own time and goes on to take_read, which settles its
  // state.
  struct stat name {};
  if (lstat(r.file.c_str(), &name) == 0) {
    r.kind = name.st_mode & S_IFMT;
    r.modified = name.st_mtime;
  }
  struct stat target {};
  const bool reached = stat(r.file.c_str(), &target) == 0;
  if (reached) r.modified = target.st_mtime;
  if (reached && !S_ISREG(target.st_mode)) {
    r.state = sequence_state::not_regular;
    r.what = kind_words(target.st_mode & S_IFMT);
    if (r.kind == S_IFLNK) r.what = "a symbolic link to " + r.what;
  } else {
    take_read(r);
  }
  // Both branches have set r.state by now, and consequence_of depends on it.
  if (!r.usable()) r.consequence = consequence_of(r);
  // A legacy run starts at 1 from any file; a keyed run only from a usable one.
  if (r.legacy && !r.number) r.number = qm::first_sequence_number;
}

// An event's file as the library names it.
std::string library_path(const char* dir, const char* event_id, const char* suffix) {
  // The path is a C string that this function owns: it is copied and then released with free. A
  // null result is treated as lack of memory.
  char* path = qm::event_file_path(dir, event_id, suffix);
  if (path == nullptr) throw std::bad_alloc();
  std::string text = path;
  std::free(path);
  return text;
}

std::string json_number(const std::optional<uint32_t>& n) {
  return n ? std::to_string(*n) : "null";
}

// An empty text means that the value is absent, so it becomes null and not "".
std::string json_text_or_null(const std::string& text) {
  return text.empty() ? "null" : json_string(text);
}

}  // namespace

std::string_view state_name(sequence_state state) {
  switch (state) {
    case sequence_state::usable:
      return "usable";
    case sequence_state::missing:
      return "missing";
    case sequence_state::empty:
      return "empty";
    case sequence_state::no_number:
      return "no_number";
    case sequence_state::not_regular:
      return "not_regular";
    case sequence_state::unreadable:
      return "unreadable";
    case sequence_state::dangling_link:
      return "dangling_link";
    case sequence_state::refused_id:
      return "refused_id";
  }
  return "";
}

// The test on what is enough: usable and missing leave it empty, and the other states set it
// together with consequence.
std::string sequence_report::reason() const {
  return what.empty() ? "" : what + ": " + consequence;
}

std::string sequence_report::what_it_holds() const {
  if (!held || !size || *size == 0) return what;
  // json_string adds the quotes and escapes control bytes, so the held text stays on one line. The
  // dots say that the file is longer than the bytes kept: with 300 bytes in the file and 64 in
  // held, they are added.
  return what + ", holding " + json_string(*held) + (*size > held->size() ? "..." : "");
}

std::optional<uint32_t> sequence_report::next() const {
  if (!number) return std::nullopt;
  // The advance of quillmark_nextstring, on a record of the two numbers only.
  quillmark_ctx scratch{};
  scratch.sequence_number = *number;
  scratch.max_sequence_number = maximum;
  quillmark_nextstring(&scratch);
  return scratch.sequence_number;
}

bool sequence_report::wraps() const {
  const std::optional<uint32_t> after = next();
  // The sum is taken in 64 bits. From 4294967295 it gives 4294967296, which no 32-bit successor
  // can equal, so running out of bits counts as a wrap; a 32-bit sum would be 0 and could match.
  // From 7, any successor but 8 is a wrap.
  return after && *after != static_cast<std::uint64_t>(*number) + 1;
}

// event_id must not be null, as it is copied into a string. For a refused id the function returns
// before any file is read, so number stays unset and next() gives nothing.
sequence_report event_report(const char* event_id) {
  sequence_report r;
  r.event_id = event_id;
  r.file = library_path(qm::paths::sequence_dir, event_id, ".seq");
  if (!qm::names_event_file(event_id)) {
    // Found in the directory as "..seq": no run ever reads it.
    r.state = sequence_state::refused_id;
    r.what = "the file of an event id that the library refuses (\".\" or \"..\")";
    r.consequence = "no run reads it";
    return r;
  }
  const qm::maximum_reading m = qm::read_maximum(event_id);
  r.maximum = m.value;
  if (m.source == qm::maximum_source::environment) {
    r.maximum_from = "QUILLMARK_MAXSEQ";
  } else if (m.source == qm::maximum_source::file) {
    r.maximum_from = library_path(qm::paths::maximum_dir, event_id, ".maxseq");
    if (m.converted != 1) r.maximum_note = "it holds no number in the form MAX=N: no limit";
  }
  read_state(r);
  return r;
}

sequence_report legacy_report(const char* path) {
  sequence_report r;
  // Set before read_state, which uses the flag to choose how the file is read, which consequence
  // is given and whether a missing number becomes the first one.
  r.legacy = true;
  r.file = path;
  const qm::maximum_reading m = qm::read_legacy_maximum();
  r.maximum = m.value;
  if (m.source == qm::maximum_source::environment) r.maximum_from = "MAXSEQ";
  read_state(r);
  return r;
}

std::string utc_time(std::time_t t) {
  struct tm utc {};
  char text[32];
  // Where the year does not fit struct tm, gmtime_r fails and the plain count of seconds is
  // returned instead. The buffer's content is not used when strftime returns 0.
  if (gmtime_r(&t, &utc) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0) {
    return std::to_string(static_cast<long long>(t));
  }
  return text;
}

std::string report_json(const sequence_report& r) {
  const std::optional<uint32_t> after = r.next();
  std::string out = "{\"event_id\":" + (r.legacy ? "null" : json_string(r.event_id));
  out += std::string(",\"legacy\":") + (r.legacy ? "true" : "false");
  out += ",\"file\":" + json_text_or_null(r.file);
  out += ",\"state\":" + json_string(state_name(r.state));
  out += std::string(",\"usable\":") + (r.usable() ? "true" : "false");
  out += ",\"reason\":" + json_text_or_null(r.reason());
  out += ",\"number\":" + json_number(r.number);
  out += ",\"maximum\":" + std::to_string(r.maximum);
  out += ",\"maximum_from\":" + json_text_or_null(r.maximum_from);
  out += ",\"maximum_note\":" + json_text_or_null(r.maximum_note);
  out += ",\"next\":" + json_number(after);
  // Without a next number the question has no answer, so this is null and not false.
  out += std::string(",\"wraps\":") + (!after ? "null" : r.wraps() ? "true" : "false");
  out += ",\"modified\":" + (r.modified ? json_string(utc_time(*r.modified)) : "null");
  out += ",\"size\":" + (r.size ? std::to_string(*r.size) : "null");
  // take_read fills size and held just for a file read without finding a number, so both are null
  // for a usable file.
  out += ",\"held\":" + (r.held ? json_string(*r.held) : "null");
  return out + "}";
}

}  // namespace quillmark_tool
