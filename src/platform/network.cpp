// SPDX-License-Identifier: MIT
#include "platform/network.hpp"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qm::network {

// Passes its arguments straight through to the C library and returns the result untouched, so a
// failure reaches the caller as -1 with errno set, and a list or descriptor obtained here stays
// the caller's to release.
int get_host_name(char* name, std::size_t len) { return ::gethostname(name, len); }

int get_interface_addresses(ifaddrs** list) { return ::getifaddrs(list); }

void free_interface_addresses(ifaddrs* list) { ::freeifaddrs(list); }

int open_socket(int domain, int type, int protocol) { return ::socket(domain, type, protocol); }

int read_hardware_address(int fd, ifreq* request) { return ::ioctl(fd, SIOCGIFHWADDR, request); }

int close_socket(int fd) { return ::close(fd); }

}  // namespace qm::network
