/*
 * Passes UDP datagrams between one joining game and a host through two loopback sockets, dropping,
 * doubling and delaying them on the way. Everything happens on the caller's thread inside poll():
 * it drains both sockets into a queue ordered by due time, then sends whatever is due, so nothing
 * moves between calls. The random choices come from one seeded generator shared by both
 * directions, so they repeat only when packets arrive in the same order.
 */
#include "tools/netrelay/ImpairedRelay.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <queue>
#include <vector>

#include "platform/net/EnetStart.h"

namespace netrelay {
namespace {

using Clock = std::chrono::steady_clock;

struct Held {
  Clock::time_point due;
  bool toHost;
  std::vector<std::uint8_t> bytes;
  std::uint64_t order;  // equal times keep their order
  // Turned round for std::greater, which makes the priority queue give the earliest due packet
  // first.
  bool operator>(const Held& other) const {
    return due != other.due ? due > other.due : order > other.order;
  }
};

ENetSocket openOnLoopback(std::string& error) {
  ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  if (socket == ENET_SOCKET_NULL) {
    error = "cannot open a UDP socket";
    return socket;
  }
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  // Port 0 lets the system pick a free port, which port() later reads back from the socket.
  address.port = 0;
  if (enet_socket_bind(socket, &address) != 0 ||
      enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1) != 0) {
    enet_socket_destroy(socket);
    error = "cannot bind a UDP socket on 127.0.0.1";
    return ENET_SOCKET_NULL;
  }
  return socket;
}

}  // namespace

struct ImpairedRelay::State {
  Impairment impairment;
  std::mt19937 random;
  ENetSocket front = ENET_SOCKET_NULL;  // the joining game talks to this
  ENetSocket back = ENET_SOCKET_NULL;   // this talks to the host
  ENetAddress host{};
  ENetAddress guest{};
  bool guestKnown = false;
  std::priority_queue<Held, std::vector<Held>, std::greater<>> held;
  std::uint64_t order = 0;
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(65536);
  // Also covers an open() that fails halfway, when only the front socket exists.
  ~State() {
    if (front != ENET_SOCKET_NULL) enet_socket_destroy(front);
    if (back != ENET_SOCKET_NULL) enet_socket_destroy(back);
  }
};

std::unique_ptr<ImpairedRelay> ImpairedRelay::open(std::uint16_t hostPort,
                                                   const Impairment& impairment,
                                                   std::uint32_t seed,
                                                   std::string& error) {
  if (!platform::net::startEnet(error)) return nullptr;
  auto state = std::make_unique<State>();
  state->impairment = impairment;
  state->random.seed(seed);
  state->front = openOnLoopback(error);
  if (state->front == ENET_SOCKET_NULL) return nullptr;
  state->back = openOnLoopback(error);
  if (state->back == ENET_SOCKET_NULL) return nullptr;
  enet_address_set_host_ip(&state->host, "127.0.0.1");
  state->host.port = hostPort;
  return std::unique_ptr<ImpairedRelay>(new ImpairedRelay(std::move(state)));
}

ImpairedRelay::ImpairedRelay(std::unique_ptr<State> state)
    : state_(std::move(state)) {}

// Defined here because unique_ptr needs the complete State to delete it.
ImpairedRelay::~ImpairedRelay() = default;

std::uint16_t ImpairedRelay::port() const {
  ENetAddress address{};
  if (enet_socket_get_address(state_->front, &address) != 0) return 0;
  return address.port;
}

void ImpairedRelay::poll() {
  State& s = *state_;
  const Clock::time_point now = Clock::now();
  std::uniform_real_distribution<double> share(0.0, 1.0);
  // jitterMs must not be negative, as the distribution needs its lower bound no greater than its
  // upper.
  std::uniform_int_distribution<int> jitter(-s.impairment.jitterMs,
                                            s.impairment.jitterMs);
  auto hold = [&](bool toHost, std::vector<std::uint8_t> bytes) {
    if (share(s.random) < s.impairment.loss) {
      ++lost;
      return;
    }
    // Each copy draws its own jitter below, so the two can go out at different times.
    const int copies = share(s.random) < s.impairment.doubled ? 2 : 1;
    if (copies == 2) ++doubledCount;
    for (int i = 0; i < copies; ++i) {
      // With delayMs 50 and jitterMs 20 the delay is 30 to 70 ms; with 5 and 20 a draw of -12
      // would give -7 and is raised to 0.
      const int delay = std::max(0, s.impairment.delayMs + jitter(s.random));
      s.held.push(
          {now + std::chrono::milliseconds(delay), toHost, bytes, s.order++});
    }
  };

  std::vector<std::uint8_t>& buffer = s.buffer;
  ENetBuffer view{buffer.data(), buffer.size()};
  ENetAddress from{};
  int length = 0;
  while ((length = enet_socket_receive(s.front, &from, &view, 1)) > 0) {
    if (from.host != s.host.host) continue;  // 127.0.0.1 only
    // One joining game: the last one heard from gets the answers.
    s.guest = from;
    s.guestKnown = true;
    hold(true, {buffer.begin(), buffer.begin() + length});
  }
  // Only the host's own port is accepted here, whereas the front socket takes any local port
  // because the guest's is not known beforehand.
  while ((length = enet_socket_receive(s.back, &from, &view, 1)) > 0) {
    if (from.host != s.host.host || from.port != s.host.port) continue;
    hold(false, {buffer.begin(), buffer.begin() + length});
  }

  // Runs after both reads, so a packet with no delay leaves in the same call.
  while (!s.held.empty() && s.held.top().due <= now) {
    const Held& due = s.held.top();
    ENetBuffer out{const_cast<std::uint8_t*>(due.bytes.data()),
                   due.bytes.size()};
    if (due.toHost) {
      enet_socket_send(s.back, &s.host, &out, 1);
      ++relayed;
    } else if (s.guestKnown) {
      enet_socket_send(s.front, &s.guest, &out, 1);
      ++relayed;
    }
    // Popped only after sending, since `due` and `out` point into the queue's top element.
    s.held.pop();
  }
}

}  // namespace netrelay
