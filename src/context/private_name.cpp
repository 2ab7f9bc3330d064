// SPDX-License-Identifier: MIT
#include "context/private_name.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/files.hpp"

namespace qm {
namespace {

constexpr char prefix[] = ".quillmark-";
constexpr char suffix[] = ".tmp";
constexpr std::size_t prefix_len = sizeof prefix - 1;
constexpr std::size_t suffix_len = sizeof suffix - 1;
constexpr std::size_t random_digits = private_name_len - prefix_len - suffix_len;  // 16
constexpr std::size_t earlier_digits = 10;

bool all_of(const char* from, std::size_t len, const char* digits) {
  for (std::size_t i = 0; i < len; ++i) {
    if (from[i] == '\0' || std::strchr(digits, from[i]) == nullptr) return false;
  }
  return true;
}

// A splitmix64 step: spreads every bit of x over the result.
std::uint64_t mixed(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15u;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
  return x ^ (x >> 31);
}

// 64 random bits from the kernel; where it has none to give yet (early in
// a boot) or no getrandom at all, a mix of the clocks, the ids and a count,
// which O_EXCL makes good enough: a name that exists is drawn again.
std::uint64_t random_bits() {
  std::uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) {
    return bits;
  }
  static std::uint64_t count = 0;
  timespec real{};
  timespec since_boot{};
  clock_gettime(CLOCK_REALTIME, &real);
  clock_gettime(CLOCK_MONOTONIC, &since_boot);
  bits = mixed(static_cast<std::uint64_t>(real.tv_sec) * 1000000000u +
               static_cast<std::uint64_t>(real.tv_nsec));
  bits = mixed(bits ^ (static_cast<std::uint64_t>(since_boot.tv_nsec) << 20) ^
               static_cast<std::uint64_t>(since_boot.tv_sec));
  bits = mixed(bits ^ (static_cast<std::uint64_t>(getpid()) << 32) ^
               static_cast<std::uint64_t>(gettid()));
  return mixed(bits ^ reinterpret_cast<std::uintptr_t>(&bits) ^ ++count);
}

// One private name of dir: removed when its maker is gone. A second name
// of a file (the maker's link succeeded) is removed at once, without a
// lock: its maker needs the name no more. A file of one name is removed
// when its lock can be taken, under that lock; the maker takes its lock
// right after making the name and gives the name up if it was removed
// meanwhile, so a name is never taken from a maker that is still at work.
void remove_if_abandoned(const char* path) {
  const files::result opened = files::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (opened.failed()) return;
  struct stat st {};
  if (!files::fstat(opened.fd(), &st).failed() && S_ISREG(st.st_mode) &&
      (st.st_nlink > 1 || (st.st_nlink == 1 && !files::ofd_lock(opened.fd(), F_RDLCK).failed()))) {
    files::unlink(path);
  }
  files::close(opened.fd());
}

}  // namespace

bool is_private_name(const char* name) {
  if (std::strncmp(name, prefix, prefix_len) != 0) return false;
  const char* digits = name + prefix_len;
  for (const auto& [len, set] :
       {std::pair{random_digits, "0123456789abcdef"}, std::pair{earlier_digits, "0123456789"}}) {
    if (all_of(digits, len, set) && std::strcmp(digits + len, suffix) == 0) return true;
  }
  return false;
}

void make_private_name(char (&out)[private_name_len + 1]) {
  static constexpr char hex[] = "0123456789abcdef";
  std::memcpy(out, prefix, prefix_len);
  std::uint64_t bits = random_bits();
  for (std::size_t i = 0; i < random_digits; ++i, bits >>= 4) out[prefix_len + i] = hex[bits & 15u];
  std::memcpy(out + prefix_len + random_digits, suffix, suffix_len + 1);
}

void remove_abandoned_private_names(int dir_fd, const char* dir) {
  const std::size_t dir_len = std::strlen(dir);
  char path[PATH_MAX];
  alignas(dirent64) char entries[2048];
  for (;;) {
    const files::result got = files::read_directory(dir_fd, entries, sizeof entries);
    if (got.value <= 0) break;
    for (ssize_t at = 0; at < got.value;) {
      // The kernel aligns each entry; the copy only says so to the compiler.
      dirent64 entry;
      std::memcpy(&entry, entries + at, offsetof(dirent64, d_name));
      const char* name = entries + at + offsetof(dirent64, d_name);
      at += entry.d_reclen;
      if (!is_private_name(name) || dir_len + private_name_len >= sizeof path) continue;
      std::memcpy(path, dir, dir_len);
      std::memcpy(path + dir_len, name, std::strlen(name) + 1);
      remove_if_abandoned(path);
    }
  }
}

}  // namespace qm
