// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qm::fuzz {

// Reads a fuzz input laid out as a fixed header followed by texts that are
// separated by zero bytes. A short input reads as if padded with zeros, so a
// seed can be written by hand (printf '\x10\x00...'); the last text runs to
// the end of the input, or to its next zero byte when more follows.
class fuzz_input {
 public:
  fuzz_input(const uint8_t* data, std::size_t size)
      : data_(reinterpret_cast<const char*>(data)), size_(size) {}

  // Fills a header of plain values from the start of the input.
  template <class Header>
  Header header() {
    Header h{};
    const std::size_t n = size_ < sizeof h ? size_ : sizeof h;
    std::memcpy(&h, data_, n);
    pos_ = n;
    return h;
  }

  // The next text up to a zero byte or the end; empty when nothing is left.
  std::string text() {
    const std::string_view rest(data_ + pos_, size_ - pos_);
    const std::size_t end = rest.find('\0');
    const std::string_view t = rest.substr(0, end);
    pos_ += t.size() + (end != std::string_view::npos ? 1 : 0);
    return std::string(t);
  }

  // Everything not read yet, zero bytes included.
  std::string_view rest() const { return {data_ + pos_, size_ - pos_}; }

 private:
  const char* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Stops the run with a message; libFuzzer keeps the input as a crash.
[[noreturn]] void violated(const char* what);

}  // namespace qm::fuzz
