// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A block-level write log in the format of the kernel's dm-log-writes (and
// of qemu's blklogwrites driver): a super block, then one entry per write,
// flush, discard or mark, in the order they completed, each write with its
// data. And the disk states a power cut may leave, from that log: the disk
// after every write in the log's order, and, at each flush, the disk with
// any of the writes since the flush before lost (the disk's write cache may
// keep any of them); a flush makes everything before it durable.
namespace qm::test::write_log {

enum class kind : std::uint8_t { write, flush, discard, mark };

struct entry {
  kind what = kind::write;
  std::uint64_t offset = 0;   // on the device, in bytes (write, discard)
  std::uint64_t length = 0;   // in bytes (write, discard)
  std::uint64_t data_at = 0;  // where a write's data lies in the log, in bytes
  bool durable = false;       // a write with FUA: on the disk once it completed
  std::string text;           // a mark's
};

// Reads the log at path; false with a reason when it is not one.
bool read(const std::string& path, std::vector<entry>& entries, std::string& error);

// One disk state: the entries before base applied in order, then those of
// kept (writes or discards after base, before crash_at, in order). A crash
// at crash_at: the marks before it tell what the stores may have left.
struct state {
  std::size_t crash_at = 0;
  std::size_t base = 0;
  std::vector<std::size_t> kept;
  std::string name;  // "write 12" (the disk after entry 12), "flush 20 without 14 17", ...
};

// The states of a log: after each write (the disk as the log replays to
// that point), and at each flush with writes since the flush before lost:
// each one alone, all but each one alone, and up to samples subsets drawn
// at random (from seed); a state that another one already is, is left out.
std::vector<state> states_of(const std::vector<entry>& entries, int samples, std::uint32_t seed);

}  // namespace qm::test::write_log
