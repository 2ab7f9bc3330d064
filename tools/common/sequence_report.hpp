// SPDX-License-Identifier: MIT
// What an event's sequence file holds and what the event's next run makes
// of it, read with the constructors' own reading functions (under the
// file's lock): for `quillmark sequence` and quillmark.cgi's op=sequence.
// A report changes no file: not even a legacy file's mode, which the legacy
// constructor makes 0666 when it reads it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark_tool {

enum class sequence_state : std::uint8_t {
  usable,         // the file holds a number: the next run starts from it
  missing,        // no file: the next run starts at 1, its store creates the file
  empty,          // the file is empty
  no_number,      // the file holds something else than a number in its form
  not_regular,    // a folder, a FIFO, a socket or a device at the name
  unreadable,     // the file cannot be opened for update (the reason in words)
  dangling_link,  // a symbolic link to nothing: a run starts at 1 and cannot store
  refused_id,     // the library refuses the event id: it names no file
};

// The word of a state in the JSON ("no_number").
std::string_view state_name(sequence_state state);

struct sequence_report {
  bool legacy = false;   // the file of SEQNUM_FILE, not an event id's
  std::string event_id;  // a keyed file's
  std::string file;      // its path
  sequence_state state = sequence_state::missing;
  // When not usable: what stands at the name ("an empty file", "a FIFO"),
  // and what runs of the event make of it.
  std::string what;
  std::string consequence;
  mode_t kind = 0;  // what is at the name (lstat's S_IFMT); 0: nothing
  // What the file holds, when it was read: its length and first bytes.
  std::optional<std::uint64_t> size;
  std::optional<std::string> held;
  // The number the next run starts from (its first image's); none when a
  // run fails to construct.
  std::optional<uint32_t> number;
  uint32_t maximum = 0;      // 0: no limit
  std::string maximum_from;  // "QUILLMARK_MAXSEQ", "MAXSEQ", the maximum file, "" for none
  std::string maximum_note;  // a maximum file that gave no limit, and why
  std::optional<std::time_t> modified;

  // The next run works from this file: it reads a number or starts a new
  // event, and stores.
  bool usable() const {
    return state == sequence_state::usable || state == sequence_state::missing;
  }
  // What and its consequence as one sentence; "" when usable.
  std::string reason() const;
  // What, and what the file holds when it could be read: "a file without a
  // number in the form NUMBER=N, holding "NUMBER=5x"".
  std::string what_it_holds() const;
  // The number stored after one image, by the library's own rule.
  std::optional<uint32_t> next() const;
  // That number does not follow on: the maximum (or 32 bits) is reached.
  bool wraps() const;
};

// The keyed sequence file of event_id, in the sequence directory, with the
// maximum that applies (QUILLMARK_MAXSEQ, else the maximum file).
sequence_report event_report(const char* event_id);

// The legacy file at path, with MAXSEQ as its maximum.
sequence_report legacy_report(const char* path);

// The report as one JSON object: {"event_id", "legacy", "file", "state",
// "usable", "reason", "number", "maximum", "maximum_from", "maximum_note",
// "next", "wraps", "modified", "size", "held"}; null where a value is absent.
std::string report_json(const sequence_report& r);

// A time as JSON gives it: "2001-09-09T01:46:40Z".
std::string utc_time(std::time_t t);

}  // namespace quillmark_tool
