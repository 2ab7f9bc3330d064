// SPDX-License-Identifier: MIT
// The camera's status cache (libvaultline) and configuration file parser
// (libbrindle) for the quillmark tool and quillmark.cgi, loaded when a code
// first asks one of them instead of at every start: the camera's kernel
// maps, relocates and pages in neither for a run whose template needs
// neither. The library's archive calls these four functions as it calls
// the libraries; each loads its library by the SONAME that the build links
// (QUILLMARK_*_SONAME, as libquillmark.so.1 needs it), looks the real
// function up once and hands the call on. A library that cannot be loaded
// is said once on standard error, and its calls then fail as they do when
// what they read is not there: the status cache delivers no key, the
// configuration file does not open.
#include <brindle.h>
#include <dlfcn.h>
#include <errno.h>  // program_invocation_short_name
#include <vaultline.h>

#include <cstdio>

namespace {

// One of the camera's libraries, loaded at the first look-up of a function
// (tried once: a library that is not there is said once). The tools run
// one thread, so nothing here is locked.
class camera_library {
 public:
  constexpr camera_library(const char* soname, const char* what) : soname_(soname), what_(what) {}

  // The address of the function called name, or nullptr (said on standard
  // error) when the library cannot be loaded or has no such function.
  void* function(const char* name) {
    if (!tried_) {
      tried_ = true;
      handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
      if (handle_ == nullptr) cannot("load");
    }
    if (handle_ == nullptr) return nullptr;
    void* address = dlsym(handle_, name);
    if (address == nullptr) cannot("use");
    return address;
  }

 private:
  void cannot(const char* what_failed) const {
    // The loader's text names the library and why ("libvaultline.so.1:
    // cannot open shared object file: No such file or directory").
    std::fprintf(stderr, "%s: cannot %s %s: %s\n", program_invocation_short_name, what_failed,
                 what_, dlerror());
  }

  const char* soname_;
  const char* what_;
  void* handle_ = nullptr;
  bool tried_ = false;
};

// A function of a camera library, looked up at its first call.
template <typename F>
class camera_function {
 public:
  constexpr camera_function(camera_library& library, const char* name)
      : library_(library), name_(name) {}

  F* get() {
    if (!looked_up_) {
      looked_up_ = true;
      real_ = reinterpret_cast<F*>(library_.function(name_));
    }
    return real_;
  }

 private:
  camera_library& library_;
  const char* name_;
  F* real_ = nullptr;
  bool looked_up_ = false;
};

camera_library status_cache{QUILLMARK_STATUS_CACHE_SONAME, "the status cache"};
camera_library config_parser{QUILLMARK_CONFIG_PARSER_SONAME, "the configuration file parser"};

camera_function<decltype(vl_get_group)> real_vl_get_group{status_cache, "vl_get_group"};
camera_function<decltype(brindle_opencfg)> real_opencfg{config_parser, "brindle_opencfg"};
camera_function<decltype(brindle_getcfg)> real_getcfg{config_parser, "brindle_getcfg"};
camera_function<decltype(brindle_closecfg)> real_closecfg{config_parser, "brindle_closecfg"};

}  // namespace

int vl_get_group(const char* group, vl_item** items, int flags) {
  auto* real = real_vl_get_group.get();
  return real != nullptr ? real(group, items, flags) : 0;  // no key delivered
}

int brindle_opencfg(const char* path) {
  auto* real = real_opencfg.get();
  return real != nullptr ? real(path) : 0;  // not opened
}

brindle_entry* brindle_getcfg() {
  auto* real = real_getcfg.get();
  return real != nullptr ? real() : nullptr;  // no entry left
}

int brindle_closecfg() {
  auto* real = real_closecfg.get();
  return real != nullptr ? real() : -1;  // no file was open
}
