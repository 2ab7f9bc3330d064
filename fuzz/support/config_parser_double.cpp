// SPDX-License-Identifier: MIT
// The configuration file parser for the fuzz targets: any number of
// entries of any group, name and value, from the fuzz input, with names
// mostly the words of the event description list. An entry's texts are
// released at the next call, as the interface allows, so that a caller that
// keeps them instead of copies reads freed memory under ASan.
#include <brindle.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/answers.hpp"
#include "support/double_state.hpp"
#include "support/fuzz_input.hpp"

namespace {

using namespace qm::fuzz;

bool open = false;
int opens = 0;
brindle_entry entry{};
char* texts[3] = {};

constexpr const char* groups[] = {"EVENT_VALUES", "EVENT_DESCRIPTIONS", "", "EVENT_VALUE"};
constexpr const char* words[] = {"active",    "inactive", "high",   "low",    "start", "stop",
                                 "videoloss", "boot",     "manual", "motion", "input", "preset"};

void release_entry() {
  for (char*& t : texts) {
    std::free(t);
    t = nullptr;
  }
}

char* copy(const std::string& text) { return strdup(text.c_str()); }

}  // namespace

namespace qm::fuzz {

void reset_config_parser() {
  release_entry();
  open = false;
  opens = 0;
}

int config_parser_opens() { return opens; }

const char* held_by_config_parser() {
  return open ? "the description list was left open" : nullptr;
}

}  // namespace qm::fuzz

extern "C" int brindle_opencfg(const char* path) {
  if (path == nullptr) violated("description list opened without a path");
  release_entry();
  ++opens;
  open = answers::yes();
  return open ? 1 : 0;
}

extern "C" brindle_entry* brindle_getcfg(void) {
  release_entry();
  if (!open || answers::byte() % 8 == 0) return nullptr;
  const uint8_t g = answers::byte();
  texts[0] = copy(g < 200 ? groups[g % 2] : g < 240 ? groups[2 + g % 2] : answers::text(24));
  const uint8_t n = answers::byte();
  texts[1] = copy(n < 240 ? words[n % std::size(words)] : answers::text(24));
  texts[2] = copy(answers::text(160));
  entry = brindle_entry{texts[0], texts[1], texts[2]};
  return &entry;
}

extern "C" int brindle_closecfg(void) {
  release_entry();
  const bool was_open = open;
  open = false;
  return was_open ? 0 : -1;
}
