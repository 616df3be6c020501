#include "platform/net/EnetLink.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/net/EnetStart.h"

namespace platform::net {

struct EnetLink::State {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;  // the other game (on a joined link, from join)
  bool hosting = false;
  bool closed = false;  // a closed host takes no newcomer any more
  int eventsLeft = EVENTS_PER_FRAME;
  std::size_t largestBlock = 0;
  ~State() {
    if (host) enet_host_destroy(host);
  }
};

namespace {

constexpr enet_uint8 RELIABLE_CHANNEL = 0;
constexpr enet_uint8 STREAM_CHANNEL = 1;
constexpr std::size_t CHANNELS = 2;
// One player, and a slot to refuse the next one in.
constexpr std::size_t HOST_PEERS = 2;
// Milliseconds without an answer before a peer counts as gone.
constexpr enet_uint32 TIMEOUT_MINIMUM = 2000;
constexpr enet_uint32 TIMEOUT_MAXIMUM = 4000;
// Bytes a second each way, which ENet paces the reliable data in flight
// by and asks the peer to keep to: the stream is at most 60 packets of
// MAX_PACKET bytes a second, and a resend of its whole history is about
// 75 such packets.
constexpr enet_uint32 BANDWIDTH = 256 * 1024;
// Bytes of received packets a peer may have waiting in ENet for the game
// to read; beyond, ENet takes nothing more from it (a reliable packet is
// then sent again later).
constexpr std::size_t MAX_WAITING = 64 * 1024;

// The link ENet works for now, which its allocations are counted against.
thread_local EnetLink::State* working = nullptr;

class Working {
 public:
  explicit Working(EnetLink::State& state) : previous_(working) {
    working = &state;
  }
  ~Working() { working = previous_; }
  Working(const Working&) = delete;
  Working& operator=(const Working&) = delete;

 private:
  EnetLink::State* previous_;
};

void* countedMalloc(std::size_t size) {
  if (working != nullptr) {
    working->largestBlock = std::max(working->largestBlock, size);
  }
  return std::malloc(size);
}

void releaseBlock(void* block) { std::free(block); }

// ENet's own limits are 32 MB a packet and 32 MB waiting a peer, and it
// allocates a fragmented packet's whole length when its first fragment
// comes: a peer could make it take that much for nothing. With these, a
// longer packet is refused at its first fragment, before any allocation
// (and never acknowledged, so its sender gives up by its timeout).
ENetHost* createHost(const ENetAddress* address, std::size_t peers) {
  ENetHost* host =
      enet_host_create(address, peers, CHANNELS, BANDWIDTH, BANDWIDTH);
  if (host == nullptr) return nullptr;
  host->maximumPacketSize = MAX_PACKET;
  host->maximumWaitingData = MAX_WAITING;
  // ENet allows broadcasts on every socket; the game sends none.
  enet_socket_set_option(host->socket, ENET_SOCKOPT_BROADCAST, 0);
  return host;
}

// ENet drops unreliable packets on purpose while the round trip swings
// (its throttle); the stream's packets are few and small, and every one
// lost may stall the follower, so the throttle stays open.
void keepStreamOpen(ENetPeer* peer) {
  enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                               ENET_PEER_PACKET_THROTTLE_SCALE, 0);
}

void queuePacket(EnetLink::State& s, Channel channel,
                 std::span<const std::uint8_t> bytes) {
  ENetPeer* peer = s.peer;
  if (peer == nullptr || peer->state != ENET_PEER_STATE_CONNECTED) return;
  const bool reliable = channel == Channel::RELIABLE;
  ENetPacket* packet = enet_packet_create(
      bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (packet == nullptr) return;
  if (enet_peer_send(peer, reliable ? RELIABLE_CHANNEL : STREAM_CHANNEL,
                     packet) != 0) {
    enet_packet_destroy(packet);
  }
}

// Turns an ENet event into the game's; false for one the game never sees.
bool translate(EnetLink::State& s, ENetEvent& event, NetEvent& out) {
  switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT: {
      // A host takes the first player; a joined link only the host it
      // called (a stranger may call its port too once it is free).
      const bool wanted =
          s.hosting ? s.peer == nullptr && !s.closed : event.peer == s.peer;
      if (!wanted) {
        // The game is full: the newcomer is let go, told why.
        enet_peer_disconnect(event.peer, GOODBYE_FULL);
        return false;
      }
      s.peer = event.peer;
      enet_peer_timeout(s.peer, 0, TIMEOUT_MINIMUM, TIMEOUT_MAXIMUM);
      keepStreamOpen(s.peer);
      out = NetEvent::connection(NetEvent::Kind::CONNECTED);
      return true;
    }
    case ENET_EVENT_TYPE_RECEIVE: {
      ENetPacket* packet = event.packet;
      // ENet refuses longer packets already; the check stays as cheap
      // insurance.
      const bool taken = s.peer != nullptr && event.peer == s.peer &&
                         packet->dataLength <= MAX_PACKET;
      if (taken) {
        out = {NetEvent::Kind::RECEIVED,
               event.channelID == RELIABLE_CHANNEL ? Channel::RELIABLE
                                                   : Channel::STREAM,
               {packet->data, packet->data + packet->dataLength}};
      }
      enet_packet_destroy(packet);
      return taken;
    }
    case ENET_EVENT_TYPE_DISCONNECT:
      // A refused newcomer's goodbye, or one of a peer let go before.
      if (s.peer == nullptr || event.peer != s.peer) return false;
      s.peer = nullptr;
      out = NetEvent::connection(NetEvent::Kind::DISCONNECTED);
      out.reason = event.data;
      return true;
    case ENET_EVENT_TYPE_NONE:
      break;
  }
  return false;
}

}  // namespace

