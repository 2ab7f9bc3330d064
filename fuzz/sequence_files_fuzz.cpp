// SPDX-License-Identifier: MIT
// Fuzzes the readers and the writer of the sequence files: keyed and
// maximum files of an arbitrary event id, and the legacy file, each absent,
// a file of arbitrary content, a directory or a dangling symbolic link, in
// a scratch directory of the fuzz process. The store at exit may meet a
// failing write, cut, sync, link or rename (ENOSPC, EIO or EFBIG), a short
// write, and a kernel or file system that refuses unnamed files or links
// (through the file-system layer of tests/support/file_faults). Every run
// checks the number and the maximum that the constructor loaded against
// the files' content, that construction fails exactly where the file
// cannot be used, that the file written at exit holds exactly the number in
// its form (or, when a fault hit the store, the old number or the new one,
// as the next constructor reads it), that a dangling link is never
// followed, and that nothing else appears in or outside the event
// directories.
//
// Input layout, see fuzz_input: header (12 bytes), then zero-separated
// texts: event id, the maximum (file content, or the variable's value), and
// the sequence file's content, which runs to the end, zero bytes included.
#include <fcntl.h>
#include <quillmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/paths.hpp"
#include "support/file_faults.hpp"
#include "support/fuzz_input.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using qm::fuzz::violated;

struct header {
  uint8_t legacy;    // bit 0: the legacy file named by SEQNUM_FILE, else the keyed files
  uint8_t seq_kind;  // modulo 4, see file_kind
  uint8_t max_kind;  // modulo 5: a file_kind, or 4 for the maximum's variable
  uint8_t advances;  // modulo 4
  uint8_t flags;
  uint8_t fault_kind;  // modulo 8, see store_fault; 0: none
  uint8_t fault_at;    // the Nth call of that kind, modulo 4, from 1
  uint8_t
      refusals;  // bits 0-1: errno (ENOSPC, EIO, EFBIG); bit 2: no unnamed files; bit 3: no links
  uint32_t number;  // set before advancing, with flag set_number
};
static_assert(sizeof(header) == 12);

enum file_kind : uint8_t { absent, regular, directory, dangling_link, from_variable };
enum store_fault : uint8_t {
  no_fault,
  failing_write,
  failing_cut,
  failing_sync,
  failing_link,
  failing_rename,
  short_write,
  short_then_failing_write,
};
enum flag : uint8_t { store = 1, set_number = 2 };

constexpr std::size_t name_max = 255;

struct layout {
  fs::path root = qm::fuzz::scratch_dir();
  fs::path events = root / "event";
  fs::path maxima = root / "etc";
  fs::path away = root / "away";  // where dangling links point
  fs::path legacy = root / "legacy.seq";
  std::string sequence_dir = events.string() + "/";
  std::string maximum_dir = maxima.string() + "/";
};

const layout& places() {
  static const layout l = [] {
    layout made;
    fs::create_directories(made.events);
    fs::create_directories(made.maxima);
    fs::create_directories(made.away);
    qm::paths::sequence_dir = made.sequence_dir.c_str();
    qm::paths::maximum_dir = made.maximum_dir.c_str();
    return made;
  }();
  return l;
}

// What fscanf with word followed by "%u" reads from content: the word at
// the very start, blanks, an optional sign and at least one digit.
std::optional<uint32_t> scanned_number(std::string_view content, std::string_view word) {
  if (content.substr(0, word.size()) != word) return std::nullopt;
  std::size_t i = word.size();
  while (i < content.size() && std::isspace(static_cast<unsigned char>(content[i]))) ++i;
  std::string digits;
  if (i < content.size() && (content[i] == '+' || content[i] == '-')) digits += content[i++];
  if (i >= content.size() || !std::isdigit(static_cast<unsigned char>(content[i]))) {
    return std::nullopt;
  }
  while (i < content.size() && std::isdigit(static_cast<unsigned char>(content[i]))) {
    digits += content[i++];
  }
  return static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 10));
}

