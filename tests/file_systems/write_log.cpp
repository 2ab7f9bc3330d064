// SPDX-License-Identifier: MIT
#include "write_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <set>

namespace qm::test::write_log {
namespace {

// The kernel's layout (drivers/md/dm-log-writes.c), little-endian: the super
// block in the first sector, then each entry's header in a sector of its
// own, followed by its data (a mark's text is in the header's sector).
constexpr std::uint64_t log_magic = 0x6A736677736872ULL;
constexpr std::uint64_t log_version = 1;
constexpr std::uint64_t flush_flag = 1 << 0;
constexpr std::uint64_t fua_flag = 1 << 1;
constexpr std::uint64_t discard_flag = 1 << 2;
constexpr std::uint64_t mark_flag = 1 << 3;

struct log_super {
  std::uint64_t magic;
  std::uint64_t version;
  std::uint64_t nr_entries;
  std::uint32_t sectorsize;
};

struct log_entry {
  std::uint64_t sector;
  std::uint64_t nr_sectors;
  std::uint64_t flags;
  std::uint64_t data_len;
};

bool read_at(int fd, void* buf, std::size_t len, std::uint64_t at) {
  return pread(fd, buf, len, static_cast<off_t>(at)) == static_cast<ssize_t>(len);
}

}  // namespace

bool read(const std::string& path, std::vector<entry>& entries, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  log_super super{};
  bool ok = read_at(fd, &super, sizeof super, 0) && super.magic == log_magic &&
            super.version == log_version && super.sectorsize >= 512 &&
            (super.sectorsize & (super.sectorsize - 1)) == 0;
  if (!ok) error = path + ": no dm-log-writes log";
  const std::uint64_t sector = super.sectorsize;
  std::uint64_t at = sector;
  for (std::uint64_t i = 0; ok && i < super.nr_entries; ++i) {
    log_entry h{};
    if (!read_at(fd, &h, sizeof h, at)) {
      error = path + ": the log ends at entry " + std::to_string(i);
      ok = false;
      break;
    }
    entry e;
    e.offset = h.sector * sector;
    e.length = h.nr_sectors * sector;
    e.durable = (h.flags & fua_flag) != 0;
    if ((h.flags & mark_flag) != 0) {
      e.what = kind::mark;
      e.text.resize(std::min<std::uint64_t>(h.data_len, sector - sizeof h));
      ok = read_at(fd, e.text.data(), e.text.size(), at + sizeof h);
      e.text.resize(std::strlen(e.text.c_str()));
      at += sector;
    } else if ((h.flags & discard_flag) != 0) {
      e.what = kind::discard;
      at += sector;
    } else if (h.nr_sectors == 0) {
      e.what = kind::flush;
      at += sector;
    } else {
      // A write that also carries a flush flushes what came before it.
      if ((h.flags & flush_flag) != 0) {
        entry flush;
        flush.what = kind::flush;
        entries.push_back(flush);
      }
      e.what = kind::write;
      e.data_at = at + sector;
      at += sector + e.length;
    }
    entries.push_back(e);
  }
  close(fd);
  return ok;
}

std::vector<state> states_of(const std::vector<entry>& entries, int samples, std::uint32_t seed) {
  std::vector<state> states{{0, 0, {}, "start"}};
  std::mt19937 random(seed);
  std::size_t flushed = 0;         // the entries before it are on the disk
  std::vector<std::size_t> since;  // writes since the last flush
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const entry& e = entries[i];
    if (e.what == kind::write || e.what == kind::discard) {
      since.push_back(i);
      states.push_back({i + 1, i + 1, {}, "write " + std::to_string(i)});
      continue;
    }
    if (e.what != kind::flush) continue;
    // Which of the writes since the last flush a state keeps; one that keeps
    // the first k of them is a state after a write, already there.
    const std::size_t n = since.size();
    std::set<std::vector<bool>> seen;
    for (std::size_t k = 0; k <= n; ++k) {
      std::vector<bool> prefix(n, false);
      std::fill(prefix.begin(), prefix.begin() + static_cast<std::ptrdiff_t>(k), true);
      seen.insert(prefix);
    }
    const auto add = [&](std::vector<bool> keep) {
      for (std::size_t k = 0; k < n; ++k) {
        if (entries[since[k]].durable) keep[k] = true;
      }
      if (!seen.insert(keep).second) return;
      state s{i, flushed, {}, "flush " + std::to_string(i) + " lost"};
      for (std::size_t k = 0; k < n; ++k) {
        if (keep[k]) {
          s.kept.push_back(since[k]);
        } else {
          s.name += " " + std::to_string(since[k]);
        }
      }
      states.push_back(std::move(s));
    };
    for (std::size_t k = 0; k < n; ++k) {
      std::vector<bool> all_but(n, true);
      all_but[k] = false;
      add(all_but);
      std::vector<bool> only(n, false);
      only[k] = true;
      add(only);
    }
    std::bernoulli_distribution coin(0.5);
    for (int s = 0; s < samples && n > 2; ++s) {
      std::vector<bool> keep(n);
      for (std::size_t k = 0; k < n; ++k) keep[k] = coin(random);
      add(keep);
    }
    flushed = i + 1;
    since.clear();
  }
  return states;
}

}  // namespace qm::test::write_log
