// SPDX-License-Identifier: MIT
// The network identity modifiers: host name, IP address and MAC address of
// the camera. Each value is looked up on first use and kept in the context,
// so naming a series of images asks the system once; a failed lookup leaves
// the field absent and is tried again by the next occurrence.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <syslog.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "modifiers/modifiers.hpp"
#include "platform/network.hpp"

namespace qm {
namespace {

constexpr std::size_t host_name_block = 256;  // the system gives at most 255 bytes of it
constexpr char mac_interface[] = "eth0";
static_assert(sizeof(call_state::scratch) >= INET6_ADDRSTRLEN, "#i converts into the scratch area");

// The host name in a new block of host_name_block bytes, or nullptr.
char* look_up_host_name() {
  auto* block = static_cast<char*>(std::malloc(host_name_block));
  if (block == nullptr) return nullptr;
  if (network::get_host_name(block, host_name_block - 1) != 0) {
    std::free(block);
    return nullptr;
  }
  block[host_name_block - 1] = '\0';  // a name cut at 255 bytes may lack its terminator
  return block;
}

// The hardware address of eth0 as a new "02:11:22:1A:2B:3C", or nullptr.
char* get_mac_address() {
  ifreq request{};
  static_assert(sizeof mac_interface <= sizeof request.ifr_name);
  std::memcpy(request.ifr_name, mac_interface, sizeof mac_interface);
  const int fd = network::open_socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return nullptr;
  const int result = network::read_hardware_address(fd, &request);
  network::close_socket(fd);
  if (result < 0) return nullptr;
  const auto* b = reinterpret_cast<const unsigned char*>(request.ifr_hwaddr.sa_data);
  char* text = nullptr;
  ignored = asprintf(&text, "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
  return ignored < 0 ? nullptr : text;
}

// The part of a MAC text that #m shows: what follows the first three bytes
// ("1A:2B:3C" of the 17-character form, the last six digits of a 12-digit
// form). nullptr for a text too short to have that part.
const char* mac_tail(const char* mac) {
  const std::size_t skip = std::strchr(mac, ':') != nullptr ? 9 : 6;
  return strnlen(mac, skip) == skip ? mac + skip : nullptr;
}

bool is_link_local(const in_addr& address) {
  const auto* b = reinterpret_cast<const unsigned char*>(&address);
  return b[0] == 169 && b[1] == 254;  // 169.254.0.0/16
}

bool is_link_local(const in6_addr& address) {
  return address.s6_addr[0] == 0xFE && (address.s6_addr[1] & 0xC0) == 0x80;  // fe80::/10
}

// The text #i stores: the first IPv4 address of a non-loopback interface
// outside 169.254.0.0/16; else the first IPv6 address outside fe80::/10
// that comes before any such IPv4 entry is reached; else the last
// link-local address converted; else "unknown". Conversions go to area,
// which the result may point into.
const char* find_ip_address(const ifaddrs* list, char* area) {
  const char* found = "unknown";
  bool ipv6_accepted = false;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    const sockaddr* address = entry->ifa_addr;
    if (address == nullptr) continue;
    if ((entry->ifa_flags & IFF_LOOPBACK) != 0) {
      syslog(LOG_DEBUG, "skipping, %s is a loopback device", entry->ifa_name);
      continue;
    }
    if (address->sa_family == AF_INET) {
      sockaddr_in in;  // copied: the list's sockaddr need not be aligned for it
      std::memcpy(&in, address, sizeof in);
      if (inet_ntop(AF_INET, &in.sin_addr, area, INET_ADDRSTRLEN) == nullptr) continue;
      found = area;
      syslog(LOG_DEBUG, "address from inet_ntop: %s", area);
      if (!is_link_local(in.sin_addr)) return found;
      syslog(LOG_DEBUG, "skipping link local IPv4 address");
      continue;
    }
    if (ipv6_accepted || address->sa_family != AF_INET6) continue;
    sockaddr_in6 in6;
    std::memcpy(&in6, address, sizeof in6);
    if (inet_ntop(AF_INET6, &in6.sin6_addr, area, INET6_ADDRSTRLEN) == nullptr) continue;
    found = area;
    syslog(LOG_DEBUG, "address from inet_ntop: %s", area);
    if (is_link_local(in6.sin6_addr)) {
      syslog(LOG_DEBUG, "skipping link local IPv6 address");
      continue;
    }
    ipv6_accepted = true;
  }
  return found;
}

// A new copy of the text find_ip_address gives, or nullptr.
char* look_up_ip_address(char* area) {
  ifaddrs* list = nullptr;
  if (network::get_interface_addresses(&list) != 0) {
    syslog(LOG_ERR, "getifaddrs() failed");
    return nullptr;
  }
  char* copy = strdup(find_ip_address(list, area));
  if (copy == nullptr) syslog(LOG_ERR, "failed to copy IP-address");
  network::free_interface_addresses(list);
  return copy;
}

// The MAC text of the context, looked up when it has none yet.
const char* mac_address(quillmark_ctx& ctx) {
  if (ctx.mac_address == nullptr) ctx.mac_address = get_mac_address();
  return ctx.mac_address;
}

}  // namespace

outcome network_host_name(modifier_call& call) {
  if (call.ctx == nullptr) return outcome::absent;
  if (call.ctx->host_name == nullptr) call.ctx->host_name = look_up_host_name();
  return write_text(call, call.ctx->host_name);
}

outcome network_ip_address(modifier_call& call) {
  if (call.ctx == nullptr) return outcome::absent;
  if (call.ctx->ip_address == nullptr) {
    call.ctx->ip_address = look_up_ip_address(call.state.scratch);
  }
  return write_text(call, call.ctx->ip_address);
}

outcome network_mac_address(modifier_call& call) {
  if (call.ctx == nullptr) return outcome::absent;
  return write_text(call, mac_address(*call.ctx));
}

outcome network_mac_tail(modifier_call& call) {
  if (call.ctx == nullptr) return outcome::absent;
  const char* mac = mac_address(*call.ctx);
  return write_text(call, mac != nullptr ? mac_tail(mac) : nullptr);
}

}  // namespace qm
