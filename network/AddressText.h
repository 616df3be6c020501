#pragma once
// An address as the other player types it to join: the port added only
// when it is not the usual one (the inverse of parseAddress).
#include <cstdint>
#include <string>

#include "platform/net/EnetLink.h"

inline std::string addressText(const std::string& address, std::uint16_t port) {
  return port == platform::net::EnetLink::DEFAULT_PORT
             ? address
             : address + ":" + std::to_string(port);
}
