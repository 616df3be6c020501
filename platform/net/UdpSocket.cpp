/*
 * Owns one non-blocking IPv4 datagram socket, from a successful open() until the destructor closes
 * it. Callers see addresses and ports in host byte order; they are swapped to network order only
 * on their way into or out of a sockaddr_in. Failures come back as null, false or an empty
 * optional, and errno is not looked at.
 */
#include "platform/net/UdpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::net {

std::unique_ptr<UdpSocket> UdpSocket::open(std::uint16_t port, bool broadcast,
                                           bool shared) {
  const int fd =
      ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  const int on = 1;
  // Set before bind, because SO_REUSEADDR counts when the port is claimed.
  if ((broadcast &&
       ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) ||
      (shared &&
       ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)) {
    ::close(fd);
    return nullptr;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(port);
  socklen_t length = sizeof address;
  // getsockname overwrites the requested address with the bound one, so after asking for port 0
  // the object still knows its real port.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
          0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<UdpSocket>(new UdpSocket(fd, ntohs(address.sin_port)));
}

UdpSocket::~UdpSocket() { ::close(fd_); }

bool UdpSocket::sendTo(Ipv4 to, std::uint16_t port, const std::uint8_t* bytes,
                       std::size_t size) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(to);
  address.sin_port = htons(port);
  return ::sendto(fd_, bytes, size, MSG_NOSIGNAL,
                  reinterpret_cast<const sockaddr*>(&address),
                  sizeof address) == static_cast<ssize_t>(size);
}

std::optional<UdpSocket::Datagram> UdpSocket::receive() {
  Datagram datagram;
  datagram.bytes.resize(MAX_DATAGRAM);
  sockaddr_in from{};
  socklen_t length = sizeof from;
  const ssize_t got =
      ::recvfrom(fd_, datagram.bytes.data(), datagram.bytes.size(), 0,
                 reinterpret_cast<sockaddr*>(&from), &length);
  // An empty datagram (got == 0) is still returned; nothing waiting gives -1 and ends here.
  if (got < 0 || from.sin_family != AF_INET) return std::nullopt;
  datagram.bytes.resize(static_cast<std::size_t>(got));
  datagram.from = ntohl(from.sin_addr.s_addr);
  datagram.fromPort = ntohs(from.sin_port);
  return datagram;
}

}  // namespace platform::net
