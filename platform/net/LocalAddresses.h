#pragma once
// This machine's addresses, for the player who opens a game to read out to
// the one who joins it.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::net {

// The IPv4 addresses of the interfaces that are up, dotted ("192.168.1.20"),
// in the order the system lists them and each once; loopback left out (the
// other machine cannot reach it) and IPv6 too (ENet speaks IPv4 only).
// Empty when there are none or the system cannot tell.
std::vector<std::string> localAddresses();

// Where a question to every machine on the local networks goes: the
// broadcast address of each IPv4 interface that is up and can broadcast,
// each once, then 255.255.255.255. Loopback left out.
std::vector<std::uint32_t> broadcastAddresses();

}  // namespace platform::net
