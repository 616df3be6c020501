#include "platform/net/EnetLink.h"

#include <enet/enet.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/net/EnetStart.h"

namespace platform::net {

struct EnetLink::State {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;  // the other game (on a joined link, from join)
  // A host's watchers, by slot id - 1.
  std::array<ENetPeer*, MAX_WATCHERS> watchers{};
  // Bytes of the packets ENet holds for each of its peers (by place in
  // host->peers): added when queued, taken off as ENet lets go of them.
  std::vector<std::size_t> queued;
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
// One player, the watchers, and a slot to refuse the next one in.
constexpr std::size_t HOST_PEERS = 1 + MAX_WATCHERS + 1;
// Milliseconds without an answer before a peer counts as gone.
constexpr enet_uint32 TIMEOUT_MINIMUM = 2000;
constexpr enet_uint32 TIMEOUT_MAXIMUM = 4000;
// Bytes a second each way, which ENet paces the reliable data in flight
// by and asks the peer to keep to: the stream is at most 60 packets of
// MAX_PACKET bytes a second, and a resend of its whole history is about
// 75 such packets. That is each peer's: ENet shares a host's bandwidth
// among its peers (and tells each how much it may send), so a host has
// it once for every peer, and watchers never squeeze the player.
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
  const auto bandwidth = static_cast<enet_uint32>(BANDWIDTH * peers);
  ENetHost* host =
      enet_host_create(address, peers, CHANNELS, bandwidth, bandwidth);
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

// A timeout soon after the other side falls silent, and the stream open.
void keepInTouch(ENetPeer* peer) {
  enet_peer_timeout(peer, 0, TIMEOUT_MINIMUM, TIMEOUT_MAXIMUM);
  keepStreamOpen(peer);
}

// ENet destroys a packet once it is done with it: a reliable one when the
// last peer acknowledged it, one of the stream when sent or thrown away.
void packetLetGo(ENetPacket* packet) {
  auto* queued = static_cast<std::size_t*>(packet->userData);
  *queued -= packet->dataLength;
}

void queuePacket(EnetLink::State& s, ENetPeer* peer, Channel channel,
                 std::span<const std::uint8_t> bytes) {
  if (peer == nullptr || peer->state != ENET_PEER_STATE_CONNECTED) return;
  const bool reliable = channel == Channel::RELIABLE;
  ENetPacket* packet = enet_packet_create(
      bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (packet == nullptr) return;
  std::size_t& queued = s.queued[peer - s.host->peers];
  queued += packet->dataLength;
  packet->userData = &queued;
  packet->freeCallback = packetLetGo;
  if (enet_peer_send(peer, reliable ? RELIABLE_CHANNEL : STREAM_CHANNEL,
                     packet) != 0) {
    enet_packet_destroy(packet);
  }
}

// The watcher's slot id, 0 for a peer that is none.
std::uint32_t watcherOf(const EnetLink::State& s, const ENetPeer* peer) {
  for (std::size_t i = 0; i < MAX_WATCHERS; ++i) {
    if (peer != nullptr && s.watchers[i] == peer) {
      return static_cast<std::uint32_t>(i + 1);
    }
  }
  return 0;
}

// The watcher in slot `id`, or null.
ENetPeer* watcherAt(const EnetLink::State& s, std::uint32_t id) {
  return id >= 1 && id <= MAX_WATCHERS ? s.watchers[id - 1] : nullptr;
}

// A newcomer who asked to watch: the lowest free slot, if any.
bool takeWatcher(EnetLink::State& s, ENetPeer* peer, NetEvent& out) {
  const auto slot = std::find(s.watchers.begin(), s.watchers.end(), nullptr);
  if (s.closed || slot == s.watchers.end()) {
    enet_peer_disconnect(peer, GOODBYE_WATCHERS_FULL);
    return false;
  }
  *slot = peer;
  keepInTouch(peer);
  out = NetEvent::connection(NetEvent::Kind::CONNECTED);
  out.peer = static_cast<std::uint32_t>(slot - s.watchers.begin() + 1);
  return true;
}

// What a host says to a newcomer it does not take.
std::uint32_t refusal(const ENetEvent& event) {
  return event.data == WATCH_REQUEST ? GOODBYE_WATCHERS_FULL : GOODBYE_FULL;
}

// Lets a peer go, told `reason`, or without a word for 0.
void letGo(EnetLink::State& s, ENetPeer* peer, std::uint32_t reason) {
  if (reason == 0) {
    // Its queued events go with it: whatever comes next is a newcomer's.
    enet_peer_reset(peer);
  } else {
    // What was queued for it, then the goodbye; its acknowledgement is
    // taken by later polls like a refused newcomer's, never waited for.
    enet_host_flush(s.host);
    enet_peer_disconnect(peer, reason);
    enet_host_flush(s.host);
  }
}

// Turns an ENet event into the game's; false for one the game never sees.
bool translate(EnetLink::State& s, ENetEvent& event, NetEvent& out) {
  switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT: {
      if (s.hosting && event.data == WATCH_REQUEST) {
        return takeWatcher(s, event.peer, out);
      }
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
      keepInTouch(s.peer);
      out = NetEvent::connection(NetEvent::Kind::CONNECTED);
      return true;
    }
    case ENET_EVENT_TYPE_RECEIVE: {
      ENetPacket* packet = event.packet;
      // ENet refuses longer packets already; the check stays as cheap
      // insurance.
      const bool player = s.peer != nullptr && event.peer == s.peer;
      const std::uint32_t watcher = player ? 0 : watcherOf(s, event.peer);
      const bool taken =
          (player || watcher != 0) && packet->dataLength <= MAX_PACKET;
      if (taken) {
        out = {NetEvent::Kind::RECEIVED,
               event.channelID == RELIABLE_CHANNEL ? Channel::RELIABLE
                                                   : Channel::STREAM,
               {packet->data, packet->data + packet->dataLength}};
        out.peer = watcher;
      }
      enet_packet_destroy(packet);
      return taken;
    }
    case ENET_EVENT_TYPE_DISCONNECT: {
      std::uint32_t watcher = 0;
      if (s.peer != nullptr && event.peer == s.peer) {
        s.peer = nullptr;
      } else if ((watcher = watcherOf(s, event.peer)) != 0) {
        s.watchers[watcher - 1] = nullptr;
      } else {
        // A refused newcomer's goodbye, or one of a peer let go before.
        return false;
      }
      out = NetEvent::connection(NetEvent::Kind::DISCONNECTED);
      out.reason = event.data;
      out.peer = watcher;
      return true;
    }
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
  state->queued.assign(state->host->peerCount, 0);
  state->hosting = true;
  return std::unique_ptr<EnetLink>(new EnetLink(std::move(state)));
}

std::unique_ptr<EnetLink> EnetLink::join(Ipv4 address, std::uint16_t port,
                                         std::string& error,
                                         std::uint32_t request) {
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
  state->queued.assign(state->host->peerCount, 0);
  state->peer = enet_host_connect(state->host, &to, CHANNELS, request);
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
                                         std::uint16_t port, std::string& error,
                                         std::uint32_t request) {
  const std::optional<Ipv4> address = parseIpv4(dottedAddress);
  if (!address) {
    error = "not an IPv4 address: " + dottedAddress;
    return nullptr;
  }
  return join(*address, port, error, request);
}

EnetLink::EnetLink(std::unique_ptr<State> state) : state_(std::move(state)) {}

EnetLink::~EnetLink() { close(); }

void EnetLink::send(Channel channel, std::span<const std::uint8_t> bytes) {
  if (bytes.size() > MAX_PACKET) return;
  Working working(*state_);
  queuePacket(*state_, state_->peer, channel, bytes);
}

void EnetLink::sendTo(std::uint32_t peer, Channel channel,
                      std::span<const std::uint8_t> bytes) {
  if (peer == 0) {
    send(channel, bytes);
    return;
  }
  ENetPeer* watcher = watcherAt(*state_, peer);
  if (watcher == nullptr || bytes.size() > MAX_PACKET) return;
  Working working(*state_);
  queuePacket(*state_, watcher, channel, bytes);
}

void EnetLink::sendUnchecked(Channel channel,
                             std::span<const std::uint8_t> bytes) {
  State& s = *state_;
  Working working(s);
  // ENet checks its own limit on the way out too.
  const std::size_t limit = s.host->maximumPacketSize;
  s.host->maximumPacketSize = std::max(limit, bytes.size());
  queuePacket(s, s.peer, channel, bytes);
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
  letGo(s, s.peer, reason);
  s.peer = nullptr;
}

void EnetLink::dropWatcher(std::uint32_t peer, std::uint32_t reason) {
  State& s = *state_;
  ENetPeer* watcher = watcherAt(s, peer);
  if (watcher == nullptr) return;
  Working working(s);
  letGo(s, watcher, reason);
  s.watchers[peer - 1] = nullptr;
}

std::size_t EnetLink::watcherBacklog(std::uint32_t peer) const {
  const ENetPeer* watcher = watcherAt(*state_, peer);
  if (watcher == nullptr) return 0;
  return state_->queued[watcher - state_->host->peers];
}

std::size_t EnetLink::watcherCount() const {
  const auto& watchers = state_->watchers;
  return MAX_WATCHERS - static_cast<std::size_t>(std::count(
                            watchers.begin(), watchers.end(), nullptr));
}

void EnetLink::dismissWatchers(std::uint32_t reason) {
  State& s = *state_;
  s.closed = true;
  Working working(s);
  for (ENetPeer* watcher : s.watchers) {
    // ENet sends the goodbye after the packets queued before it.
    if (watcher != nullptr) enet_peer_disconnect_later(watcher, reason);
  }
  enet_host_flush(s.host);
}

void EnetLink::close(std::uint32_t reason) {
  State& s = *state_;
  s.closed = true;
  // The player (or a joined link's host) and every watcher.
  std::array<ENetPeer*, 1 + MAX_WATCHERS> leaving{};
  std::size_t count = 0;
  if (s.peer != nullptr) leaving[count++] = s.peer;
  for (ENetPeer*& watcher : s.watchers) {
    if (watcher != nullptr) leaving[count++] = watcher;
    watcher = nullptr;
  }
  s.peer = nullptr;
  if (count == 0) return;
  Working working(s);
  // What was sent before goes out first (disconnecting empties ENet's
  // queue), then the goodbye. The reason travels with the goodbye itself:
  // a packet still unread on the other side is dropped there when it
  // comes.
  enet_host_flush(s.host);
  for (std::size_t i = 0; i < count; ++i) {
    enet_peer_disconnect(leaving[i], reason);
  }
  enet_host_flush(s.host);
  // Waiting for the acknowledgements only lets this side part cleanly; the
  // others have heard the goodbye whether or not they come in time.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(CLOSE_WAIT_MS);
  std::array<bool, 1 + MAX_WATCHERS> parted{};
  std::size_t staying = 0;
  for (std::size_t i = 0; i < count; ++i) {
    parted[i] = leaving[i]->state == ENET_PEER_STATE_DISCONNECTED;
    if (!parted[i]) ++staying;
  }
  ENetEvent event;
  while (staying > 0) {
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
      enet_peer_disconnect(event.peer, refusal(event));
    } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
      for (std::size_t i = 0; i < count; ++i) {
        if (!parted[i] && event.peer == leaving[i]) {
          parted[i] = true;
          --staying;
        }
      }
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!parted[i]) enet_peer_reset(leaving[i]);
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
  if (s.peer != nullptr) enet_peer_reset(s.peer);
  s.peer = nullptr;
  for (ENetPeer*& watcher : s.watchers) {
    if (watcher != nullptr) enet_peer_reset(watcher);
    watcher = nullptr;
  }
}

std::size_t EnetLink::largestEnetBlock() const { return state_->largestBlock; }

}  // namespace platform::net
