#pragma once
// This machine's addresses, for the player who opens a game to read out to
// the one who joins it.
#include <string>
#include <vector>

namespace platform::net {

// The IPv4 addresses of the interfaces that are up, dotted ("192.168.1.20"),
// in the order the system lists them and each once; loopback left out (the
// other machine cannot reach it) and IPv6 too (ENet speaks IPv4 only).
// Empty when there are none or the system cannot tell.
std::vector<std::string> localAddresses();

}  // namespace platform::net
