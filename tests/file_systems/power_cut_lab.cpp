// SPDX-License-Identifier: MIT
// The box's half of the power-cut lab (scripts/power-cuts runs it, as root,
// in the camera in a box).
//   power_cut_lab record --fs FS --data IMAGE --log LOG [WORKLOAD]
//       The lab's stores (power_cut_workload.hpp) on IMAGE, a file system
//       the host made, mounted through a dm-log-writes device that logs
//       every write, flush and note of them into LOG, as they complete.
//   power_cut_lab check --fs FS --queue DIR [--box I/K]
//       Each disk state the host replayed from such a log and repaired
//       (power_cut_replay) mounted and checked (power_cut_check.hpp), until
//       the host says "end": answers "N ok", "N bad: WHY", or "N removal:
//       WHAT" where only the lab's own removal left what it may. With --box,
//       only the states whose N is I-1 modulo K (K boxes share them).
//   power_cut_lab flash --fs FS --mount-point MP --progress DIR [WORKLOAD]
//       After a power cut of the box: checks the flash file system at MP
//       against the notes in DIR (each a line of DIR/progress-WHO that the
//       host had before the cut), appends the answer to DIR/results, says
//       "storing" and stores until the box is cut again.
// WORKLOAD: [--kinds first,growing,...] [--keyed-only | --legacy-only]
//           [--rounds N] [--plant FAULT] [--provoke] [--fill-journal]
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "device_mapper.hpp"
#include "power_cut_check.hpp"
#include "power_cut_workload.hpp"
#include "store_notes.hpp"

namespace {

namespace power_cuts = qm::test::power_cuts;
namespace device_mapper = qm::test::device_mapper;

struct options {
  std::string command;
  std::string fs;
  std::string data;
  std::string log;
  std::string queue;
  std::string progress;
  int box = 0;  // this box's share of the states: N % boxes == box
  int boxes = 1;
  power_cuts::workload_options workload;
};

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "power_cut_lab: %s\n", why.c_str());
  std::exit(2);
}

// A loop device for a file; its path.
std::string attach_loop(const std::string& file) {
  const int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  const int n = control < 0 ? -1 : ioctl(control, LOOP_CTL_GET_FREE);
  if (control >= 0) close(control);
  if (n < 0) fail(std::string("no free loop device: ") + std::strerror(errno));
  const std::string device = "/dev/loop" + std::to_string(n);
  const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
  const int loop = open(device.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 || loop < 0 || ioctl(loop, LOOP_SET_FD, fd) != 0)
    fail("cannot attach " + file + " to " + device + ": " + std::strerror(errno));
  close(fd);
  close(loop);
  return device;
}

void detach_loop(const std::string& device) {
  const int loop = open(device.c_str(), O_RDWR | O_CLOEXEC);
  if (loop < 0) return;
  ioctl(loop, LOOP_CLR_FD, 0);
  close(loop);
}

int record(const options& opt) {
  const std::string mount_point = "/tmp/power-cut";
  mkdir(mount_point.c_str(), 0755);
  const std::string data = attach_loop(opt.data);
  const std::string log = attach_loop(opt.log);
  std::string node;
  if (const int error = device_mapper::create_log_writes("power-cut", data, log, node); error != 0)
    fail(std::string("cannot make the log-writes device: ") + std::strerror(error));
  if (mount(node.c_str(), mount_point.c_str(), opt.fs.c_str(), 0, nullptr) != 0)
    fail("cannot mount " + opt.fs + ": " + std::strerror(errno));
  int notes = 0;
  power_cuts::workload_options workload = opt.workload;
  workload.mount_point = mount_point + "/";
  const int failed =
      power_cuts::run_workload(workload, [&](const std::string&, const std::string& note) {
        if (device_mapper::mark("power-cut", note) == 0) ++notes;
      });
  if (umount(mount_point.c_str()) != 0)
    fail(std::string("cannot unmount: ") + std::strerror(errno));
  device_mapper::remove("power-cut");
  detach_loop(log);
  detach_loop(data);
  std::printf("record %s: %d notes logged, %d failed constructions\n", opt.fs.c_str(), notes,
              failed);
  return failed == 0 ? 0 : 1;
}

// Appends a line to a file on the host (each write reaches it before it
// returns: the box's shared folders are not cached).
void append_line(const std::string& path, const std::string& line) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) fail(path + ": " + std::strerror(errno));
  const std::string text = line + "\n";
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    fail(path + ": " + std::strerror(errno));
  close(fd);
}