bool startEnet(std::string& error) {
  static const bool started = [] {
    ENetCallbacks callbacks{};
    callbacks.malloc = countedMalloc;
    callbacks.free = releaseBlock;
    if (enet_initialize_with_callbacks(ENET_VERSION, &callbacks) != 0) {
      return false;
    }
    std::atexit(enet_deinitialize);
    return true;
  }();
  if (!started) error = "the network layer (ENet) cannot start";
  return started;
}

std::unique_ptr<EnetLink> EnetLink::host(std::uint16_t port,
                                         std::string& error) {
  if (!startEnet(error)) return nullptr;
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = port;
  auto state = std::make_unique<State>();
  state->host = createHost(&address, HOST_PEERS);
  if (state->host == nullptr) {
    error = "cannot open a game on port " + std::to_string(port) +
            " (is another program using it?)";
    return nullptr;
  }
  state->hosting = true;
  return std::unique_ptr<EnetLink>(new EnetLink(std::move(state)));
}

std::unique_ptr<EnetLink> EnetLink::join(Ipv4 address, std::uint16_t port,
                                         std::string& error) {
  if (!playableAddress(address)) {
    error = "no game can be at " + formatIpv4(address);
    return nullptr;
  }
  if (port == 0) {
    error = "no port to join at " + formatIpv4(address);
    return nullptr;
  }
  if (!startEnet(error)) return nullptr;
  ENetAddress to{};
  to.host = ENET_HOST_TO_NET_32(address);
  to.port = port;
  auto state = std::make_unique<State>();
  state->host = createHost(nullptr, 1);
  if (state->host == nullptr) {
    error = "cannot open a network connection";
    return nullptr;
  }
  state->peer = enet_host_connect(state->host, &to, CHANNELS, 0);
  if (state->peer == nullptr) {
    error = "cannot connect to " + formatIpv4(address);
    return nullptr;
  }
  enet_peer_timeout(state->peer, 0, TIMEOUT_MINIMUM, TIMEOUT_MAXIMUM);
  // The connection request goes out now, not at the first poll.
  enet_host_flush(state->host);
  return std::unique_ptr<EnetLink>(new EnetLink(std::move(state)));
}

std::unique_ptr<EnetLink> EnetLink::join(const std::string& dottedAddress,
                                         std::uint16_t port,
                                         std::string& error) {
  const std::optional<Ipv4> address = parseIpv4(dottedAddress);
  if (!address) {
    error = "not an IPv4 address: " + dottedAddress;
    return nullptr;
  }
  return join(*address, port, error);
}

