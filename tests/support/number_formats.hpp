// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Every number format of the "#" modifiers, each written twice: by the
// library's number texts (expand/number_text.hpp) with the code's width and
// cut rules, and by the printf family with the format the camera has always
// used. A value is drawn from 64 bits: a float from the low 32, a double
// from all 64, an integer from the low 32. Shared by the differential test
// (tests/number_text_test.cpp) and its long run in the bench build
// (bench/number_text_differential.cpp).
namespace qm::test {

// What a format reads from its 64 bits.
enum class value_kind { single, twice, integer };  // float, double, 32-bit integer

struct number_format {
  const char* name;  // the codes and their printf format
  value_kind kind;
  std::string (*with_library)(uint64_t bits);
  std::string (*with_printf)(uint64_t bits);
};

const std::vector<number_format>& number_formats();

// What snprintf keeps of a text in size bytes.
template <class... Values>
std::string printed(std::size_t size, const char* format, Values... values) {
  std::string out(size, '\0');
  std::snprintf(out.data(), size, format, values...);
  out.resize(std::strlen(out.c_str()));
  return out;
}

// A value read from its 64 bits as a format reads it.
float float_of(uint64_t bits);    // the low 32 bits
double double_of(uint64_t bits);  // all 64
int32_t int_of(uint64_t bits);    // the low 32 bits

// The values that matter most for a kind of value: zeros, the halfway cases
// of one and two decimals, 1e-5, 1e7, the limits of float and double, NaN,
// infinities, the 32-bit integer limits and the widths' edges.
const std::vector<uint64_t>& edge_values(value_kind kind);

// The bits of a deterministic pseudo-random sample: index i is the same on
// every machine. For floating-point kinds about one value in three is a
// decimal next to a rounding tie of one or two decimals, the rest any bit
// pattern (subnormals, infinities and NaN payloads included); for integers
// one in three is below 100000 in magnitude.
uint64_t sample_bits(uint64_t i, value_kind kind);

// A format compared over its edge values and the first count values of
// the sample.
struct mismatch {
  uint64_t bits;
  std::string library;
  std::string printf_text;
};
struct comparison {
  uint64_t compared = 0;
  uint64_t differing = 0;
  std::vector<mismatch> first;  // the first few that differ
};
comparison compare_format(const number_format& format, uint64_t count);

}  // namespace qm::test
