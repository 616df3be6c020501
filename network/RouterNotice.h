#pragma once
// What the waiting screen tells the player who opened a game about the
// way in from the internet: the address to give a friend there, or in a
// sentence or two why there is none and what to do instead.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/RouterPort.h"

namespace netplay {

// After this long without the router's answer the screen says none came.
constexpr std::uint64_t ROUTER_ANSWER_MS = 5000;

// Addresses that cannot be reached from the internet: the private ranges
// and the providers' shared range (10/8, 172.16/12, 192.168/16,
// 100.64/10). A router whose outer address is one of these sits behind
// another NAT, its provider's.
bool sharedAddress(platform::net::Ipv4 address);

struct RouterNotice {
  std::string headline;  // the address for the internet, or what is wrong
  std::string advice;    // what it means or what to do; may be empty
  bool good = false;     // a friend on the internet can join
};

// The notice for a game on `gamePort`, the mapping in `state` (asked
// `askedMillis` ago).
RouterNotice routerNotice(platform::net::PortMapping::State state,
                          platform::net::PortMapping::Way way,
                          platform::net::Ipv4 external,
                          std::uint16_t externalPort, std::uint16_t gamePort,
                          std::uint64_t askedMillis);

}  // namespace netplay
