// This machine's addresses as the host's waiting screen lists them,
// checked against the kernel's own table of local addresses.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/net/LocalAddresses.h"

namespace {

// The addresses the kernel delivers to this machine, from the routing
// trie's "/32 host LOCAL" entries (each follows the line naming its
// address); empty when /proc/net/fib_trie cannot be read.
std::set<std::string> kernelLocalAddresses(bool& readable) {
  std::ifstream in("/proc/net/fib_trie");
  readable = static_cast<bool>(in);
  std::set<std::string> found;
  std::string line, previous;
  while (std::getline(in, line)) {
    if (line.find("/32 host LOCAL") != std::string::npos) {
      const std::size_t at = previous.find("-- ");
      if (at != std::string::npos) found.insert(previous.substr(at + 3));
    }
    previous = line;
  }
  return found;
}

bool loopback(const std::string& address) {
  return address.rfind("127.", 0) == 0;
}

}  // namespace

TEST(LocalAddresses, DottedIPv4EachOnceWithoutLoopback) {
  const std::vector<std::string> addresses = platform::net::localAddresses();
  std::set<std::string> seen;
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    in_addr parsed{};
    ASSERT_EQ(::inet_pton(AF_INET, address.c_str(), &parsed), 1)
        << "not a dotted IPv4 address";
    char back[INET_ADDRSTRLEN] = {};
    ASSERT_NE(::inet_ntop(AF_INET, &parsed, back, sizeof back), nullptr);
    EXPECT_EQ(address, back) << "in its usual spelling";
    EXPECT_FALSE(loopback(address));
    EXPECT_NE(address, "0.0.0.0");
    EXPECT_TRUE(seen.insert(address).second) << "listed twice";
  }
}

TEST(LocalAddresses, AreTheKernelsLocalAddressesLessLoopback) {
  bool readable = false;
  std::set<std::string> expected = kernelLocalAddresses(readable);
  if (!readable) GTEST_SKIP() << "/proc/net/fib_trie cannot be read here";
  ASSERT_TRUE(expected.count("127.0.0.1"))
      << "the table was not read right: loopback is always local";
  std::erase_if(expected, loopback);
  const std::vector<std::string> addresses = platform::net::localAddresses();
  EXPECT_EQ(std::set<std::string>(addresses.begin(), addresses.end()),
            expected);
}
