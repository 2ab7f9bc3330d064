// SPDX-License-Identifier: MIT
// The network identity modifiers #n #i #M #m, against a double of the
// system layer that serves interface lists, a host name and the hardware
// address of eth0, and counts every call. The real layer runs against this
// machine's interfaces in platform_test.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <quillmark.h>
#include <sys/socket.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/network.hpp"
#include "support/descriptors.hpp"
#include "support/expand.hpp"
#include "support/syslog_capture.hpp"

namespace {

using qm::test::expand;
using qm::test::log_line;
using qm::test::logged;

// One entry of an interface address list. family AF_UNSPEC: no address.
struct address_entry {
  const char* interface;
  int family;
  const char* address;  // text form for AF_INET and AF_INET6
};

// The double gives such an entry an address with its family set and nothing else, so the lookup
// has to pass over it by family.
constexpr int packet_family = 17;  // a link-layer entry, as Linux lists one per interface

// Settings, counters and the memory of the last list sit in one object, so assigning fake_system{}
// resets them together. By default the host name, list and socket calls succeed, the interface
// list is empty, and the hardware address request fails until eth0 is set.
struct fake_system {
  std::vector<address_entry> addresses;
  bool addresses_fail = false;
  std::string host_name = "camera-1";
  bool host_name_fails = false;
  std::optional<std::array<unsigned char, 6>> eth0;  // none: no interface eth0
  bool socket_fails = false;

  // The double raises these before it looks at the failure settings, so a failed call counts too.
  int host_name_calls = 0, list_calls = 0, list_frees = 0;
  int socket_calls = 0, request_calls = 0, close_calls = 0;
  // Grows when a list is really given out, unlike list_calls. TearDown compares list_frees with
  // it, so a failed lookup must not be followed by a release.
  int lists_handed_out = 0;
  int socket = -1;  // the one handed out: a real descriptor, counted by the census

  // The list handed out by the last lookup.
  std::deque<ifaddrs> nodes;
  // Deques, because adding at the front leaves references to their elements valid. ifa_next and
  // ifa_addr point into them while the list is still being built, and a vector could move its
  // elements.
  std::deque<sockaddr_storage> storage;
  // Head of that list, null when the list was empty; a release must pass the same pointer.
  ifaddrs* handed_out = nullptr;
};

fake_system sys;

}  // namespace

