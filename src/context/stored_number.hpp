// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

namespace qm {

// Reads the whole file of descriptor fd from its start (with pread, so the
// offset stays at 0) and converts it as fscanf(stream, "<word>%u", number)
// would over a fresh stream of the same file: word must stand at the very
// start; then blanks (isspace), an optional sign and at least one digit,
// whose value is strtoul's, cut to 32 bits. Returns what fscanf would
// return: 1 with *number set, 0 when the text does not match, EOF when the
// file ends (or cannot be read) before the number starts; *number is left
// unchanged unless the result is 1.
int scan_stored_number(int fd, const char* word, uint32_t* number);

// The number as a sequence file holds it: "NUMBER=%u" in a keyed file,
// "%u\n" in the legacy one.
struct stored_text {
  char text[24];
  std::size_t len;
  bool keyed;
};

stored_text stored_text_of(uint32_t number, bool keyed);

}  // namespace qm
