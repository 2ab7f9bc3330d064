// SPDX-License-Identifier: MIT
#pragma once

#include <ifaddrs.h>
#include <net/if.h>

#include <cstddef>

// The calls that the network identity codes make to the system, one
// function per call and nothing more, so that a test binary can stand in
// for the system by defining all of them.
namespace qm::network {

int get_host_name(char* name, std::size_t len);       // gethostname(2)
int get_interface_addresses(ifaddrs** list);          // getifaddrs(3)
void free_interface_addresses(ifaddrs* list);         // freeifaddrs(3)
int open_socket(int domain, int type, int protocol);  // socket(2)
int read_hardware_address(int fd, ifreq* request);    // ioctl(2) SIOCGIFHWADDR
int close_socket(int fd);                             // close(2)

}  // namespace qm::network
