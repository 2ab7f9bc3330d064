// SPDX-License-Identifier: MIT
#include "support/number_formats.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>

#include "expand/number_text.hpp"

namespace qm::test {

// Compares the library's number writers with printf over the same bit patterns. Each entry of
// formats holds two functions that read a uint64_t as a float, double or integer and return its
// text, one through qm::number_text and one through printed(). compare_format() feeds both the
// edge values of the entry's kind, then count sampled patterns, and keeps the first that differ.
// Floats and 32-bit integers travel in the low half of the pattern. A sample depends on its index
// and kind alone, so a difference can be reproduced.
float float_of(uint64_t bits) {
  const auto low = static_cast<uint32_t>(bits);
  float value = 0;
  std::memcpy(&value, &low, sizeof value);
  return value;
}

double double_of(uint64_t bits) {
  double value = 0;
  // Copying the bytes keeps the pattern as it is, so a NaN reaches the writer with its payload.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Drops the upper half, then reads the rest as signed: 0xFFFFFFFF is -1 here and 4294967295 in
// uint_of.
int32_t int_of(uint64_t bits) { return static_cast<int32_t>(static_cast<uint32_t>(bits)); }

namespace {

namespace text = qm::number_text;

uint32_t uint_of(uint64_t bits) { return static_cast<uint32_t>(bits); }

// The upper half comes out zero, and float_of turns the result back into the same float.
uint64_t bits_of(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

uint64_t bits_of(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// A text of the library's writers that ends at end in area.
std::string written(const char* area, const char* end) {
  return std::string(area, static_cast<std::size_t>(end - area));
}

// The fixed-width rule of the stream values.
std::string in_field(std::size_t width, const std::string& t) {
  char field[64];
  return written(field, text::put_in_field(field, width, t.data(), t.size()));
}

// A float goes to the writer of floats, a double to that of doubles.
template <class Real>
std::string fixed(Real value, int precision, bool plus = false) {
  // Sized by the library's own bound, which has to hold for the largest double too, with its 309
  // digits before the point.
  char area[text::fixed_room];
  return written(area, text::put_fixed(area, value, precision, plus));
}

// The argument's type decides how the bits read, so callers pass int_of or uint_of to choose
// signed or unsigned text.
template <class Integer>
std::string decimal(Integer value) {
  char area[text::integer_room];
  return written(area, text::put_decimal(area, value));
}

// The expander's room: a PTZ number is cut to 15 characters, a sensor
// reading to 9, an image temperature to 4.
std::string cut(const std::string& t, std::size_t keep) { return t.substr(0, keep); }

// The zero-padded fields of #s #S #v #V and %f's hundredths, each value
// below 10 to the power of its width, as the codes ensure.
std::string zero_padded(uint32_t value) {
  char area[32];
  qm::output out{area, area + sizeof area};
  // The remainders keep each value within its width, while 10 digits hold any uint32_t. A value of
  // 7 gives "00007", "0000000007", "7", "07" and "07", run together as 20 characters.
  out.put_digits(value % 100000U, 5);
  out.put_digits(value, 10);
  out.put_digits(value % 10U, 1);
  out.put_digits(value % 100U, 2);
  out.put_digits(value % 100U, 2);
  return written(area, out.pos);
}

// The division is done in single precision, and both sides of an entry use this helper, so they
// start from the same rounded float: 28 gives the float nearest 2.8, not the double.
float tenths(int32_t field) { return static_cast<float>(field) / 10.0F; }
float reciprocal(int32_t field) {
  // Dividing by zero is undefined in C++, so the infinity is given by hand. A field of 4000 gives
  // 250, printed as "1/250.0".
  return field == 0 ? std::numeric_limits<float>::infinity()
                    : 1000000.0F / static_cast<float>(field);
}

// An entry's kind picks its edges and samples, so it must agree with how its two functions read
// the bits. The size given to printed() includes the terminator: 16 pairs with a cut to 15
// characters, 5 with a cut to 4. Cutting happens after formatting, so digits are dropped there and
// not rounded.
const std::vector<number_format> formats = {
    {"#x #y: \"%+.2f\" of a float, 15 characters", value_kind::single,
     [](uint64_t b) { return cut(fixed(float_of(b), 2, true), 15); },
     [](uint64_t b) { return printed(16, "%+.2f", static_cast<double>(float_of(b))); }},
    {"#Z #lv: \"%.1f\" of a float", value_kind::single,
     [](uint64_t b) { return fixed(float_of(b), 1); },
     [](uint64_t b) { return printed(64, "%.1f", static_cast<double>(float_of(b))); }},
    {"#TC #TF: \"%.1f \" of a float, 15 characters", value_kind::single,
     [](uint64_t b) { return cut(fixed(float_of(b), 1) + ' ', 15); },
     [](uint64_t b) { return printed(16, "%.1f ", static_cast<double>(float_of(b))); }},
    {"#a: \"%.1f\" of the field / 10 in single precision, 9 characters", value_kind::integer,
     [](uint64_t b) { return cut(fixed(tenths(int_of(b)), 1), 9); },
     [](uint64_t b) { return printed(10, "%.1f", static_cast<double>(tenths(int_of(b)))); }},
    {"#h: \"1/%.1f\" of 1000000 / the field in single precision", value_kind::integer,
     [](uint64_t b) { return "1/" + fixed(reciprocal(int_of(b)), 1); },
     [](uint64_t b) { return printed(64, "1/%.1f", static_cast<double>(reciprocal(int_of(b)))); }},
    {"#r #B: \"%5.2lf\" of a double in a window of 6 bytes", value_kind::twice,
     [](uint64_t b) { return in_field(5, fixed(double_of(b), 2)); },
     [](uint64_t b) { return printed(6, "%5.2lf", double_of(b)); }},
    {"\"%.2f\" and \"%+.1f\" of a double, whole", value_kind::twice,
     [](uint64_t b) { return fixed(double_of(b), 2) + "|" + fixed(double_of(b), 1, true); },
     [](uint64_t b) {
       // 400 bytes hold the longest text: the largest negative double with two decimals takes 1 +
       // 309 + 3 = 313 characters.
       return printed(400, "%.2f", double_of(b)) + "|" + printed(400, "%+.1f", double_of(b));
     }},
    {"#p #J #g #G: \"%d\"", value_kind::integer, [](uint64_t b) { return decimal(int_of(b)); },
     [](uint64_t b) { return printed(16, "%d", static_cast<int>(int_of(b))); }},
    {"#J: \"%d\", 4 characters", value_kind::integer,
     [](uint64_t b) { return cut(decimal(int_of(b)), 4); },
     [](uint64_t b) { return printed(5, "%d", static_cast<int>(int_of(b))); }},
    {"#z and group names: \"%u\"", value_kind::integer,
     [](uint64_t b) { return decimal(uint_of(b)); },
     [](uint64_t b) { return printed(16, "%u", static_cast<unsigned>(uint_of(b))); }},
    {"#c: \"%3u\" in a window of 4 bytes", value_kind::integer,
     [](uint64_t b) { return in_field(3, decimal(uint_of(b))); },
     [](uint64_t b) { return printed(4, "%3u", static_cast<unsigned>(uint_of(b))); }},
    {"#F: \"%5d\" in a window of 6 bytes", value_kind::integer,
     [](uint64_t b) { return in_field(5, decimal(int_of(b))); },
     [](uint64_t b) { return printed(6, "%5d", static_cast<int>(int_of(b))); }},
    {"#R: \"%2d\" and \"%3d\" in windows of 3 and 4 bytes", value_kind::integer,
     [](uint64_t b) { return in_field(2, decimal(int_of(b))) + in_field(3, decimal(int_of(b))); },
     [](uint64_t b) {
       return printed(3, "%2d", static_cast<int>(int_of(b))) +
              printed(4, "%3d", static_cast<int>(int_of(b)));
     }},
    {"#s #S #v #V %f: \"%05u\", \"%010u\", \"%1u\", \"%02u\", \"%02ld\"", value_kind::integer,
     [](uint64_t b) { return zero_padded(uint_of(b)); },
     [](uint64_t b) {
       // These remainders and their order repeat zero_padded() and have to change together with
       // it.
       const uint32_t v = uint_of(b);
       return printed(16, "%05u", v % 100000U) + printed(16, "%010u", v) +
              printed(16, "%1u", v % 10U) + printed(16, "%02u", v % 100U) +
              printed(16, "%02ld", static_cast<long>(v % 100U));
     }},
    {"#b: \"%6lu\" in a window of 7 bytes", value_kind::integer,
     [](uint64_t b) { return in_field(6, decimal(uint_of(b))); },
     [](uint64_t b) { return printed(7, "%6lu", static_cast<unsigned long>(uint_of(b))); }},
};

std::vector<uint64_t> floating_edges(bool single) {
  // Used for doubles alone, as 1e300 does not fit a float. The value after 2^56 is the nearest
  // double below it, 8 less.
  const double limits_of_double[] = {std::numeric_limits<double>::max(),
                                     std::numeric_limits<double>::min(),
                                     std::numeric_limits<double>::denorm_min(),
                                     72057594037927936.0 /* 2^56 */,
                                     72057594037927928.0,
                                     1e15 + 0.005,
                                     1e300,
                                     123456789012.345,
                                     0.3,
                                     0.7,
                                     1.005,
                                     2.675};
  // Many of these sit on or near a rounding tie. 0.25 and 0.125 are exact in binary and so true
  // ties, whereas the double for 0.15 lies just below its tie and that for 0.05 just above. 9.95
  // and 99.995 sit where rounding may carry into a new digit, and 16777217 is the first whole
  // number a float cannot hold.
  const double values[] = {0.0,        0.05,       0.15,      0.25,        0.35,   0.45,    0.125,
                           0.375,      0.625,      0.875,     2.5,         0.005,  0.015,   0.045,
                           9.95,       9.995,      99.95,     99.995,      999.95, 1e-5,    1e7,
                           16777216.0, 16777217.0, 1e10,      179.996,     0.004,  123.456, 1234.5,
                           3.14159,    1048576,    104857600, 4294967295.0};
  std::vector<uint64_t> edges;
  const auto add = [&](double v) {
    // Both signs, so 0.0 also adds -0.0, which printf writes with its minus.
    for (const double sign : {1.0, -1.0}) {
      edges.push_back(single ? bits_of(static_cast<float>(sign * v)) : bits_of(sign * v));
    }
  };
  for (const double v : values) add(v);
  // The last one is the float just below the largest.
  const float limits_of_float[] = {std::numeric_limits<float>::max(),
                                   std::numeric_limits<float>::min(),
                                   std::numeric_limits<float>::denorm_min(), 3.4028233e38f};
  // Widening a float to double and narrowing it again in add() is exact, denormals included.
  for (const float v : limits_of_float) add(static_cast<double>(v));
  if (!single) {
    for (const double v : limits_of_double) add(v);
  }
  add(std::numeric_limits<double>::infinity());
  add(std::numeric_limits<double>::quiet_NaN());
  // NaN of both signs, with payloads, quiet and signalling (which is which
  // differs between processors: on the camera's MIPS the top bit of the
  // fraction marks a signalling NaN, which widens to the default NaN)
  const uint64_t nans[] = {0x7FC00000u, 0xFFC00000u, 0x7FC12345u, 0xFFC485D0u,
                           0x7F800001u, 0xFF800001u, 0x7FBFFFFFu, 0xFFBFFFFFu};
  const uint64_t double_nans[] = {0x7FF8000000000000u, 0xFFF8000000000000u, 0x7FF8000000012345u,
                                  0xFFF0000000000001u, 0x7FF0000000000001u, 0x7FF7FFFFFFFFFFFFu};
  if (single) {
    // Inserted as bits and not through add(), because a floating-point conversion can quiet a
    // signalling NaN.
    edges.insert(edges.end(), std::begin(nans), std::end(nans));
  } else {
    edges.insert(edges.end(), std::begin(double_nans), std::end(double_nans));
  }
  return edges;
}

std::vector<uint64_t> integer_edges() {
  std::vector<uint64_t> edges;
  // The digit count changes around powers of ten: 999, 1000, 1001. The 64-bit counter can step
  // past 1000000000 to end the loop, where 32 bits would overflow.
  for (int64_t power = 1; power <= 1000000000; power *= 10) {
    for (const int64_t v : {power - 1, power, power + 1}) {
      edges.push_back(static_cast<uint32_t>(v));
      // The conversion wraps modulo 2^32, so -1 is stored as 0xFFFFFFFF and serves signed and
      // unsigned formats alike.
      edges.push_back(static_cast<uint32_t>(-v));
    }
  }
  const int64_t limits[] = {INT32_MAX, INT32_MIN, UINT32_MAX, INT32_MAX - 1, INT32_MIN + 1, -273,
                            12345,     1023,      1024,       1048576,       4000,          30,
                            10,        0};
  for (const int64_t v : limits) edges.push_back(static_cast<uint32_t>(v));
  return edges;
}

// splitmix64: the same numbers on every machine.
uint64_t mixed(uint64_t x) {
  // The sums and products are meant to wrap, which unsigned arithmetic defines.
  x += 0x9E3779B97F4A7C15u;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  return x ^ (x >> 31);
}

}  // namespace

const std::vector<number_format>& number_formats() { return formats; }

const std::vector<uint64_t>& edge_values(value_kind kind) {
  // The lists are built on the first call and kept, so the returned reference stays valid.
  static const std::vector<uint64_t> single = floating_edges(true);
  static const std::vector<uint64_t> twice = floating_edges(false);
  static const std::vector<uint64_t> integer = integer_edges();
  switch (kind) {
    case value_kind::single:
      return single;
    case value_kind::twice:
      return twice;
    default:
      return integer;
  }
}

uint64_t sample_bits(uint64_t i, value_kind kind) {
  const uint64_t r = mixed(i);
  // About two thirds of the samples are raw mixed bits, which reach all exponents, infinities and
  // NaNs; the rest are aimed at likely trouble.
  if (r % 3 != 0) return r;
  const uint64_t s = mixed(r);
  if (kind == value_kind::integer) {
    // Small whole numbers from -100000 to 99999. The cast to signed comes before the subtraction,
    // so the difference can go below zero.
    return static_cast<uint32_t>(static_cast<int64_t>(s % 200000) - 100000);
  }
  // A tie of one or two decimals, k + 1/2 of the last decimal, then moved
  // by up to two steps of the binary value either way.
  const double unit = (s & 1) != 0 ? 10.0 : 100.0;
  const auto k = static_cast<double>(static_cast<int64_t>((s >> 1) % 20000000) - 10000000);
  const double tie = (k + 0.5) / unit;
  // From -2 to 2; with 0 the value stays the one nearest to the tie.
  const int steps = static_cast<int>((s >> 40) % 5) - 2;
  if (kind == value_kind::single) {
    // Rounded to float before stepping, so that a step is one of the float's and not the far
    // smaller one of a double.
    float v = static_cast<float>(tie);
    for (int n = 0; n < std::abs(steps); ++n) {
      v = std::nextafter(v, steps > 0 ? std::numeric_limits<float>::infinity() : -1e30f);
    }
    return bits_of(v);
  }
  double v = tie;
  for (int n = 0; n < std::abs(steps); ++n) {
    // The second argument just sets the direction: the ties stay below 1000000 in size, far from
    // either target.
    v = std::nextafter(v, steps > 0 ? std::numeric_limits<double>::infinity() : -1e300);
  }
  return bits_of(v);
}

comparison compare_format(const number_format& format, uint64_t count) {
  comparison result;
  const auto compare = [&](uint64_t bits) {
    ++result.compared;
    std::string library = format.with_library(bits);
    std::string printf_text = format.with_printf(bits);
    if (library == printf_text) return;
    // All differences are counted but five at most keep their texts, so a format that is wrong
    // throughout does not fill memory.
    if (++result.differing <= 5) {
      result.first.push_back({bits, std::move(library), std::move(printf_text)});
    }
  };
  // Edges go first, so a difference at one of them is among the first kept. A count of 0 compares
  // the edges alone.
  for (const uint64_t bits : edge_values(format.kind)) compare(bits);
  for (uint64_t i = 0; i < count; ++i) compare(sample_bits(i, format.kind));
  return result;
}

}  // namespace qm::test
