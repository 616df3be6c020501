#pragma once
// A plain IPv4 UDP socket that never blocks, for the small questions and
// answers that find games on the local network (the match itself speaks
// through NetLink).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/net/AddressLookup.h"

namespace platform::net {

class UdpSocket {
 public:
  // The largest datagram read; anything longer is cut and then refused by
  // the reader's own checks.
  static constexpr std::size_t MAX_DATAGRAM = 512;

  struct Datagram {
    std::vector<std::uint8_t> bytes;
    Ipv4 from = 0;
    std::uint16_t fromPort = 0;
  };

  // Bound to `port` on every interface (0: one the system picks).
  // `broadcast` allows sending to broadcast addresses; `shared` lets other
  // programs bind the same port too (each then hears the broadcasts).
  // Null when the socket cannot be made or bound.
  static std::unique_ptr<UdpSocket> open(std::uint16_t port, bool broadcast,
                                         bool shared);
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  std::uint16_t port() const { return port_; }
  // False when the system refused it (no route, a full buffer).
  bool sendTo(Ipv4 address, std::uint16_t port, const std::uint8_t* bytes,
              std::size_t size);
  // The next datagram waiting; nothing when none is.
  std::optional<Datagram> receive();

 private:
  UdpSocket(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
  int fd_;
  std::uint16_t port_;
};

}  // namespace platform::net