// A maximum from the environment as the camera's 32-bit strtoul reads it:
// blanks, a sign, digits; a magnitude beyond 32 bits saturates, a minus
// sign negates modulo 2^32, no digit gives 0.
uint32_t camera_strtoul(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  uint64_t magnitude = 0;
  bool beyond = false;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
    if (magnitude > UINT32_MAX) {
      beyond = true;
      magnitude = UINT32_MAX;
    }
  }
  if (beyond) return UINT32_MAX;
  const auto low = static_cast<uint32_t>(magnitude);
  return negative ? 0U - low : low;
}

std::string content_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Puts a file of the kind at path; a dangling link points at link_target.
void place(const fs::path& path, file_kind kind, std::string_view content,
           const fs::path& link_target) {
  switch (kind) {
    case regular: {
      std::ofstream out(path, std::ios::binary);
      out.write(content.data(), static_cast<std::streamsize>(content.size()));
      if (!out) violated("cannot write the test file");
      break;
    }
    case directory:
      fs::create_directory(path);
      break;
    case dangling_link:
      fs::create_symlink(link_target, path);
      break;
    default:
      break;
  }
}

// The number after one more image, as the context numbers it.
uint32_t advanced(uint32_t number, uint32_t maximum) {
  ++number;
  return maximum != 0 && number > maximum ? 1 : number;
}

struct run {
  header h;
  file_kind seq_kind;
  file_kind max_kind;
  std::string id, maximum_text;
  std::string_view seq_content;
};

// The number the context holds at its end, after the input's set and
// advances, from the number and maximum it loaded.
uint32_t final_number(const run& r, quillmark_ctx* ctx) {
  uint32_t expected = ctx->sequence_number;
  if ((r.h.flags & set_number) != 0) {
    quillmark_set_sequence_number(ctx, r.h.number);
    const uint32_t maximum = ctx->max_sequence_number;
    expected = maximum != 0 && r.h.number > maximum ? 1 : r.h.number;
  }
  for (unsigned i = 0; i < r.h.advances % 4u; ++i) {
    quillmark_nextstring(ctx);
    expected = advanced(expected, ctx->max_sequence_number);
  }
  if (quillmark_get_sequence_number(ctx) != expected) violated("advance gives a wrong number");
  return expected;
}

using qm::test::file_faults::call;
using qm::test::file_faults::fault;

// The faults the input plans for the store.
void plan_store_faults(const header& h) {
  static constexpr int errors[] = {ENOSPC, EIO, EFBIG, ENOSPC};
  const int error = errors[h.refusals & 3u];
  const int at = 1 + h.fault_at % 4;
  fault main{.at = 0};
  fault second{.at = 0};
  switch (static_cast<store_fault>(h.fault_kind % 8u)) {
    case failing_write:
      main = {.kind = call::pwrite, .at = at, .error = error};
      break;
    case failing_cut:
      main = {.kind = call::ftruncate, .at = at, .error = error};
      break;
    case failing_sync:
      main = {.kind = call::fsync, .at = at, .error = error};
      break;
    case failing_link:
      main = {.kind = call::linkat, .at = at, .error = error};
      break;
    case failing_rename:
      main = {.kind = call::rename, .at = at, .error = error};
      break;
    case short_write:
      main = {.kind = call::pwrite, .at = at, .error = error, .short_write = true};
      break;
    case short_then_failing_write:
      main = {.kind = call::pwrite, .at = at, .error = error, .short_write = true};
      second = {.kind = call::pwrite, .at = at + 1, .error = error};
      break;
    default:
      break;
  }
  const fault none{.at = 0};
  const fault no_unnamed{
      .kind = call::open, .open_flags = O_TMPFILE, .every = true, .error = EOPNOTSUPP};
  const fault no_links{.kind = call::linkat, .every = true, .error = EPERM};
  qm::test::file_faults::plan({main, second, (h.refusals & 4u) != 0 ? no_unnamed : none,
                               (h.refusals & 8u) != 0 ? no_links : none});
}

