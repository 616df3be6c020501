#include "platform/net/EnetLink.h"

#include <enet/enet.h>

#include <cstdlib>

#include "platform/net/EnetStart.h"

namespace platform::net {
namespace {

constexpr enet_uint8 RELIABLE_CHANNEL = 0;
constexpr enet_uint8 STREAM_CHANNEL = 1;
constexpr std::size_t CHANNELS = 2;
// One player, and a slot to refuse the next one in.
constexpr std::size_t HOST_PEERS = 2;
// Milliseconds without an answer before a peer counts as gone.
constexpr enet_uint32 TIMEOUT_MINIMUM = 2000;
constexpr enet_uint32 TIMEOUT_MAXIMUM = 4000;

// ENet drops unreliable packets on purpose while the round trip swings
// (its throttle); the stream's packets are few and small, and every one
// lost may stall the follower, so the throttle stays open.
void keepStreamOpen(ENetPeer* peer) {
  enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                               ENET_PEER_PACKET_THROTTLE_SCALE, 0);
}

}  // namespace

bool startEnet(std::string& error) {
  static const bool started = [] {
    if (enet_initialize() != 0) return false;
    std::atexit(enet_deinitialize);
    return true;
  }();
  if (!started) error = "the network layer (ENet) cannot start";
  return started;
}

struct EnetLink::State {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;  // the other game, once connected
  bool hosting = false;
  ~State() {
    if (host) enet_host_destroy(host);
  }
};

std::unique_ptr<EnetLink> EnetLink::host(std::uint16_t port,
                                         std::string& error) {
  if (!startEnet(error)) return nullptr;
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = port;
  auto state = std::make_unique<State>();
  state->host = enet_host_create(&address, HOST_PEERS, CHANNELS, 0, 0);
  if (state->host == nullptr) {
    error = "cannot open a game on port " + std::to_string(port) +
            " (is another program using it?)";
    return nullptr;
  }
  state->hosting = true;
  return std::unique_ptr<EnetLink>(new EnetLink(std::move(state)));
}

std::unique_ptr<EnetLink> EnetLink::join(const std::string& address,
                                         std::uint16_t port,
                                         std::string& error) {
  if (!startEnet(error)) return nullptr;
  ENetAddress to{};
  if (enet_address_set_host(&to, address.c_str()) != 0) {
    error = "no such address: " + address;
    return nullptr;
  }
  to.port = port;
  auto state = std::make_unique<State>();
  state->host = enet_host_create(nullptr, 1, CHANNELS, 0, 0);
  if (state->host == nullptr) {
    error = "cannot open a network connection";
    return nullptr;
  }
  state->peer = enet_host_connect(state->host, &to, CHANNELS, 0);
  if (state->peer == nullptr) {
    error = "cannot connect to " + address;
    return nullptr;
  }
  enet_peer_timeout(state->peer, 0, TIMEOUT_MINIMUM, TIMEOUT_MAXIMUM);
  return std::unique_ptr<EnetLink>(new EnetLink(std::move(state)));
}

EnetLink::EnetLink(std::unique_ptr<State> state) : state_(std::move(state)) {}

EnetLink::~EnetLink() { close(); }

void EnetLink::send(Channel channel, std::span<const std::uint8_t> bytes) {
  ENetPeer* peer = state_->peer;
  if (peer == nullptr || peer->state != ENET_PEER_STATE_CONNECTED ||
      bytes.size() > MAX_PACKET) {
    return;
  }
  const bool reliable = channel == Channel::RELIABLE;
  ENetPacket* packet = enet_packet_create(
      bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (packet == nullptr) return;
  if (enet_peer_send(peer, reliable ? RELIABLE_CHANNEL : STREAM_CHANNEL,
                     packet) != 0) {
    enet_packet_destroy(packet);
    return;
  }
  // Out now, not at the next poll: the other game waits for it.
  enet_host_flush(state_->host);
}

bool EnetLink::poll(NetEvent& out) {
  State& s = *state_;
  ENetEvent event;
  while (enet_host_service(s.host, &event, 0) > 0) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        if (s.hosting && s.peer != nullptr && event.peer != s.peer) {
          // The game is full: the newcomer is let go, told why.
          enet_peer_disconnect(event.peer, GOODBYE_FULL);
          continue;
        }
        s.peer = event.peer;
        enet_peer_timeout(s.peer, 0, TIMEOUT_MINIMUM, TIMEOUT_MAXIMUM);
        keepStreamOpen(s.peer);
        out = NetEvent::connection(NetEvent::Kind::CONNECTED);
        return true;
      case ENET_EVENT_TYPE_RECEIVE: {
        ENetPacket* packet = event.packet;
        const bool ours = event.peer == s.peer;
        const bool fits = packet->dataLength <= MAX_PACKET;
        if (ours && fits) {
          out = {NetEvent::Kind::RECEIVED,
                 event.channelID == RELIABLE_CHANNEL ? Channel::RELIABLE
                                                     : Channel::STREAM,
                 {packet->data, packet->data + packet->dataLength}};
        }
        enet_packet_destroy(packet);
        if (ours && fits) return true;
        continue;
      }
      case ENET_EVENT_TYPE_DISCONNECT:
        if (event.peer != s.peer) continue;  // a refused newcomer
        s.peer = nullptr;
        out = NetEvent::connection(NetEvent::Kind::DISCONNECTED);
        out.reason = event.data;
        return true;
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
  return false;
}

void EnetLink::close(std::uint32_t reason) {
  State& s = *state_;
  if (s.peer == nullptr) return;
  // Said in order after what was sent before it, and acknowledged: the
  // other side hears the reason, not a timeout. A received packet still
  // undelivered on that side is dropped there, so the reason travels with
  // the goodbye itself.
  enet_peer_disconnect(s.peer, reason);
  constexpr int WAIT_MS = 1000, STEP_MS = 10;
  ENetEvent event;
  for (int waited = 0; waited < WAIT_MS && s.peer != nullptr;
       waited += STEP_MS) {
    while (s.peer != nullptr &&
           enet_host_service(s.host, &event, STEP_MS) > 0) {
      if (event.type == ENET_EVENT_TYPE_RECEIVE) {
        enet_packet_destroy(event.packet);
      } else if (event.type == ENET_EVENT_TYPE_DISCONNECT &&
                 event.peer == s.peer) {
        s.peer = nullptr;
      }
    }
  }
  if (s.peer != nullptr) {
    enet_peer_disconnect_now(s.peer, reason);
    s.peer = nullptr;
  }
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

}  // namespace platform::net
