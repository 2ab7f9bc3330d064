#pragma once

#include <cstdio>

// How the numbered modifiers #T and #U read their suffix from the template.
// The expander and the template check both read suffixes through these, so
// the check always says what the expander will do.
namespace qm {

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

// t points at the "T" of "#TC1".
inline numbered_suffix read_temperature_suffix(const char* t) {
  if (t[1] == '\0' || t[2] == '\0') return {false, 0, 0, t + 1};  // the scale is text, or the end
  char scale = 0;
  unsigned n = 0;
  if (std::sscanf(t, "T%c%u", &scale, &n) < 2 || (scale != 'C' && scale != 'F') || n == 0) {
    return {false, scale, 0, t + 3};
  }
  return {true, scale, n, past_number(t + 2, n)};
}

// u points at the "U" of "#U1".
inline numbered_suffix read_fan_suffix(const char* u) {
  if (u[1] == '\0') return {false, 0, 0, u + 1};
  unsigned n = 0;
  if (std::sscanf(u, "U%u", &n) != 1 || n == 0) return {false, 0, 0, u + 2};
  return {true, 0, n, past_number(u + 1, n)};
}

}  // namespace qm
