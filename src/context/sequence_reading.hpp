// SPDX-License-Identifier: MIT
// How the constructors read an event's maximum and sequence number, in
// pieces that the quillmark tool and quillmark.cgi use as they are: what
// they show about a camera's files is what its next run will find.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace qm {

// The number of a context that no file gives one to: a new event's first.
inline constexpr uint32_t first_sequence_number = 1;

// An event id becomes part of a file name inside the two event directories;
// one that could leave them ("/" in it, "." or "..") names no file.
bool names_event_file(const char* event_id);

// The directory, the event id and the suffix (".seq" or ".maxseq"), as
// "%s%s.seq" formats them, on the heap; null when memory runs out. The
// length goes to ignored, as a formatted length does.
char* event_file_path(const char* dir, const char* event_id, const char* suffix);

// Where the maximum of a keyed context comes from.
enum class maximum_source : std::uint8_t {
  none,         // neither: no limit
  environment,  // QUILLMARK_MAXSEQ (a keyed context), MAXSEQ (the legacy one)
  file,         // the event's maximum file, opened and scanned
};

struct maximum_reading {
  uint32_t value = 0;  // 0: no limit
  maximum_source source = maximum_source::none;
  int converted = 0;  // with a file: the scan's result (1: "MAX=" and a number)
};

// The maximum of a keyed context of this event id: QUILLMARK_MAXSEQ when it
// is set, else the maximum file, read under its lock.
maximum_reading read_maximum(const char* event_id);

// The maximum of the legacy context: MAXSEQ, when it is set.
maximum_reading read_legacy_maximum();

// What the read of a sequence file found.
enum class sequence_read : std::uint8_t {
  number,      // the file holds a number
  missing,     // there is no file (ENOENT)
  no_number,   // the file holds no number in its form (converted: 0 or EOF)
  not_opened,  // the file cannot be opened for update (error)
};

struct sequence_reading {
  sequence_read result = sequence_read::missing;
  uint32_t number = 0;  // the number read; else the one the read started from
  int error = 0;        // errno of the open: ENXIO for a file that is not regular
  int converted = 0;    // the scan's result once the file was open
};

// What the tool shows of a file, taken while the read holds its lock.
struct file_glimpse {
  bool stat_taken = false;  // size and modified were read
  std::uint64_t size = 0;
  std::time_t modified = 0;
  char head[48] = {};  // the file's first bytes
  std::size_t head_len = 0;
};

// Reads a sequence file as the constructors do: opened for update, locked,
// scanned ("NUMBER=%u" when keyed, "%u" for the legacy file), unlocked.
// With world_writable the file's mode becomes 0666 once locked, as the
// legacy constructor makes it. number is the context's number before the
// read; it stays when nothing converts. With a glimpse, the file's status
// and first bytes are taken under the same lock.
sequence_reading read_sequence_file(const char* path, bool keyed, bool world_writable,
                                    uint32_t number, file_glimpse* glimpse = nullptr);

}  // namespace qm
