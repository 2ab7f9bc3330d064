// SPDX-License-Identifier: MIT
#include "store_notes.hpp"

#include <sstream>
#include <vector>

namespace qm::test {
namespace {

// Turns the text notes of storing processes into a per-file record of the settled and pending
// values, and writes that record out as one line that parse_allowed reads back into sets. A begin
// note fills both values; the matching end note moves pending into settled, so notes must be taken
// in the order they were made. Splitting drops an empty last field: "b,a,9," has three fields and
// is refused.
std::vector<std::string> fields_of(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::istringstream in(text);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  return fields;
}

}  // namespace

bool store_notes::take(const std::string& note) {
  const std::vector<std::string> f = fields_of(note, ',');
  if ((f.size() == 4 || (f.size() == 5 && f[4] == "planted")) && f[0] == "b") {
    // What the process read under the lock is what the file held: after a
    // power cut, the value the cut left.
    file_state& s = files_[f[1]];
    s.settled = f[2];
    s.pending = f[3];
    s.planted = f.size() == 5;
    return true;
  }
  // The count check keeps an end note without a begin from creating an entry through files_[].
  if (f.size() == 2 && f[0] == "e" && files_.count(f[1]) != 0) {
    file_state& s = files_[f[1]];
    if (!s.pending.empty()) s.settled = s.pending;
    s.pending.clear();
    s.planted = false;
    return true;
  }
  return false;
}

bool store_notes::planted_under_way() const {
  for (const auto& [file, s] : files_) {
    if (s.planted) return true;
  }
  return false;
}

std::string store_notes::allowed() const {
  std::string text;
  for (const auto& [file, s] : files_) {
    if (!text.empty()) text += ' ';
    text += file + '=' + s.settled;
    // "b,a,9,10" gives "a=9,10", but "b,a,9,9" just "a=9".
    if (!s.pending.empty() && s.pending != s.settled) text += ',' + s.pending;
    if (s.pending == "-" && s.settled != "-") text += ",removing";
  }
  return text;
}

std::map<std::string, std::set<std::string>> parse_allowed(const std::string& text) {
  std::map<std::string, std::set<std::string>> allowed;
  for (const std::string& pair : fields_of(text, ' ')) {
    const std::size_t eq = pair.find('=');
    if (eq == std::string::npos) continue;
    // "removing" lands in the set like a value; "a=" yields no fields, so no key is made.
    for (const std::string& value : fields_of(pair.substr(eq + 1), ','))
      allowed[pair.substr(0, eq)].insert(value);
  }
  return allowed;
}

}  // namespace qm::test