bool planned_a_fault(const header& h) { return h.fault_kind % 8u != no_fault; }

// After a store that a fault hit: the old text, the new one, or the new one
// followed by a line end and what the cut did not remove yet.
bool old_or_new(const std::string& content, std::string_view old_content, const std::string& form,
                bool had_file) {
  if (content == form || (had_file && content == old_content)) return true;
  const std::string stop = form.back() == '\n' ? form : form + "\n";
  return had_file && content.size() <= std::max(old_content.size(), stop.size()) &&
         content.rfind(stop, 0) == 0;
}

// Ends the context as the input says and checks the stored file: the file
// holds exactly the number in its form (or, after a fault, the old or the
// new number); without storing, the file is as it was. A dangling link is
// never followed.
void end_and_check(const run& r, quillmark_ctx* ctx, const fs::path& file,
                   const std::string& form) {
  const bool stores = (r.h.flags & store) != 0;
  if (stores) {
    plan_store_faults(r.h);
    quillmark_exit(ctx);
    qm::test::file_faults::clear();
  } else {
    quillmark_free(ctx);
  }
  const bool faulted = stores && planned_a_fault(r.h);
  const fs::path target = places().away / "target";
  switch (r.seq_kind) {
    case absent:
      if (!stores) {
        if (fs::exists(file)) violated("a file appeared without a store");
      } else if (faulted ? fs::exists(file) && content_of(file) != form
                         : content_of(file) != form) {
        violated("stored file is wrong");
      }
      break;
    case regular: {
      const std::string content = content_of(file);
      if (!stores   ? content != r.seq_content
          : faulted ? !old_or_new(content, r.seq_content, form, true)
                    : content != form) {
        violated("stored file is wrong");
      }
      break;
    }
    case directory:
      if (!fs::is_directory(file)) violated("the directory was replaced");
      break;
    default:
      if (fs::exists(target)) violated("a dangling link was followed");
      if (!fs::is_symlink(file)) violated("the dangling link was replaced");
      break;
  }
}

// Only the places of this run exist in the scratch directory.
void check_nothing_else(const std::set<std::string>& allowed_events) {
  const layout& l = places();
  for (const auto& entry : fs::directory_iterator(l.root)) {
    const fs::path& p = entry.path();
    if (p != l.events && p != l.maxima && p != l.away && p != l.legacy) {
      violated("a file appeared outside the event directories");
    }
  }
  for (const auto& entry : fs::directory_iterator(l.events)) {
    if (allowed_events.count(entry.path().filename().string()) == 0) {
      violated("an unexpected file appeared in the sequence directory");
    }
  }
}

bool names_event_file(const std::string& id) {
  return id.find('/') == std::string::npos && id != "." && id != "..";
}