// The double of src/platform/network.cpp: every function of it, so the
// real one is not linked.
namespace qm::network {

// With len 255 a name of 300 characters fills all 255 bytes and leaves no terminator, while
// "camera-1" is copied as 9 bytes, its terminator included.
int get_host_name(char* name, std::size_t len) {
  ++sys.host_name_calls;
  EXPECT_EQ(len, 255u);
  if (sys.host_name_fails) return -1;
  // Like a system that cuts a long name to len bytes without a terminator.
  const std::size_t n = std::min(len, sys.host_name.size() + 1);
  std::memcpy(name, sys.host_name.c_str(), n);
  return 0;
}

int get_interface_addresses(ifaddrs** list) {
  ++sys.list_calls;
  if (sys.addresses_fail) return -1;
  // The nodes of the previous lookup end here, not when they are released, so one list exists at a
  // time.
  sys.nodes.clear();
  sys.storage.clear();
  ifaddrs* next = nullptr;
  // Built from the last entry to the first, so that a node can point to the one made just before
  // it. Walking the finished list gives the order of sys.addresses.
  for (auto e = sys.addresses.rbegin(); e != sys.addresses.rend(); ++e) {
    ifaddrs& node = sys.nodes.emplace_front();
    node = ifaddrs{};
    node.ifa_next = next;
    node.ifa_name = const_cast<char*>(e->interface);
    node.ifa_flags = IFF_UP;
    // The name "lo" alone decides the loopback flag; a test gets a loopback entry by using that
    // name.
    if (std::strcmp(e->interface, "lo") == 0) node.ifa_flags |= IFF_LOOPBACK;
    // For AF_UNSPEC ifa_addr stays null, as getifaddrs may leave it for an interface without an
    // address.
    if (e->family != AF_UNSPEC) {
      sockaddr_storage& s = sys.storage.emplace_front();
      s = sockaddr_storage{};
      s.ss_family = static_cast<sa_family_t>(e->family);
      if (e->family == AF_INET) {
        // inet_pton returns 1 for a valid address text, so a typing error in a table fails the
        // test instead of passing as 0.0.0.0.
        EXPECT_EQ(inet_pton(AF_INET, e->address, &reinterpret_cast<sockaddr_in&>(s).sin_addr), 1);
      } else if (e->family == AF_INET6) {
        EXPECT_EQ(inet_pton(AF_INET6, e->address, &reinterpret_cast<sockaddr_in6&>(s).sin6_addr),
                  1);
      }
      node.ifa_addr = reinterpret_cast<sockaddr*>(&s);
    }
    next = &node;
  }
  // After the loop next is the first entry, or null for an empty list. An empty list still counts
  // as handed out and must be released.
  sys.handed_out = next;
  ++sys.lists_handed_out;
  *list = next;
  return 0;
}

void free_interface_addresses(ifaddrs* list) {
  ++sys.list_frees;
  EXPECT_EQ(list, sys.handed_out);
}

int open_socket(int domain, int type, int protocol) {
  ++sys.socket_calls;
  EXPECT_EQ(domain, AF_INET);
  EXPECT_EQ(type, SOCK_DGRAM);
  EXPECT_EQ(protocol, 0);
  if (sys.socket_fails) return -1;
  // A real descriptor, so that the census in TearDown notices one that is never closed. A failing
  // call returns before this and opens nothing.
  sys.socket = ::open("/dev/null", O_RDONLY);
  EXPECT_GE(sys.socket, 0) << "the double cannot open /dev/null";
  return sys.socket;
}

// Fails while eth0 has no value, but checks the descriptor and the interface name first, so a
// request on a closed socket or for another interface is reported in either case.
int read_hardware_address(int fd, ifreq* request) {
  ++sys.request_calls;
  EXPECT_EQ(fd, sys.socket);
  EXPECT_STREQ(request->ifr_name, "eth0");
  if (!sys.eth0) return -1;
  std::memcpy(request->ifr_hwaddr.sa_data, sys.eth0->data(), 6);
  return 0;
}

int close_socket(int fd) {
  ++sys.close_calls;
  // A second close finds sys.socket at -1 and is reported here, before ::close could hit a
  // descriptor number that has since been reused.
  if (fd != sys.socket || fd < 0) {
    ADD_FAILURE() << "close of a socket not open";
    return -1;
  }
  sys.socket = -1;
  return ::close(fd);
}

}  // namespace qm::network

