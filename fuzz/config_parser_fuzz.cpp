// SPDX-License-Identifier: MIT
// Fuzzes the stand-in configuration file parser (stand-ins/brindle) over
// arbitrary files: every entry it delivers carries three texts, a name
// that is not empty and holds no "=" or outer blanks; it delivers at most
// one entry per line, nothing once the file is closed, and reports the
// close of an open file as 0 and of none as -1.
#include <brindle.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "support/fuzz_input.hpp"
#include "support/scratch_dir.hpp"

namespace {

using qm::fuzz::violated;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

void check_entry(const brindle_entry& e) {
  if (e.group == nullptr || e.name == nullptr || e.value == nullptr) violated("entry text absent");
  const std::size_t len = std::strlen(e.name);
  if (len == 0) violated("entry without a name");
  if (std::strchr(e.name, '=') != nullptr) violated("name holds \"=\"");
  if (is_blank(e.name[0]) || is_blank(e.name[len - 1])) violated("name keeps outer blanks");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const std::string path = (qm::fuzz::scratch_dir() / "list.cfg").string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::size_t lines = 1;
  for (std::size_t i = 0; i < size; ++i) lines += data[i] == '\n' ? 1 : 0;

  if (brindle_opencfg(path.c_str()) == 0) violated("an existing file did not open");
  std::size_t entries = 0;
  while (const brindle_entry* e = brindle_getcfg()) {
    check_entry(*e);
    if (++entries > lines) violated("more entries than lines");
  }
  if (brindle_closecfg() != 0) violated("closing the open file failed");
  if (brindle_getcfg() != nullptr) violated("an entry after the close");
  if (brindle_closecfg() != -1) violated("closing no file succeeded");
  return 0;
}