void keyed(const run& r) {
  const layout& l = places();
  const bool usable_id = names_event_file(r.id);
  const bool seq_name_fits = r.id.size() + 4 <= name_max;
  const bool max_name_fits = r.id.size() + 7 <= name_max;
  const fs::path seq_file = l.events / (r.id + ".seq");
  const fs::path max_file = l.maxima / (r.id + ".maxseq");
  const fs::path target = l.away / "target";
  const file_kind seq_kind = usable_id && seq_name_fits ? r.seq_kind : absent;
  if (seq_kind != absent) place(seq_file, seq_kind, r.seq_content, target);
  if (usable_id && max_name_fits && r.max_kind != from_variable) {
    place(max_file, r.max_kind, r.maximum_text, target);
  }
  if (r.max_kind == from_variable) {
    setenv("QUILLMARK_MAXSEQ", r.maximum_text.c_str(), 1);
  } else {
    unsetenv("QUILLMARK_MAXSEQ");
  }

  std::optional<uint32_t> number = 1;
  if (seq_kind == regular) number = scanned_number(r.seq_content, "NUMBER=");
  if (seq_kind == directory || !usable_id || !seq_name_fits) number = std::nullopt;
  uint32_t maximum = 0;
  if (r.max_kind == from_variable) {
    maximum = camera_strtoul(r.maximum_text);
  } else if (r.max_kind == regular && usable_id && max_name_fits) {
    maximum = scanned_number(r.maximum_text, "MAX=").value_or(0);
  }

  quillmark_ctx* ctx =
      quillmark_init_event_name("Front", r.id.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  if ((ctx != nullptr) != number.has_value()) {
    violated(ctx != nullptr ? "constructed over an unusable file" : "construction failed");
  }
  if (ctx != nullptr) {
    if (ctx->sequence_number != *number) violated("loaded a wrong number");
    if (ctx->max_sequence_number != maximum) violated("loaded a wrong maximum");
    if (ctx->seq_file_path == nullptr || seq_file != ctx->seq_file_path ||
        ctx->seq_file_keyed != 1) {
      violated("wrong sequence file");
    }
    const uint32_t last = final_number(r, ctx);
    run effective = r;
    effective.seq_kind = seq_kind;
    end_and_check(effective, ctx, seq_file, "NUMBER=" + std::to_string(last));
  }
  std::set<std::string> allowed;
  if (usable_id && seq_name_fits) allowed.insert(seq_file.filename().string());
  check_nothing_else(allowed);
  unsetenv("QUILLMARK_MAXSEQ");
}

void legacy(const run& r) {
  const layout& l = places();
  place(l.legacy, r.seq_kind, r.seq_content, l.away / "target");
  setenv("SEQNUM_FILE", l.legacy.c_str(), 1);
  if (r.max_kind == from_variable) {
    setenv("MAXSEQ", r.maximum_text.c_str(), 1);
  } else {
    unsetenv("MAXSEQ");
  }
  quillmark_ctx* ctx = quillmark_init();
  if (ctx == nullptr) violated("legacy construction failed");
  const uint32_t number = r.seq_kind == regular ? scanned_number(r.seq_content, "").value_or(1) : 1;
  if (ctx->sequence_number != number) violated("loaded a wrong legacy number");
  const uint32_t maximum = r.max_kind == from_variable ? camera_strtoul(r.maximum_text) : 0;
  if (ctx->max_sequence_number != maximum) violated("loaded a wrong legacy maximum");
  if (ctx->seq_file_keyed != 0 || ctx->seq_file_path == nullptr || l.legacy != ctx->seq_file_path) {
    violated("wrong legacy file");
  }
  if (r.seq_kind == regular &&
      (fs::status(l.legacy).permissions() & fs::perms::all) != static_cast<fs::perms>(0666)) {
    violated("the legacy file was not made world-writable");
  }
  const uint32_t last = final_number(r, ctx);
  end_and_check(r, ctx, l.legacy, std::to_string(last) + "\n");
  check_nothing_else({});
  unsetenv("SEQNUM_FILE");
  unsetenv("MAXSEQ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  qm::fuzz::fuzz_input in(data, size);
  run r{};
  r.h = in.header<header>();
  r.seq_kind = static_cast<file_kind>(r.h.seq_kind % 4u);
  r.max_kind = static_cast<file_kind>(r.h.max_kind % 5u);
  r.id = in.text();
  r.maximum_text = in.text().substr(0, 32);  // a variable's values stay few and short
  r.seq_content = in.rest();
  unsetenv("QUILLMARK_EVENTNAME");
  if ((r.h.legacy & 1u) != 0) {
    legacy(r);
  } else {
    keyed(r);
  }
  const layout& l = places();
  for (const fs::path& dir : {l.events, l.maxima, l.away}) qm::fuzz::empty_dir(dir);
  std::error_code ignored_error;
  fs::remove_all(l.legacy, ignored_error);
  return 0;
}
