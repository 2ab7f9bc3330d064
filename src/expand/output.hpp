#pragma once

#include <cstddef>
#include <cstring>

namespace qm {

// The writer of one expansion: the write position in the work buffer and
// its end mark, the buffer's last byte. Every piece must end strictly before
// the end mark, so the scan keeps room for the terminator and one spare byte
// that the final strftime pass may use.
struct output {
  char* pos;
  char* end_mark;

  // True when a piece of len characters written at pos ends strictly before
  // the end mark.
  [[nodiscard]] bool fits(std::size_t len) const noexcept {
    return len < static_cast<std::size_t>(end_mark - pos);
  }

  // Bytes from the write position to the end of the work buffer, end mark
  // included: the size a nested expansion may use.
  [[nodiscard]] std::size_t room() const noexcept {
    return static_cast<std::size_t>(end_mark - pos) + 1;
  }

  void put(const char* text, std::size_t len) noexcept {
    std::memcpy(pos, text, len);
    pos += len;
  }
};

}  // namespace qm
