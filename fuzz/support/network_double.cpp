// SPDX-License-Identifier: MIT
// The network calls for the fuzz targets (every function of
// platform/network.cpp, so the real one is not linked): host names of any
// bytes, also ones cut without a terminator as POSIX allows; interface
// lists of any length, names, flags and addresses, each address in a block
// of exactly its family's size; hardware addresses of any bytes; and
// failures of each call. A socket or list not given back stops the run.
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/network.hpp"
#include "support/answers.hpp"
#include "support/double_state.hpp"
#include "support/fuzz_input.hpp"

namespace {

using namespace qm::fuzz;

constexpr int fake_socket = 4242;
bool socket_open = false;
int lists_out = 0;

constexpr const char* interface_names[] = {"eth0", "lo", "wlan0"};

// A heap block of exactly the family's address size, filled from the answers.
sockaddr* new_address() {
  std::size_t size;
  sa_family_t family;
  switch (answers::byte() % 4) {
    case 0:
      return nullptr;
    case 1:
      size = sizeof(sockaddr_in);
      family = AF_INET;
      break;
    case 2:
      size = sizeof(sockaddr_in6);
      family = AF_INET6;
      break;
    default:
      size = sizeof(sockaddr_ll);
      family = AF_PACKET;
      break;
  }
  auto* address = static_cast<sockaddr*>(std::malloc(size));
  answers::bytes(address, size);
  address->sa_family = family;
  return address;
}

ifaddrs* new_entry(ifaddrs* next) {
  auto* entry = static_cast<ifaddrs*>(std::calloc(1, sizeof(ifaddrs)));
  const uint8_t n = answers::byte();
  entry->ifa_name = strdup(n < 200 ? interface_names[n % 3] : answers::text(15).c_str());
  answers::bytes(&entry->ifa_flags, sizeof entry->ifa_flags);
  entry->ifa_addr = new_address();
  entry->ifa_netmask = new_address();
  entry->ifa_next = next;
  return entry;
}

}  // namespace

namespace qm::fuzz {

void reset_network() {
  socket_open = false;
  lists_out = 0;
}

const char* held_by_network() {
  if (socket_open) return "a socket was left open";
  if (lists_out != 0) return "an interface list was not freed";
  return nullptr;
}

}  // namespace qm::fuzz

namespace qm::network {

int get_host_name(char* name, std::size_t len) {
  if (!answers::yes()) {
    errno = EPERM;
    return -1;
  }
  const std::string host = answers::text(300);
  const std::size_t n = host.size() + 1 < len ? host.size() + 1 : len;
  std::memcpy(name, host.c_str(), n);  // cut to len without a terminator when longer
  return 0;
}

int get_interface_addresses(ifaddrs** list) {
  if (!answers::yes()) {
    errno = ENOMEM;
    return -1;
  }
  ifaddrs* first = nullptr;
  for (int n = answers::byte() % 6; n > 0; --n) first = new_entry(first);
  *list = first;
  ++lists_out;
  return 0;
}

void free_interface_addresses(ifaddrs* list) {
  if (lists_out == 0) violated("freed an interface list it did not get");
  --lists_out;
  while (list != nullptr) {
    ifaddrs* next = list->ifa_next;
    std::free(list->ifa_name);
    std::free(list->ifa_addr);
    std::free(list->ifa_netmask);
    std::free(list);
    list = next;
  }
}

int open_socket(int, int, int) {
  if (socket_open) violated("a second socket while one is open");
  if (!answers::yes()) {
    errno = EMFILE;
    return -1;
  }
  socket_open = true;
  return fake_socket;
}

int read_hardware_address(int fd, ifreq* request) {
  if (fd != fake_socket || !socket_open) violated("hardware address asked on no socket");
  if (strnlen(request->ifr_name, IFNAMSIZ) == IFNAMSIZ) violated("interface name unterminated");
  if (!answers::yes()) {
    errno = ENODEV;
    return -1;
  }
  answers::bytes(request->ifr_hwaddr.sa_data, sizeof request->ifr_hwaddr.sa_data);
  return 0;
}

int close_socket(int fd) {
  if (fd != fake_socket || !socket_open) violated("closed a socket it did not open");
  socket_open = false;
  return 0;
}

}  // namespace qm::network
