// SPDX-License-Identifier: MIT
#pragma once

#include <cctype>
#include <cstdint>

// How the numbered modifiers #T and #U read their suffix from the template.
// The expander and the template check both read suffixes through these, so
// the check always says what the expander will do.
namespace qm {

// A decimal number as the camera's 32-bit C library reads it with "%u" of
// sscanf or with strtoul in base 10: blanks (isspace) are skipped, a sign
// is taken, at least one digit must follow. A magnitude above 4294967295
// gives 4294967295, and a minus sign negates modulo 2^32. A 64-bit host
// reads every number the same way, so it gives the camera's text.
struct camera_decimal {
  bool converted;  // false: no digit, nothing read (the value is 0)
  uint32_t value;
};

inline camera_decimal read_camera_decimal(const char* text) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  if (*text < '0' || *text > '9') return {false, 0};
  uint64_t magnitude = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    // Once above the 32-bit range it stays above: no need to go on growing.
    if (magnitude <= UINT32_MAX) magnitude = magnitude * 10 + static_cast<uint64_t>(*text - '0');
  }
  if (magnitude > UINT32_MAX) return {true, UINT32_MAX};
  const auto low = static_cast<uint32_t>(magnitude);
  return {true, negative ? 0U - low : low};
}

struct numbered_suffix {
  bool valid;          // a scale letter (#T only) and a number of 1 or more
  char scale;          // 'C' or 'F', for #T
  unsigned number;     // counting from 1
  const char* resume;  // where the scan goes on; the terminator ends the template
};

// Where the scan resumes after a number n that follows from: as many
// characters as "%u" prints for n, never past the terminator.
inline const char* past_number(const char* from, unsigned n) {
  do {
    if (*from == '\0') break;
    ++from;
    n /= 10;
  } while (n != 0);
  return from;
}

// t points at the "T" of "#TC1"; read as "T%c%u".
inline numbered_suffix read_temperature_suffix(const char* t) {
  if (t[1] == '\0' || t[2] == '\0') return {false, 0, 0, t + 1};  // the scale is text, or the end
  const char scale = t[1];
  const camera_decimal n = read_camera_decimal(t + 2);
  if (!n.converted || (scale != 'C' && scale != 'F') || n.value == 0) {
    return {false, scale, 0, t + 3};
  }
  return {true, scale, n.value, past_number(t + 2, n.value)};
}

// u points at the "U" of "#U1"; read as "U%u".
inline numbered_suffix read_fan_suffix(const char* u) {
  if (u[1] == '\0') return {false, 0, 0, u + 1};
  const camera_decimal n = read_camera_decimal(u + 1);
  if (!n.converted || n.value == 0) return {false, 0, 0, u + 2};
  return {true, 0, n.value, past_number(u + 1, n.value)};
}

}  // namespace qm
