// A small STUN server (RFC 5389 Binding) for the end-to-end tests' private
// networks: it tells a router in a test network which outer address it
// has, which the router (miniupnpd) needs when that address is one of the
// documentation or shared ranges it otherwise takes for private.
//
//   stun_responder ADDRESS PORT
//
// Binds UDP on ADDRESS (IPv4 or IPv6, numeric) and PORT and answers each
// well-formed Binding Request with a Binding Success Response of the same
// transaction id carrying the sender's address and port, as
// XOR-MAPPED-ADDRESS and as the older MAPPED-ADDRESS, plus
// RESPONSE-ORIGIN and OTHER-ADDRESS (its own address: it has no other).
// Anything else (too short, another type, a wrong magic cookie, a length
// field that disagrees with the datagram, broken attributes, truncated
// datagrams) is ignored.
//
// miniupnpd probes its NAT with requests that carry CHANGE-REQUEST (answer
// from another address and/or port) and takes the outer side for open
// only when all of them are answered with its own address and port. This
// responder has a single address, so it answers those from where it was
// asked: in a test network the router's outer side has no filter of its
// own, and that is what the answers then say.
//
// Runs until SIGTERM or SIGINT (exit status 0); 1 when it cannot bind, 2
// on wrong usage.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>

namespace {

constexpr std::uint32_t MAGIC_COOKIE = 0x2112A442;
constexpr std::uint16_t BINDING_REQUEST = 0x0001;
constexpr std::uint16_t BINDING_SUCCESS = 0x0101;
constexpr std::uint16_t ATTR_MAPPED_ADDRESS = 0x0001;
constexpr std::uint16_t ATTR_XOR_MAPPED_ADDRESS = 0x0020;
constexpr std::uint16_t ATTR_RESPONSE_ORIGIN = 0x802B;
constexpr std::uint16_t ATTR_OTHER_ADDRESS = 0x802C;
constexpr std::size_t HEADER = 20;
// A request larger than this is not one a client of ours sends.
constexpr std::size_t MAX_REQUEST = 548;
// Header and four address attributes of at most 4 + 20 bytes each.
constexpr std::size_t MAX_RESPONSE = HEADER + 4 * 24;

volatile std::sig_atomic_t stopping = 0;
void onStop(int) { stopping = 1; }

std::uint16_t get16(const std::uint8_t *p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
std::uint32_t get32(const std::uint8_t *p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
         (std::uint32_t{p[2]} << 8) | p[3];
}

// Whether the datagram is a Binding Request this server answers.
bool isBindingRequest(std::span<const std::uint8_t> m) {
  if (m.size() < HEADER) return false;
  if (get16(m.data()) != BINDING_REQUEST) return false;
  const std::size_t length = get16(m.data() + 2);
  if (length % 4 != 0 || HEADER + length != m.size()) return false;
  if (get32(m.data() + 4) != MAGIC_COOKIE) return false;
  // The attributes must fill the body exactly, each padded to 4 bytes.
  std::size_t at = HEADER;
  while (at < m.size()) {
    if (m.size() - at < 4) return false;
    const std::size_t body = (get16(m.data() + at + 2) + 3u) & ~std::size_t{3};
    if (m.size() - at - 4 < body) return false;
    at += 4 + body;
  }
  return true;
}

// Writes STUN responses into a fixed buffer.
class Response {
 public:
  explicit Response(std::span<const std::uint8_t> request) {
    put16(BINDING_SUCCESS);
    put16(0);  // the length, set by finish()
    std::memcpy(bytes_.data() + size_, request.data() + 4, 16);  // cookie, id
    size_ += 16;
  }

  // An address attribute; xored as RFC 5389 15.2 asks when `xored`.
  void address(std::uint16_t type, const sockaddr_storage &a, bool xored) {
    std::array<std::uint8_t, 16> ip{};
    std::size_t ipSize = 4;
    std::uint16_t port = 0;
    std::uint8_t family = 0x01;
    if (a.ss_family == AF_INET) {
      const auto &v4 = reinterpret_cast<const sockaddr_in &>(a);
      std::memcpy(ip.data(), &v4.sin_addr, 4);
      port = ntohs(v4.sin_port);
    } else {
      const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(a);
      std::memcpy(ip.data(), &v6.sin6_addr, 16);
      port = ntohs(v6.sin6_port);
      ipSize = 16;
      family = 0x02;
    }
    if (xored) {
      port ^= static_cast<std::uint16_t>(MAGIC_COOKIE >> 16);
      // Cookie then transaction id: bytes 4..19 of the header.
      for (std::size_t i = 0; i < ipSize; ++i) ip[i] ^= bytes_[4 + i];
    }
    put16(type);
    put16(static_cast<std::uint16_t>(4 + ipSize));
    put8(0);
    put8(family);
    put16(port);
    for (std::size_t i = 0; i < ipSize; ++i) put8(ip[i]);
  }

  std::span<const std::uint8_t> finish() {
    const auto length = static_cast<std::uint16_t>(size_ - HEADER);
    bytes_[2] = static_cast<std::uint8_t>(length >> 8);
    bytes_[3] = static_cast<std::uint8_t>(length);
    return {bytes_.data(), size_};
  }

 private:
  void put8(std::uint8_t v) {
    if (size_ < bytes_.size()) bytes_[size_++] = v;
  }
  void put16(std::uint16_t v) {
    put8(static_cast<std::uint8_t>(v >> 8));
    put8(static_cast<std::uint8_t>(v));
  }

  std::array<std::uint8_t, MAX_RESPONSE> bytes_{};
  std::size_t size_ = 0;
};

std::optional<sockaddr_storage> parseAddress(const char *text, long port) {
  sockaddr_storage a{};
  auto &v4 = reinterpret_cast<sockaddr_in &>(a);
  auto &v6 = reinterpret_cast<sockaddr_in6 &>(a);
  if (inet_pton(AF_INET, text, &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<std::uint16_t>(port));
    return a;
  }
  if (inet_pton(AF_INET6, text, &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<std::uint16_t>(port));
    return a;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char **argv) {
  char *end = nullptr;
  const long port = argc == 3 ? std::strtol(argv[2], &end, 10) : 0;
  const auto local =
      argc == 3 && end && *end == '\0' && port > 0 && port <= 65535
          ? parseAddress(argv[1], port)
          : std::nullopt;
  if (!local) {
    std::fprintf(stderr, "usage: %s ADDRESS PORT\n", argv[0]);
    return 2;
  }
  const socklen_t localSize =
      local->ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
  const int fd = socket(local->ss_family, SOCK_DGRAM, 0);
  if (fd < 0 ||
      bind(fd, reinterpret_cast<const sockaddr *>(&*local), localSize) != 0) {
    std::fprintf(stderr, "stun_responder: cannot bind %s port %ld: %s\n",
                 argv[1], port, std::strerror(errno));
    return 1;
  }

  // SIGTERM and SIGINT are taken only while waiting, so that none is lost
  // between the check and the wait.
  struct sigaction stop {};
  stop.sa_handler = onStop;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);
  sigset_t blocked, waiting;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGINT);
  sigprocmask(SIG_BLOCK, &blocked, &waiting);
  sigdelset(&waiting, SIGTERM);
  sigdelset(&waiting, SIGINT);

  std::array<std::uint8_t, MAX_REQUEST> request{};
  while (!stopping) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    if (pselect(fd + 1, &readable, nullptr, nullptr, nullptr, &waiting) < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "stun_responder: %s\n", std::strerror(errno));
      close(fd);
      return 1;
    }
    sockaddr_storage from{};
    iovec part{request.data(), request.size()};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof(from);
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    const ssize_t got = recvmsg(fd, &message, MSG_DONTWAIT);
    if (got < 0 || (message.msg_flags & MSG_TRUNC) ||
        (from.ss_family != AF_INET && from.ss_family != AF_INET6))
      continue;
    const std::span<const std::uint8_t> received{request.data(),
                                                 static_cast<std::size_t>(got)};
    if (!isBindingRequest(received)) continue;
    Response response(received);
    response.address(ATTR_XOR_MAPPED_ADDRESS, from, true);
    response.address(ATTR_MAPPED_ADDRESS, from, false);
    response.address(ATTR_RESPONSE_ORIGIN, *local, false);
    response.address(ATTR_OTHER_ADDRESS, *local, false);
    const auto answer = response.finish();
    sendto(fd, answer.data(), answer.size(), 0,
           reinterpret_cast<const sockaddr *>(&from), message.msg_namelen);
  }
  close(fd);
  return 0;
}
