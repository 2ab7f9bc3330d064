// SPDX-License-Identifier: MIT
// vaultline: publishes and reads values of the stand-in status cache, as the
// camera's services would publish them.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "options.hpp"
#include "store.hpp"

namespace {

using vaultline::entry;
using vaultline::group;

// Runs one command on the group files of the store. main parses the options before the command
// name, then those after it, and passes the remaining operands to the matching entry of commands.
// The run functions check their operands, call the store and return an exit status. The helpers
// that report an error return a status as well, so a caller reports and leaves in one expression.
// Those that explain a store error read errno, so they must be called right after the store call
// that failed.
enum exit_status { done = 0, not_found = 1, bad_usage = 2 };

void print_usage(std::FILE* out) {
  std::fputs(
      "usage: vaultline set GROUP KEY TYPE VALUE [KEY TYPE VALUE ...]\n"
      "       vaultline get GROUP [KEY ...]\n"
      "       vaultline unset GROUP [KEY ...]\n"
      "       vaultline list\n"
      "       vaultline [COMMAND] -h | --help | --version\n"
      "\n"
      "  set    stores the keys in GROUP, replacing the group file in one step;\n"
      "         TYPE is float, int, uint or text\n"
      "  get    prints every key of GROUP as TYPE KEY=VALUE, or the value of each KEY\n"
      "  unset  removes the keys, or the whole group without a KEY\n"
      "  list   prints the names of the groups\n"
      "\n"
      "Options come before the command's operands; a GROUP that starts with \"-\"\n"
      "follows \"--\". The store is the folder named by VAULTLINE_DIR (default\n"
      "/run/vaultline).\n"
      "Exit status: 0 done, 1 no such group or key, a group that cannot be read\n"
      "(set then keeps it as it is), or the store failed, 2 bad usage, group name,\n"
      "key, type or value.\n",
      out);
}

const tool_options::command vaultline_command{"vaultline", {}, print_usage, true};

// An empty value selects the form without one, so a group name given as "" is reported by the
// message alone. The string copy is there because a string_view need not be zero-terminated; it
// lives until the call returns.
int usage_error(const char* message, std::string_view value = {}) {
  if (value.empty()) return tool_options::usage_error(vaultline_command, message);
  return tool_options::usage_error(vaultline_command, message, std::string(value).c_str());
}

// Names with the temporary prefix are refused because list_groups skips them: a group stored under
// one would never be listed.
bool usable_group_name(std::string_view name) {
  return vaultline::valid_group_name(name) && !name.starts_with(vaultline::temporary_prefix);
}

// Gives the first match, as a pointer into keys that holds only until the vector changes.
entry* find(group& keys, std::string_view key) {
  for (entry& e : keys) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

int store_failed(std::string_view name) {
  std::fprintf(stderr, "vaultline: cannot store group '%.*s' in %s: %s\n",
               static_cast<int>(name.size()), name.data(), vaultline::store_dir().c_str(),
               std::strerror(errno));
  return not_found;
}

// A group that read_group could not give, errno saying why.
int no_group(std::string_view name) {
  // Saved first, because the calls that build the message may change errno.
  const int error = errno;
  if (error != ENOENT) {
    std::fprintf(stderr, "vaultline: cannot read group '%.*s' in %s: %s\n",
                 static_cast<int>(name.size()), name.data(), vaultline::store_dir().c_str(),
                 std::strerror(error));
  } else {
    std::fprintf(stderr, "vaultline: no group '%.*s'\n", static_cast<int>(name.size()),
                 name.data());
  }
  return not_found;
}

int no_key(std::string_view name, std::string_view key) {
  std::fprintf(stderr, "vaultline: group '%.*s' has no key '%.*s'\n", static_cast<int>(name.size()),
               name.data(), static_cast<int>(key.size()), key.data());
  return not_found;
}

// set GROUP KEY TYPE VALUE...: every triple is checked before anything is stored.
int run_set(int argc, char** argv) {
  // argc counts GROUP, so one triple gives 4 and two give 7. The test for less than 4 is needed
  // too: GROUP alone leaves 0 triples, which the remainder would let pass.
  if (argc < 4 || (argc - 1) % 3 != 0) return usage_error("set needs GROUP and KEY TYPE VALUE");
  const std::string_view name = argv[0];
  if (!usable_group_name(name)) return usage_error("not a group name", name);
  group changes;
  for (int i = 1; i < argc; i += 3) {
    const std::string_view key = argv[i];
    const std::optional<vaultline::value_type> type = vaultline::parse_type(argv[i + 1]);
    const std::string_view value = argv[i + 2];
    if (!vaultline::valid_key(key))
      return usage_error("not a key (empty, or with = or a line break)", key);
    if (!type) return usage_error("not a type (float, int, uint or text)", argv[i + 1]);
    // number_bits gives nothing for text, so text has to be let through before it is asked. A uint
    // of "-1" is refused here.
    if (*type != vaultline::value_type::text && !vaultline::number_bits(*type, value)) {
      std::fprintf(stderr, "vaultline: '%s' is not a value of type %s\n", argv[i + 2], argv[i + 1]);
      return bad_usage;
    }
    // The spelling is stored, not the parsed number: an int given as "+5" stays "+5" in the file.
    changes.push_back(entry{std::string(key), *type, std::string(value)});
  }
  return vaultline::update_group(name, changes) ? done : store_failed(name);
}

// The stored group that get and unset name first; nothing, with the exit
// status that says why, when there is none.
std::optional<group> named_group(int argc, char** argv, const char* usage, int& status) {
  // Tested before argv[0] is read, since without operands there is no such element.
  if (argc < 1) {
    status = usage_error(usage);
    return std::nullopt;
  }
  const std::string_view name = argv[0];
  if (!usable_group_name(name)) {
    status = usage_error("not a group name", name);
    return std::nullopt;
  }
  std::optional<group> keys = vaultline::read_group(name);
  // status is written only on failure; otherwise it keeps the value the caller gave it.
  if (!keys) status = no_group(name);
  return keys;
}

int run_get(int argc, char** argv) {
  int status = done;
  std::optional<group> keys = named_group(argc, argv, "get needs GROUP", status);
  if (!keys) return status;
  const std::string_view name = argv[0];
  if (argc == 1) {
    for (const entry& e : *keys) std::printf("%s\n", vaultline::format_line(e).c_str());
    return done;
  }
  // A missing key does not end the loop: the other values are still printed, and the status
  // becomes 1.
  for (int i = 1; i < argc; ++i) {
    if (const entry* e = find(*keys, argv[i])) {
      const std::string line = vaultline::format_line(*e);
      // Neither a type nor a key holds "=", so the first one ends the key: "float PAN_DEG=-12.5"
      // prints "-12.5". A text is printed still escaped, so each value stays on one line.
      std::printf("%s\n", line.c_str() + line.find('=') + 1);
    } else {
      status = no_key(name, argv[i]);
    }
  }
  return status;
}

int run_unset(int argc, char** argv) {
  int status = done;
  std::optional<group> keys = named_group(argc, argv, "unset needs GROUP", status);
  if (!keys) return status;
  const std::string_view name = argv[0];
  // Without a KEY the group is emptied, the loop below has nothing to do, and write_group removes
  // the file.
  if (argc == 1) keys->clear();
  for (int i = 1; i < argc; ++i) {
    // The size before and after tells whether the key was there. A key named twice is therefore
    // reported as missing the second time.
    const std::size_t before = keys->size();
    std::erase_if(*keys, [&](const entry& e) { return e.key == argv[i]; });
    if (keys->size() == before) status = no_key(name, argv[i]);
  }
  // Written even when some keys were missing, so those found are still removed. Removing the last
  // key deletes the group file.
  if (!vaultline::write_group(name, *keys)) return store_failed(name);
  return status;
}

int run_list(int argc) {
  if (argc != 0) return usage_error("list takes no arguments");
  for (const std::string& name : vaultline::list_groups()) std::printf("%s\n", name.c_str());
  return done;
}

// The options of argv (-h, --help, --version, "--"), then the operands.
std::optional<int> operands_of(int argc, char** argv, std::vector<const char*>& operands) {
  const auto no_options = [](int, const char*) -> std::optional<int> { return std::nullopt; };
  return tool_options::parse(vaultline_command, argc, argv, no_options, operands);
}

struct command {
  std::string_view name;
  int (*run)(int argc, char** argv);
};

// main compares names with this table. The lambda drops argv, as run_list needs only the count;
// having no captures, it converts to the plain function pointer.
const command commands[] = {
    {"set", run_set},
    {"get", run_get},
    {"unset", run_unset},
    {"list", [](int argc, char**) { return run_list(argc); }},
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> words;
  if (const auto status = operands_of(argc, argv, words)) return *status;
  if (words.empty()) {
    print_usage(stderr);
    return bad_usage;
  }
  const std::string_view name = words.front();
  if (name == "help") {  // kept for scripts that asked so
    print_usage(stdout);
    return tool_options::finish_output("vaultline", done);
  }
  // The command's own options come right after its name.
  const int first = argc - static_cast<int>(words.size());
  std::vector<const char*> operands;
  // The command name now stands where the program name stood in the first parse. For "vaultline
  // set G K int 5", argc is 6 and words holds 5, so first is 1.
  if (const auto status = operands_of(argc - first, argv + first, operands)) return *status;
  std::vector<char*> args;
  // The run functions take char** as main does, but only read the texts, so dropping const changes
  // nothing.
  for (const char* operand : operands) args.push_back(const_cast<char*>(operand));
  for (const command& c : commands) {
    if (name == c.name) {
      // args holds the operands alone: argv[0] in a run function is GROUP, not a program name.
      const int status = c.run(static_cast<int>(args.size()), args.data());
      return tool_options::finish_output("vaultline", status);
    }
  }
  return usage_error("unknown command", name);
}
