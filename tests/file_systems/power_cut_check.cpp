// SPDX-License-Identifier: MIT
#include "power_cut_check.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <quillmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>

#include "context/stored_number.hpp"
#include "platform/paths.hpp"
#include "store_notes.hpp"
#include "support/temp_dir.hpp"

namespace qm::test::power_cuts {
namespace {

// A file's text for a message, line ends shown as \n, cut at 40 bytes.
std::string shown(const std::string& text) {
  std::string out = "\"";
  for (const char c : text.substr(0, 40)) {
    if (c == '\n') {
      out += "\\n";
    } else if (c >= ' ' && c < 127) {
      out += c;
    } else {
      out += "\\" + std::to_string(static_cast<unsigned char>(c));
    }
  }
  return out + (text.size() > 40 ? "...\"" : "\"");
}

std::string values_of(const std::set<std::string>& values) {
  std::string text;
  for (const std::string& v : values) text += (text.empty() ? "" : " or ") + v;
  return text;
}

quillmark_ctx* construct(const std::string& path, bool keyed) {
  if (keyed) {
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string id = name.substr(0, name.size() - 4);  // without ".seq"
    return quillmark_init_event_name("Front", id.c_str(), nullptr, nullptr, nullptr, nullptr,
                                     nullptr);
  }
  setenv("SEQNUM_FILE", path.c_str(), 1);
  quillmark_ctx* ctx = quillmark_init();
  unsetenv("SEQNUM_FILE");
  return ctx;
}

// What the lab's removal may leave of a file on fs besides its old number
// and no file: vfat's torn unlink, an empty file.
bool torn_removal(const std::string& fs, const struct stat& st,
                  const std::set<std::string>& values) {
  return fs == "vfat" && values.count("removing") != 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

// One file: its value is allowed, and a constructor reads it. The context
// is handed back in ctx, to be stored again as the next run would.
std::string check_file(const std::string& path, bool keyed, const std::set<std::string>& values,
                       quillmark_ctx*& ctx) {
  struct stat st {};
  const bool exists = lstat(path.c_str(), &st) == 0;
  std::uint32_t number = 1;
  if (!exists) {
    if (values.count("-") == 0) return "missing, not " + values_of(values);
  } else {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const int converted = fd < 0 ? 0 : qm::scan_stored_number(fd, keyed ? "NUMBER=" : "", &number);
    if (fd >= 0) close(fd);
    const std::string text = shown(read_file(path));
    if (converted != 1) return "holds " + text + ", no number";
    if (values.count(std::to_string(number)) == 0) {
      return "holds " + text + ", not " + values_of(values);
    }
  }
  ctx = construct(path, keyed);
  if (ctx == nullptr) return "construction failed (" + shown(read_file(path)) + ")";
  if (ctx->sequence_number != number) {
    return "constructed " + std::to_string(ctx->sequence_number) + " from " +
           shown(read_file(path));
  }
  return "";
}

}  // namespace

verdict check_stores(const std::string& mount_point, const std::string& allowed,
                     const std::string& fs) {
  static std::string sequence_dir;
  sequence_dir = mount_point + "event/";
  qm::paths::sequence_dir = sequence_dir.c_str();
  qm::paths::maximum_dir = sequence_dir.c_str();
  for (const char* v : {"QUILLMARK_MAXSEQ", "QUILLMARK_EVENTNAME", "MAXSEQ", "SEQNUM_FILE"})
    unsetenv(v);
  const auto files = parse_allowed(allowed);
  std::string wrong;
  std::string removal;
  // One store in each directory, as the next run would make it, removes
  // what killed stores left there; the others are freed.
  std::map<bool, quillmark_ctx*> to_store;
  for (const auto& [file, values] : files) {
    const bool keyed = file.rfind("event/", 0) == 0;
    quillmark_ctx* ctx = nullptr;
    struct stat st {};
    if (lstat((mount_point + file).c_str(), &st) == 0 && torn_removal(fs, st, values)) {
      removal += (removal.empty() ? "" : "; ") + file + " empty";
      continue;
    }
    const std::string why = check_file(mount_point + file, keyed, values, ctx);
    if (!why.empty()) wrong += (wrong.empty() ? "" : "; ") + file + " " + why;
    if (ctx == nullptr) continue;
    if (why.empty() && to_store.count(keyed) == 0) {
      to_store[keyed] = ctx;
    } else {
      quillmark_free(ctx);
    }
  }
  for (const auto& [keyed, ctx] : to_store) quillmark_exit(ctx);
  for (const char* dir : {"event", "legacy"}) {
    DIR* d = opendir((mount_point + dir).c_str());
    if (d == nullptr) continue;
    while (const dirent* e = readdir(d)) {
      const std::string relative = std::string(dir) + "/" + e->d_name;
      if (e->d_name[0] == '.' && (e->d_name[1] == '\0' || std::string(e->d_name) == "..")) continue;
      if (files.count(relative) == 0) wrong += (wrong.empty() ? "" : "; ") + relative + " left";
    }
    closedir(d);
  }
  return {wrong, removal};
}

}  // namespace qm::test::power_cuts
