/*
 * Both functions walk the list getifaddrs() allocates, skip entries that don't fit, drop
 * duplicates by a linear search and free the list once at the end. The first returns dotted text,
 * the second numbers in host byte order. Neither keeps state, so each call asks the system afresh.
 */
#include "platform/net/LocalAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

namespace platform::net {

std::vector<std::string> localAddresses() {
  std::vector<std::string> found;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return found;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // An interface without an address has a null ifa_addr, so that test must come before the
    // family is read.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
      continue;
    }
    if ((entry->ifa_flags & IFF_UP) == 0 ||
        (entry->ifa_flags & IFF_LOOPBACK) != 0) {
      continue;
    }
    const auto* ip = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    // 127.0.0.0/8 is this machine whatever the interface says.
    if ((ntohl(ip->sin_addr.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &ip->sin_addr, text, sizeof text) == nullptr) {
      continue;
    }
    std::string address(text);
    if (std::find(found.begin(), found.end(), address) == found.end()) {
      found.push_back(std::move(address));
    }
  }
  ::freeifaddrs(list);
  return found;
}

std::vector<std::uint32_t> broadcastAddresses() {
  std::vector<std::uint32_t> found;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) == 0) {
    for (const ifaddrs* entry = list; entry != nullptr;
         entry = entry->ifa_next) {
      if (entry->ifa_addr == nullptr || entry->ifa_broadaddr == nullptr ||
          entry->ifa_addr->sa_family != AF_INET ||
          entry->ifa_broadaddr->sa_family != AF_INET) {
        continue;
      }
      // The broadcast field holds a broadcast address only when IFF_BROADCAST is set; on a
      // point-to-point interface it may hold the far end's address.
      if ((entry->ifa_flags & IFF_UP) == 0 ||
          (entry->ifa_flags & IFF_BROADCAST) == 0 ||
          (entry->ifa_flags & IFF_LOOPBACK) != 0) {
        continue;
      }
      const auto* ip =
          reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr);
      const std::uint32_t address = ntohl(ip->sin_addr.s_addr);
      if (address == 0 || (address >> 24) == 127) continue;
      if (std::find(found.begin(), found.end(), address) == found.end()) {
        found.push_back(address);
      }
    }
    ::freeifaddrs(list);
  }
  // Added even when getifaddrs() fails, so the result is never empty.
  found.push_back(0xFFFFFFFFu);
  return found;
}

}  // namespace platform::net
