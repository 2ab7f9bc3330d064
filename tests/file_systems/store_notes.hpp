// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <set>
#include <string>

// What the power-cut lab's storing processes say about their stores, and
// what a power cut may therefore leave. Before a store a process notes
// "b,FILE,OLD,NEW", after it "e,FILE" (FILE relative to the mount point,
// a value a decimal number or "-" for no file); "b,FILE,OLD,NEW,planted"
// before a store with a fault planted in it. The notes go into the
// block-level write log as marks, or, on a flash, into a file on the host
// that each note reaches before the store goes on. A power cut may leave
// each file with the value of its last store that ended, or of the store
// under way; a file no store has touched yet is missing. "b,FILE,OLD,-" is
// the lab's own removal of the file (an integrator resetting a count), no
// store of the library: allowed() marks such a file "removing", and what a
// removal may leave is judged apart (power_cut_check.hpp).
namespace qm::test {

class store_notes {
 public:
  // Takes one note; false when it is none (a mark of another kind).
  bool take(const std::string& note);

  // Every file noted, with the values a power cut now may leave it with:
  // "event/a.seq=9,10 legacy/b.seq=- event/c.seq=7,-,removing", in the
  // order of the names.
  std::string allowed() const;

  // The values of a file now: the last store's that ended, and the one of
  // the store under way (none without one).
  struct file_state {
    std::string settled = "-";
    std::string pending;
    bool planted = false;  // the store under way has a planted fault
  };

  // Whether a store with a planted fault is under way.
  bool planted_under_way() const;
  const std::map<std::string, file_state>& files() const { return files_; }

 private:
  std::map<std::string, file_state> files_;
};

// An allowed text as store_notes writes it, read back: FILE -> values.
std::map<std::string, std::set<std::string>> parse_allowed(const std::string& text);

}  // namespace qm::test