// One state: the image mounted, checked, unmounted; "ok", "bad: WHY" or
// "removal: WHAT" (the stores sound, the lab's removal torn).
std::string check_image(const std::string& fs, const std::string& image,
                        const std::string& allowed) {
  const std::string mount_point = "/tmp/power-cut-state";
  mkdir(mount_point.c_str(), 0755);
  const std::string loop = attach_loop(image);
  std::string answer;
  if (mount(loop.c_str(), mount_point.c_str(), fs.c_str(), 0, nullptr) != 0) {
    answer = std::string("bad: cannot mount: ") + std::strerror(errno);
  } else {
    const power_cuts::verdict v = power_cuts::check_stores(mount_point + "/", allowed, fs);
    answer = !v.wrong.empty()     ? "bad: " + v.wrong
             : !v.removal.empty() ? "removal: " + v.removal
                                  : "ok";
    if (umount(mount_point.c_str()) != 0) umount2(mount_point.c_str(), MNT_DETACH);
  }
  detach_loop(loop);
  return answer;
}

int check_queue(const options& opt) {
  const std::string states = opt.queue + "/states";
  std::streamoff offset = 0;
  int checked = 0;
  int bad = 0;
  for (;;) {
    std::ifstream in(states);
    in.seekg(offset);
    std::string line;
    bool progressed = false;
    while (std::getline(in, line) && !in.eof()) {
      offset = in.tellg();
      progressed = true;
      if (line == "end") {
        std::printf("check %s: %d states, %d bad\n", opt.queue.c_str(), checked, bad);
        return 0;
      }
      std::istringstream fields(line);
      std::string n;
      std::string name;
      std::string allowed;
      std::getline(fields, n, '\t');
      std::getline(fields, name, '\t');
      std::getline(fields, allowed);
      if (std::stoi(n) % opt.boxes != opt.box) continue;
      const std::string image = opt.queue + "/" + n + ".img";
      const std::string answer = check_image(opt.fs, image, allowed);
      unlink(image.c_str());
      append_line(opt.queue + "/results", n + " " + answer);
      ++checked;
      bad += answer.rfind("bad", 0) == 0;
    }
    if (!progressed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int flash(const options& opt) {
  qm::test::store_notes notes;
  int taken = 0;
  for (const char* who : {"main", "other"}) {
    std::ifstream in(opt.progress + "/progress-" + who);
    for (std::string line; std::getline(in, line);) taken += notes.take(line);
  }
  if (taken > 0) {
    // No flash file system's unlink leaves an empty file: a removal there is
    // judged as a store is.
    const std::string wrong =
        power_cuts::check_stores(opt.workload.mount_point, notes.allowed(), opt.fs).wrong;
    append_line(opt.progress + "/results", wrong.empty() ? "ok" : "bad: " + wrong);
    std::printf("checked after the cut: %s\n", wrong.empty() ? "ok" : wrong.c_str());
  }
  std::printf("storing\n");
  std::fflush(stdout);
  power_cuts::workload_options workload = opt.workload;
  workload.rounds = 0;
  return power_cuts::run_workload(workload, [&](const std::string& who, const std::string& note) {
    append_line(opt.progress + "/progress-" + who, note);
  });
}

bool parse(int argc, char** argv, options& opt) {
  if (argc < 2) return false;
  opt.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--keyed-only") {
      opt.workload.legacy = false;
    } else if (arg == "--legacy-only") {
      opt.workload.keyed = false;
    } else if (arg == "--provoke") {
      opt.workload.provoke = true;
    } else if (arg == "--fill-journal") {
      opt.workload.fill_journal = true;
    } else if (has_value && arg == "--fs") {
      opt.fs = argv[++i];
    } else if (has_value && arg == "--data") {
      opt.data = argv[++i];
    } else if (has_value && arg == "--log") {
      opt.log = argv[++i];
    } else if (has_value && arg == "--queue") {
      opt.queue = argv[++i];
    } else if (has_value && arg == "--box") {
      if (std::sscanf(argv[++i], "%d/%d", &opt.box, &opt.boxes) != 2 || opt.box < 1 ||
          opt.box > opt.boxes) {
        return false;
      }
      --opt.box;
    } else if (has_value && arg == "--progress") {
      opt.progress = argv[++i];
    } else if (has_value && arg == "--mount-point") {
      opt.workload.mount_point = std::string(argv[++i]) + "/";
    } else if (has_value && arg == "--rounds") {
      opt.workload.rounds = std::atoi(argv[++i]);
    } else if (has_value && arg == "--plant") {
      opt.workload.plant = argv[++i];
    } else if (has_value && arg == "--kinds") {
      std::istringstream kinds(argv[++i]);
      for (std::string k; std::getline(kinds, k, ',');) opt.workload.kinds.push_back(k);
    } else {
      std::fprintf(stderr, "power_cut_lab: unknown or incomplete option '%s'\n", arg.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  options opt;
  if (!parse(argc, argv, opt)) return 2;
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (opt.command == "record" && !opt.fs.empty() && !opt.data.empty() && !opt.log.empty())
    return record(opt);
  if (opt.command == "check" && !opt.fs.empty() && !opt.queue.empty()) return check_queue(opt);
  if (opt.command == "flash" && !opt.workload.mount_point.empty() && !opt.progress.empty())
    return flash(opt);
  std::fprintf(stderr, "usage: power_cut_lab record|check|flash ... (see its source)\n");
  return 2;
}