namespace {

// Each test starts with a reset double, an empty log and a new context, so nothing looked up in
// one test is cached in the next.
class network_modifiers : public testing::Test {
 protected:
  void SetUp() override {
    sys = fake_system{};
    qm::test::clear_log();
    ctx_ = quillmark_new("Front", nullptr, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
  }
  void TearDown() override {
    // The context is released before the checks, so what it still held does not count as left
    // behind.
    quillmark_free(ctx_);
    EXPECT_EQ(sys.list_frees, sys.lists_handed_out) << "an interface list not released";
    EXPECT_EQ(census_.leaked(), "") << "a socket left open";
  }
  // Repeated calls in one test share ctx_ and therefore its cached values; the tests of caching
  // and retrying rely on that.
  std::string show(const char* format, std::size_t size = 128) {
    return expand(format, size, ctx_).text;
  }
  // A text the caller stores in the context, as a malloc'ed block.
  static char* owned(const char* text) { return strdup(text); }
  quillmark_ctx* ctx_ = nullptr;
  // Taken when gtest constructs the fixture, before SetUp runs.
  const qm::test::descriptor_census census_;
};

struct ip_case {
  // Becomes part of the gtest name, so it must be unique in the table and hold letters, digits and
  // underscores only.
  const char* name;
  std::vector<address_entry> addresses;
  const char* shows;
};

class ip_address : public network_modifiers, public testing::WithParamInterface<ip_case> {};

// One lookup and one release are expected for every row, also where the list is empty or nothing
// in it is usable.
TEST_P(ip_address, is_chosen_from_the_interface_list) {
  sys.addresses = GetParam().addresses;
  EXPECT_EQ(show("#i"), GetParam().shows);
  EXPECT_EQ(sys.list_calls, 1);
  EXPECT_EQ(sys.list_frees, 1);
}

// The rows fix this choice: loopback entries are skipped, and the first IPv4 address that is not
// link-local wins, even after an accepted IPv6 one. Failing that, the text converted last is
// shown, or "unknown" if none was. Link-local means 169.254.x.x, and fe80::/10 by its top ten
// bits: febf masked with ffc0 gives fe80 and is inside, fec0 stays fec0 and is outside.
INSTANTIATE_TEST_SUITE_P(
    network_modifiers, ip_address,
    testing::Values(ip_case{"ipv4_of_eth0_over_loopback",
                            {{"lo", packet_family, nullptr},
                             {"eth0", packet_family, nullptr},
                             {"lo", AF_INET, "127.0.0.1"},
                             {"eth0", AF_INET, "192.168.0.90"},
                             {"lo", AF_INET6, "::1"},
                             {"eth0", AF_INET6, "fe80::1"}},
                            "192.168.0.90"},
                    ip_case{"global_ipv6_over_link_local_ipv4",
                            {{"eth0", AF_INET, "169.254.10.20"}, {"eth0", AF_INET6, "2001:db8::5"}},
                            "2001:db8::5"},
                    ip_case{"last_link_local_converted",
                            {{"eth0", AF_INET, "169.254.10.20"}, {"eth0", AF_INET6, "fe80::1"}},
                            "fe80::1"},
                    ip_case{"only_loopback",
                            {{"lo", AF_INET, "127.0.0.1"}, {"lo", AF_INET6, "::1"}},
                            "unknown"},
                    ip_case{"empty_list", {}, "unknown"},
                    ip_case{"entries_without_address_and_link_layer_entries",
                            {{"eth0", AF_UNSPEC, nullptr},
                             {"eth0", packet_family, nullptr},
                             {"eth0", AF_INET, "10.1.2.3"}},
                            "10.1.2.3"},
                    ip_case{"ipv4_after_an_accepted_ipv6",
                            {{"eth0", AF_INET6, "2001:db8::5"}, {"eth0", AF_INET, "192.168.0.90"}},
                            "192.168.0.90"},
                    ip_case{"no_second_ipv6_once_one_is_accepted",
                            {{"eth0", AF_INET6, "2001:db8::5"}, {"eth0", AF_INET6, "fe80::1"}},
                            "2001:db8::5"},
                    ip_case{"link_local_ipv4_after_an_accepted_ipv6_is_the_last_converted",
                            {{"eth0", AF_INET6, "2001:db8::5"}, {"eth0", AF_INET, "169.254.1.1"}},
                            "169.254.1.1"},
                    ip_case{"first_of_two_ipv4",
                            {{"eth0", AF_INET, "10.0.0.1"}, {"eth1", AF_INET, "10.0.0.2"}},
                            "10.0.0.1"},
                    ip_case{"ipv4_169_253_is_not_link_local",
                            {{"eth0", AF_INET, "169.253.1.1"}, {"eth0", AF_INET, "10.0.0.2"}},
                            "169.253.1.1"},
                    ip_case{"ipv4_170_254_is_not_link_local",
                            {{"eth0", AF_INET, "170.254.1.1"}, {"eth0", AF_INET, "10.0.0.2"}},
                            "170.254.1.1"},
                    ip_case{"febf_is_link_local",
                            {{"eth0", AF_INET6, "febf::1"}, {"eth0", AF_INET6, "2001:db8::7"}},
                            "2001:db8::7"},
                    ip_case{"fec0_is_not_link_local",
                            {{"eth0", AF_INET6, "fec0::1"}, {"eth0", AF_INET6, "2001:db8::7"}},
                            "fec0::1"}),
    [](const auto& test) { return std::string(test.param.name); });

// A loopback entry is skipped before its address is converted and gives one line; a link-local one
// is converted first and gives two. The last converted text is shown although its entry was
// skipped.
TEST_F(network_modifiers, ip_search_is_logged_at_debug_priority) {
  sys.addresses = {{"lo", AF_INET, "127.0.0.1"},
                   {"lo", AF_INET6, "::1"},
                   {"eth0", AF_INET, "169.254.10.20"},
                   {"eth0", AF_INET6, "fe80::1"}};
  EXPECT_EQ(show("#i"), "fe80::1");
  const std::vector<log_line> expected = {
      {LOG_DEBUG, "skipping, lo is a loopback device"},
      {LOG_DEBUG, "skipping, lo is a loopback device"},
      {LOG_DEBUG, "address from inet_ntop: 169.254.10.20"},
      {LOG_DEBUG, "skipping link local IPv4 address"},
      {LOG_DEBUG, "address from inet_ntop: fe80::1"},
      {LOG_DEBUG, "skipping link local IPv6 address"},
  };
  EXPECT_EQ(logged(), expected);
}

// "unknown" is a cached answer like an address: the better list set in between is not seen by this
// context.
TEST_F(network_modifiers, ip_address_is_looked_up_once_per_context) {
  sys.addresses = {{"lo", AF_INET, "127.0.0.1"}};
  EXPECT_EQ(show("#i #i"), "unknown unknown");
  sys.addresses = {{"eth0", AF_INET, "192.168.0.90"}};
  EXPECT_EQ(show("#i"), "unknown");
  EXPECT_EQ(sys.list_calls, 1);
}

// A failed call stores nothing, so two #i in one format make two calls and two log lines. Once the
// call works the address appears, and that one list is the only one to release.
TEST_F(network_modifiers, failed_interface_list_is_reported_and_retried) {
  sys.addresses_fail = true;
  EXPECT_EQ(show("<#i#i>"), "<>");
  EXPECT_EQ(sys.list_calls, 2);
  EXPECT_EQ(sys.list_frees, 0);
  const std::vector<log_line> expected = {{LOG_ERR, "getifaddrs() failed"},
                                          {LOG_ERR, "getifaddrs() failed"}};
  EXPECT_EQ(logged(), expected);
  sys.addresses_fail = false;
  sys.addresses = {{"eth0", AF_INET, "192.168.0.90"}};
  EXPECT_EQ(show("#i"), "192.168.0.90");
  EXPECT_EQ(sys.list_calls, 3);
  EXPECT_EQ(sys.list_frees, 1);
}

TEST_F(network_modifiers, host_name_is_looked_up_once_per_context) {
  EXPECT_EQ(show("#n-#n"), "camera-1-camera-1");
  EXPECT_EQ(show("#n"), "camera-1");
  EXPECT_EQ(sys.host_name_calls, 1);
}

// Nothing is cached on failure here either, but no log line is written, unlike for the interface
// list.
TEST_F(network_modifiers, failed_host_name_is_retried) {
  sys.host_name_fails = true;
  EXPECT_EQ(show("<#n#n>"), "<>");
  EXPECT_EQ(sys.host_name_calls, 2);
  sys.host_name_fails = false;
  EXPECT_EQ(show("#n"), "camera-1");
  EXPECT_TRUE(logged().empty());
}

// The byte after the cut is never written by the system: a missing
// terminator reads it uninitialised, which memcheck reports.
TEST_F(network_modifiers, host_name_cut_at_255_bytes_is_terminated) {
  sys.host_name = std::string(300, 'h');
  // The size of 512 keeps the output area from being what cuts the name; the default of 128 would
  // be too small.
  EXPECT_EQ(show("#n", 512), std::string(255, 'h'));
}

// The name is inserted before the time conversion, so a "%" in it takes effect: 1234567890 lies in
// February 2009 and "%Y" becomes 2009.
TEST_F(network_modifiers, host_name_goes_through_strftime) {
  sys.host_name = "cam%Y";
  const struct timeval tv = qm::test::at(1234567890);
  EXPECT_EQ(expand("#n", 64, ctx_, &tv).text, "cam2009");
}

TEST_F(network_modifiers, mac_address_and_its_last_three_bytes) {
  sys.eth0 = {{0x02, 0x11, 0x22, 0x1a, 0x2b, 0x3c}};
  ignored = -5;
  EXPECT_EQ(show("#M #m"), "02:11:22:1A:2B:3C 1A:2B:3C");
  EXPECT_EQ(ignored, 17);
  EXPECT_EQ(show("#m#M"), "1A:2B:3C02:11:22:1A:2B:3C");
  // Four codes over two expansions need one request, because #M and #m draw on the same stored
  // text, whichever comes first.
  EXPECT_EQ(sys.socket_calls, 1);
  EXPECT_EQ(sys.request_calls, 1);
  EXPECT_TRUE(logged().empty());
}

// sa_data holds plain char, which is signed on many platforms: 0xff printed without going through
// unsigned char would come out as FFFFFFFF. The 00 checks the leading zero.
TEST_F(network_modifiers, bytes_above_0x7f_are_two_digits) {
  sys.eth0 = {{0xff, 0x80, 0xa0, 0x00, 0x7f, 0xfe}};
  EXPECT_EQ(show("#M"), "FF:80:A0:00:7F:FE");
}

TEST_F(network_modifiers, without_eth0_every_occurrence_asks_again) {
  EXPECT_EQ(show("<#M#m>"), "<>");
  EXPECT_EQ(show("<#m>"), "<>");
  // One request for each of the three codes, and a close for each although the request failed.
  EXPECT_EQ(sys.request_calls, 3);
  EXPECT_EQ(sys.close_calls, 3);
  EXPECT_TRUE(logged().empty());
  sys.eth0 = {{0, 1, 2, 3, 4, 5}};
  EXPECT_EQ(show("#M"), "00:01:02:03:04:05");
}

TEST_F(network_modifiers, failed_socket_makes_no_request) {
  sys.socket_fails = true;
  // The address is available, so the empty text can come from nothing but the failed socket.
  sys.eth0 = {{0, 1, 2, 3, 4, 5}};
  EXPECT_EQ(show("<#M>"), "<>");
  EXPECT_EQ(sys.request_calls, 0);
  EXPECT_EQ(sys.close_calls, 0);
}

struct stored_mac_case {
  const char* stored;
  const char* tail;
};

class stored_mac : public network_modifiers, public testing::WithParamInterface<stored_mac_case> {};

// #m is the second half of a text of 12 or 17 characters: the last 6 of "001122334455", the last 8
// with colons. For the shorter texts in the table it shows nothing, while #M shows them whole.
TEST_P(stored_mac, text_of_the_caller_is_shown) {
  ctx_->mac_address = owned(GetParam().stored);
  EXPECT_EQ(show("#M|#m"), std::string(GetParam().stored) + "|" + GetParam().tail);
  EXPECT_EQ(sys.socket_calls, 0);
}

INSTANTIATE_TEST_SUITE_P(network_modifiers, stored_mac,
                         testing::Values(stored_mac_case{"001122334455", "334455"},
                                         stored_mac_case{"AA:BB:CC:DD:EE:FF", "DD:EE:FF"},
                                         stored_mac_case{"AB:CD:EF", ""},
                                         stored_mac_case{"A:B", ""}, stored_mac_case{"12345", ""},
                                         stored_mac_case{"123456", ""}));

TEST_F(network_modifiers, stored_values_are_used_unchanged) {
  ctx_->host_name = owned("stored-host");
  ctx_->ip_address = owned("10.9.8.7");
  EXPECT_EQ(show("#n #i"), "stored-host 10.9.8.7");
  // The counters never go below zero, so a sum of 0 means that neither call was made.
  EXPECT_EQ(sys.host_name_calls + sys.list_calls, 0);
}

// The code is left out whole when it does not fit, not cut, and the result is 0. The address read
// for the failed try serves the second one, so a single request is made.
TEST_F(network_modifiers, a_value_that_does_not_fit_stays_cached) {
  sys.eth0 = {{0x02, 0x11, 0x22, 0x1a, 0x2b, 0x3c}};
  const auto tight = expand("ab#M", 20, ctx_);  // 19 characters need 21 bytes
  EXPECT_EQ(tight.text, "ab");
  EXPECT_EQ(tight.result, 0);
  EXPECT_EQ(expand("ab#M", 21, ctx_).text, "ab02:11:22:1A:2B:3C");
  EXPECT_EQ(sys.request_calls, 1);
}

TEST_F(network_modifiers, a_null_context_asks_the_system_nothing) {
  // With an address available a request would succeed, so the empty codes show that a null context
  // stops the lookup itself. The plain characters around them remain.
  sys.eth0 = {{0, 1, 2, 3, 4, 5}};
  EXPECT_EQ(expand("<#n#i#M#m>", 64, nullptr).text, "<>");
  EXPECT_EQ(sys.host_name_calls + sys.list_calls + sys.socket_calls, 0);
}

}  // namespace