EnetLink::EnetLink(std::unique_ptr<State> state) : state_(std::move(state)) {}

EnetLink::~EnetLink() { close(); }

void EnetLink::send(Channel channel, std::span<const std::uint8_t> bytes) {
  if (bytes.size() > MAX_PACKET) return;
  Working working(*state_);
  queuePacket(*state_, channel, bytes);
}

void EnetLink::sendUnchecked(Channel channel,
                             std::span<const std::uint8_t> bytes) {
  State& s = *state_;
  Working working(s);
  // ENet checks its own limit on the way out too.
  const std::size_t limit = s.host->maximumPacketSize;
  s.host->maximumPacketSize = std::max(limit, bytes.size());
  queuePacket(s, channel, bytes);
  s.host->maximumPacketSize = limit;
}

bool EnetLink::poll(NetEvent& out) {
  State& s = *state_;
  Working working(s);
  ENetEvent event;
  while (s.eventsLeft > 0 && enet_host_service(s.host, &event, 0) > 0) {
    --s.eventsLeft;
    if (translate(s, event, out)) return true;
  }
  // The caller stops here for this frame; the next frame starts afresh.
  s.eventsLeft = EVENTS_PER_FRAME;
  return false;
}

void EnetLink::flush() {
  Working working(*state_);
  enet_host_flush(state_->host);
}

void EnetLink::dropPeer(std::uint32_t reason) {
  State& s = *state_;
  if (s.peer == nullptr) return;
  Working working(s);
  if (reason == 0) {
    // Its queued events go with it: whatever comes next is a newcomer's.
    enet_peer_reset(s.peer);
  } else {
    // What was queued for it, then the goodbye; its acknowledgement is
    // taken by later polls like a refused newcomer's, never waited for.
    enet_host_flush(s.host);
    enet_peer_disconnect(s.peer, reason);
    enet_host_flush(s.host);
  }
  s.peer = nullptr;
}

void EnetLink::close(std::uint32_t reason) {
  State& s = *state_;
  s.closed = true;
  if (s.peer == nullptr) return;
  Working working(s);
  ENetPeer* peer = s.peer;
  s.peer = nullptr;
  // What was sent before goes out first (disconnecting empties ENet's
  // queue), then the goodbye. The reason travels with the goodbye itself:
  // a packet still unread on the other side is dropped there when it
  // comes.
  enet_host_flush(s.host);
  enet_peer_disconnect(peer, reason);
  enet_host_flush(s.host);
  // Waiting for the acknowledgement only lets this side part cleanly; the
  // other side has heard the goodbye whether or not it comes in time.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(CLOSE_WAIT_MS);
  bool parted = peer->state == ENET_PEER_STATE_DISCONNECTED;
  ENetEvent event;
  while (!parted) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    const int got =
        enet_host_service(s.host, &event, static_cast<enet_uint32>(left));
    if (got < 0) break;
    if (got == 0) continue;
    if (event.type == ENET_EVENT_TYPE_RECEIVE) {
      enet_packet_destroy(event.packet);
    } else if (event.type == ENET_EVENT_TYPE_CONNECT) {
      enet_peer_disconnect(event.peer, GOODBYE_FULL);
    } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
      parted = event.peer == peer;
    }
  }
  if (!parted) enet_peer_reset(peer);
}

std::uint64_t EnetLink::wireBytesSent() const {
  return state_->host->totalSentData;
}

std::uint64_t EnetLink::wireBytesReceived() const {
  return state_->host->totalReceivedData;
}

std::uint16_t EnetLink::port() const {
  ENetAddress address{};
  if (enet_socket_get_address(state_->host->socket, &address) != 0) return 0;
  return address.port;
}

void EnetLink::vanish() {
  State& s = *state_;
  if (s.peer == nullptr) return;
  enet_peer_reset(s.peer);
  s.peer = nullptr;
}

std::size_t EnetLink::largestEnetBlock() const { return state_->largestBlock; }

}  // namespace platform::net
