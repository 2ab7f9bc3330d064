// SPDX-License-Identifier: MIT
#include "group_file.hpp"

#include <locale.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace vaultline {
namespace {

constexpr const char* type_names[] = {"float", "int", "uint", "text"};

// A leading "+" is taken, but not before a "-".
std::string_view without_plus(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  return text;
}

template <class Integer>
std::optional<Integer> parse_integer(std::string_view text) {
  text = without_plus(text);
  Integer value{};
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool same_letters(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != lower[i]) return false;
  }
  return true;
}

// The characters of text from from on: string_view's substr would check
// the place and may throw, which needs the C++ runtime.
std::string_view rest(std::string_view text, std::size_t from) {
  return {text.data() + from, text.size() - from};
}

enum class float_form { none, word, number };

// The forms of a float: "inf", "infinity", "nan", "nan(" letters, digits or
// "_" ")" in any case, or digits with an optional point and exponent.
// nonzero tells whether a digit of a number is not 0.
float_form float_form_of(std::string_view text, bool& nonzero) {
  nonzero = false;
  if (same_letters(text, "inf") || same_letters(text, "infinity") || same_letters(text, "nan")) {
    return float_form::word;
  }
  if (text.size() >= 5 && same_letters({text.data(), 4}, "nan(") && text.back() == ')') {
    for (const char c : std::string_view(text.data() + 4, text.size() - 5)) {
      if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '_') return float_form::none;
    }
    return float_form::word;
  }
  std::size_t i = 0;
  std::size_t digits = 0;
  for (; i < text.size() && is_digit(text[i]); ++i, ++digits) nonzero |= text[i] != '0';
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && is_digit(text[i]); ++i, ++digits) nonzero |= text[i] != '0';
  }
  if (digits == 0) return float_form::none;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t first = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == first) return float_form::none;
  }
  return i == text.size() ? float_form::number : float_form::none;
}

// The C locale's float of text, rounded to nearest; nothing when text does
// not spell one or a number lies beyond the float's range (it would be
// infinite, or 0 from digits that are not all 0).
std::optional<float> parse_float(std::string_view text) {
  text = without_plus(text);
  bool nonzero = false;
  const float_form form = float_form_of(rest(text, !text.empty() && text[0] == '-'), nonzero);
  if (form == float_form::none) return std::nullopt;
  // strtof_l wants its text terminated.
  char small[64];
  char* copy =
      text.size() < sizeof small ? small : static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) return std::nullopt;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  // A NaN is the type's own whatever its parentheses hold.
  if (char* const payload = std::strchr(copy, '('); payload != nullptr) *payload = '\0';
  const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  const float value = c_locale != nullptr ? strtof_l(copy, nullptr, c_locale) : 0;
  if (c_locale != nullptr) freelocale(c_locale);
  if (copy != small) std::free(copy);
  if (c_locale == nullptr) return std::nullopt;
  if (form == float_form::number && (std::isinf(value) || (value == 0 && nonzero))) {
    return std::nullopt;
  }
  return value;
}

template <class Number>
std::optional<uint32_t> bits_of(std::optional<Number> value) {
  if (!value) return std::nullopt;
  static_assert(sizeof(Number) == sizeof(uint32_t));
  uint32_t bits;
  std::memcpy(&bits, &*value, sizeof bits);
  return bits;
}

}  // namespace

bool valid_group_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

bool valid_key(std::string_view key) {
  return !key.empty() && key.find_first_of("=\n") == std::string_view::npos;
}

std::optional<value_type> parse_type(std::string_view name) {
  for (std::size_t i = 0; i < std::size(type_names); ++i) {
    if (name == type_names[i]) return static_cast<value_type>(i);
  }
  return std::nullopt;
}

const char* type_name(value_type type) { return type_names[static_cast<std::size_t>(type)]; }

std::optional<uint32_t> number_bits(value_type type, std::string_view text) {
  switch (type) {
    case value_type::float32:
      return bits_of(parse_float(text));
    case value_type::int32:
      return bits_of(parse_integer<int32_t>(text));
    case value_type::uint32:
      return bits_of(parse_integer<uint32_t>(text));
    case value_type::text:
      break;
  }
  return std::nullopt;
}

std::optional<line_fields> parse_fields(std::string_view line) {
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::size_t equals = line.find('=', blank + 1);
  if (equals == std::string_view::npos) return std::nullopt;
  const std::optional<value_type> type = parse_type({line.data(), blank});
  const std::string_view key(line.data() + blank + 1, equals - blank - 1);
  if (!type || !valid_key(key)) return std::nullopt;
  return line_fields{*type, key, rest(line, equals + 1)};
}

const char* store_folder() {
  const char* dir = std::getenv("VAULTLINE_DIR");
  return dir != nullptr && *dir != '\0' ? dir : "/run/vaultline";
}

}  // namespace vaultline
