// SPDX-License-Identifier: MIT
#include "context/stored_number.hpp"

#include <sys/types.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/files.hpp"

namespace qm {
namespace {

// The bytes of a file from its start, read as the scan needs them. The
// files are a few bytes long, so one read usually holds the whole file; a
// read that returns less than it was asked for has reached the end, and the
// scan does not ask again.
class file_bytes {
 public:
  explicit file_bytes(int fd) : fd_(fd) {}

  // The next byte as an unsigned char, or EOF at the end of the file or on
  // a read error, as stdio reports both.
  int next() {
    if (at_ == len_ && !fill()) return EOF;
    return static_cast<unsigned char>(chunk_[at_++]);
  }

 private:
  bool fill() {
    if (ended_) return false;
    const files::result got = files::pread(fd_, chunk_, sizeof chunk_, offset_);
    if (got.value <= 0) {
      ended_ = true;
      return false;
    }
    len_ = static_cast<std::size_t>(got.value);
    at_ = 0;
    offset_ += got.value;
    ended_ = len_ < sizeof chunk_;
    return true;
  }

  int fd_;
  off_t offset_ = 0;
  char chunk_[256];
  std::size_t len_ = 0;
  std::size_t at_ = 0;
  bool ended_ = false;
};

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// strtoul's base-10 value of the digits that start with c, its sign
// applied: a value beyond unsigned long saturates, whatever the sign.
unsigned long digits_value(file_bytes& in, int c, bool negative) {
  constexpr unsigned long most = std::numeric_limits<unsigned long>::max();
  unsigned long value = 0;
  bool overflow = false;
  for (; is_digit(c); c = in.next()) {
    const auto digit = static_cast<unsigned long>(c - '0');
    if (value > most / 10 || (value == most / 10 && digit > most % 10)) {
      overflow = true;
    } else {
      value = value * 10 + digit;
    }
  }
  if (overflow) return most;
  return negative ? 0UL - value : value;
}

}  // namespace

int scan_stored_number(int fd, const char* word, uint32_t* number) {
  file_bytes in(fd);
  for (const char* w = word; *w != '\0'; ++w) {
    const int c = in.next();
    if (c == EOF) return EOF;
    if (c != static_cast<unsigned char>(*w)) return 0;
  }
  int c = in.next();
  while (c != EOF && std::isspace(c)) c = in.next();
  if (c == EOF) return EOF;
  const bool negative = c == '-';
  if (c == '-' || c == '+') c = in.next();
  if (!is_digit(c)) return 0;  // a sign alone, even at the end, is no number
  // "%u" stores strtoul's unsigned long into an unsigned int.
  *number = static_cast<uint32_t>(digits_value(in, c, negative));
  return 1;
}

stored_text stored_text_of(uint32_t number, bool keyed) {
  stored_text t{};
  t.keyed = keyed;
  char* p = t.text;
  if (keyed) {
    std::memcpy(p, "NUMBER=", 7);
    p += 7;
  }
  char digits[10];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  while (n > 0) *p++ = digits[--n];
  if (!keyed) *p++ = '\n';
  t.len = static_cast<std::size_t>(p - t.text);
  return t;
}

}  // namespace qm
