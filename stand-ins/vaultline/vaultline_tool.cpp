// vaultline: publishes and reads values of the stand-in status cache, as the
// camera's services would publish them.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "store.hpp"

namespace {

using vaultline::entry;
using vaultline::group;

enum exit_status { done = 0, not_found = 1, bad_usage = 2 };

void print_usage(std::FILE* out) {
  std::fputs(
      "usage: vaultline set GROUP KEY TYPE VALUE [KEY TYPE VALUE ...]\n"
      "       vaultline get GROUP [KEY ...]\n"
      "       vaultline unset GROUP [KEY ...]\n"
      "       vaultline list\n"
      "\n"
      "  set    stores the keys in GROUP, replacing the group file in one step;\n"
      "         TYPE is float, int, uint or text\n"
      "  get    prints every key of GROUP as TYPE KEY=VALUE, or the value of each KEY\n"
      "  unset  removes the keys, or the whole group without a KEY\n"
      "  list   prints the names of the groups\n"
      "\n"
      "The store is the folder named by VAULTLINE_DIR (default /run/vaultline).\n"
      "Exit status: 0 done, 1 no such group or key, or the store failed,\n"
      "2 bad usage, group name, key, type or value.\n",
      out);
}

int usage_error(const char* message, std::string_view value = {}) {
  std::fprintf(stderr, "vaultline: %s", message);
  if (!value.empty())
    std::fprintf(stderr, ": '%.*s'", static_cast<int>(value.size()), value.data());
  std::fputs("\nTry 'vaultline --help'.\n", stderr);
  return bad_usage;
}

bool usable_group_name(std::string_view name) {
  return vaultline::valid_group_name(name) && !name.starts_with(vaultline::temporary_prefix);
}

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

int no_group(std::string_view name) {
  std::fprintf(stderr, "vaultline: no group '%.*s'\n", static_cast<int>(name.size()), name.data());
  return not_found;
}

int no_key(std::string_view name, std::string_view key) {
  std::fprintf(stderr, "vaultline: group '%.*s' has no key '%.*s'\n", static_cast<int>(name.size()),
               name.data(), static_cast<int>(key.size()), key.data());
  return not_found;
}

// set GROUP KEY TYPE VALUE...: every triple is checked before anything is stored.
int run_set(int argc, char** argv) {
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
    if (*type != vaultline::value_type::text && !vaultline::number_bits(*type, value)) {
      std::fprintf(stderr, "vaultline: '%s' is not a value of type %s\n", argv[i + 2], argv[i + 1]);
      return bad_usage;
    }
    changes.push_back(entry{std::string(key), *type, std::string(value)});
  }
  group keys = vaultline::read_group(name).value_or(group{});
  for (entry& change : changes) {
    if (entry* old = find(keys, change.key)) {
      *old = std::move(change);
    } else {
      keys.push_back(std::move(change));
    }
  }
  return vaultline::write_group(name, keys) ? done : store_failed(name);
}

// The stored group that get and unset name first; nothing, with the exit
// status that says why, when there is none.
std::optional<group> named_group(int argc, char** argv, const char* usage, int& status) {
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
  for (int i = 1; i < argc; ++i) {
    if (const entry* e = find(*keys, argv[i])) {
      const std::string line = vaultline::format_line(*e);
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
  if (argc == 1) keys->clear();
  for (int i = 1; i < argc; ++i) {
    const std::size_t before = keys->size();
    std::erase_if(*keys, [&](const entry& e) { return e.key == argv[i]; });
    if (keys->size() == before) status = no_key(name, argv[i]);
  }
  if (!vaultline::write_group(name, *keys)) return store_failed(name);
  return status;
}

int run_list(int argc) {
  if (argc != 0) return usage_error("list takes no arguments");
  for (const std::string& name : vaultline::list_groups()) std::printf("%s\n", name.c_str());
  return done;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    print_usage(stderr);
    return bad_usage;
  }
  const std::string_view command = argv[1];
  int status;
  if (command == "set") {
    status = run_set(argc - 2, argv + 2);
  } else if (command == "get") {
    status = run_get(argc - 2, argv + 2);
  } else if (command == "unset") {
    status = run_unset(argc - 2, argv + 2);
  } else if (command == "list") {
    status = run_list(argc - 2);
  } else if (command == "--help" || command == "-h" || command == "help") {
    print_usage(stdout);
    status = done;
  } else {
    status = usage_error("unknown command", command);
  }
  if (std::fflush(stdout) != 0 && status == done) status = not_found;
  return status;
}
