// SPDX-License-Identifier: MIT
#include "device_mapper.hpp"

#include <fcntl.h>
#include <linux/dm-ioctl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qm::test::device_mapper {
namespace {

// One request: the header, then its payload (a target and its parameters,
// or a message), in one buffer of the size the header states, aligned to 8
// bytes as the kernel's structures are.
class request {
 public:
  // The payload is found by counting 8-byte words. If the header were not a whole number of them,
  // the division in payload() would round down and the payload would overlap the header's end.
  static_assert(sizeof(dm_ioctl) % 8 == 0);

  request(const std::string& name, std::size_t payload)
      : words_((sizeof(dm_ioctl) + payload + 7) / 8, 0) {
    dm_ioctl& h = header();
    h.version[0] = DM_VERSION_MAJOR;
    h.version[1] = 0;
    h.version[2] = 0;
    h.data_size = static_cast<std::uint32_t>(words_.size() * 8);
    h.data_start = sizeof(dm_ioctl);
    // The buffer starts out as zeros and the last byte is left alone, so the name stays
    // terminated; a longer name is cut.
    std::strncpy(h.name, name.c_str(), sizeof h.name - 1);
  }
  dm_ioctl& header() { return *reinterpret_cast<dm_ioctl*>(words_.data()); }
  template <class T>
  T* payload() {
    return reinterpret_cast<T*>(words_.data() + sizeof(dm_ioctl) / 8);
  }

  // Returns 0 or the errno value, saved before close can change it. The kernel answers in the same
  // buffer, so after a success header() holds its reply.
  int send(unsigned long command) {
    const int control = open("/dev/mapper/control", O_RDWR | O_CLOEXEC);
    if (control < 0) return errno;
    const int r = ioctl(control, command, words_.data());
    const int error = r < 0 ? errno : 0;
    close(control);
    return error;
  }

 private:
  std::vector<std::uint64_t> words_;
};

// The size comes in bytes, while table lengths count 512-byte sectors: 1 MiB gives 2048.
int sectors_of(const std::string& device, std::uint64_t& sectors) {
  const int fd = open(device.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  std::uint64_t bytes = 0;
  const int r = ioctl(fd, BLKGETSIZE64, &bytes);
  const int error = r < 0 ? errno : 0;
  close(fd);
  sectors = bytes / 512;
  return error;
}

}  // namespace

// The order is fixed: create the empty device, load its table, then resume it. If loading or
// resuming fails, the created device is removed again, so the name is free for another try.
int create_log_writes(const std::string& name, const std::string& data_device,
                      const std::string& log_device, std::string& node) {
  std::uint64_t sectors = 0;
  if (const int error = sectors_of(data_device, sectors); error != 0) return error;
  request created(name, 0);
  if (const int error = created.send(DM_DEV_CREATE); error != 0) return error;
  // huge_encode_dev: the minor's low 8 bits, then the major, then the rest.
  const std::uint64_t dev = created.header().dev;
  // Minor 300 (0x12c) with major 253 (0xfd) arrives as 0x10fd2c: the low byte gives 0x2c, the
  // shift by 12 and the mask give 0x100, together 300.
  const unsigned minor = static_cast<unsigned>((dev & 0xff) | ((dev >> 12) & ~0xffull));

  const std::string params = data_device + " " + log_device;
  // Room for the terminator, then rounded up to 8: a 40-byte spec with 17 characters of parameters
  // needs 58 bytes and gets 64.
  const std::size_t target_size =
      (sizeof(dm_target_spec) + params.size() + 1 + 7) & ~std::size_t{7};
  request table(name, target_size);
  table.header().target_count = 1;
  auto* target = table.payload<dm_target_spec>();
  target->sector_start = 0;
  target->length = sectors;
  std::strncpy(target->target_type, "log-writes", sizeof target->target_type - 1);
  std::memcpy(table.payload<char>() + sizeof(dm_target_spec), params.c_str(), params.size() + 1);
  int error = table.send(DM_TABLE_LOAD);
  // A suspend request without DM_SUSPEND_FLAG resumes: the loaded table goes live.
  if (error == 0) error = request(name, 0).send(DM_DEV_SUSPEND);
  if (error != 0) {
    remove(name);
    return error;
  }
  // devtmpfs makes the node a moment later; without it, make it here.
  node = "/dev/dm-" + std::to_string(minor);
  const unsigned major = static_cast<unsigned>((dev >> 8) & 0xfff);
  // Waits at most about one second, 100 times 10 ms, and stops as soon as the node exists.
  for (int i = 0; i < 100 && access(node.c_str(), F_OK) != 0; ++i) usleep(10 * 1000);
  if (access(node.c_str(), F_OK) != 0 &&
      mknod(node.c_str(), S_IFBLK | 0600, makedev(major, minor)) != 0)
    return errno;
  return 0;
}

int mark(const std::string& name, const std::string& text) {
  const std::string message = "mark " + text;
  // The extra byte is for the terminator, which is copied along with the text right behind the
  // message header.
  request sent(name, sizeof(dm_target_msg) + message.size() + 1);
  sent.payload<dm_target_msg>()->sector = 0;
  std::memcpy(sent.payload<char>() + sizeof(dm_target_msg), message.c_str(), message.size() + 1);
  return sent.send(DM_TARGET_MSG);
}

int remove(const std::string& name) { return request(name, 0).send(DM_DEV_REMOVE); }

}  // namespace qm::test::device_mapper
