#pragma once
// A connection to the other game: packets both ways, on a reliable ordered
// channel (greetings, hand-overs, choices) or on the stream channel, whose
// packets may be lost or come late (each stream packet repeats the frames
// before it). A host may also have watchers, who see the match but play
// no part in it. The game sees only this; ENet is behind it, and tests
// may use the loopback pair.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace platform::net {

// No packet is longer: larger ones are not sent and not read.
constexpr std::size_t MAX_PACKET = 1200;
// The reason a host gives a newcomer it turns away because its game has
// its two players (the game's own goodbyes use the other numbers).
constexpr std::uint32_t GOODBYE_FULL = 5;
// Machines that may watch a hosted match besides its player.
constexpr std::size_t MAX_WATCHERS = 8;
// What a watcher says when it connects (a player says 0), so that a host
// knows which slot it asks for before a packet is read.
constexpr std::uint32_t WATCH_REQUEST = 0x56585457;
// The reason a host gives a watcher it turns away because MAX_WATCHERS
// already watch. Goodbyes so far: 0 silent, 1 left, 2 desync, 3 bad
// packets, 4 version, 5 full, 6 rules, 7 this.
constexpr std::uint32_t GOODBYE_WATCHERS_FULL = 7;

enum class Channel { RELIABLE, STREAM };

struct NetEvent {
  enum class Kind { CONNECTED, RECEIVED, DISCONNECTED };
  Kind kind = Kind::RECEIVED;
  Channel channel = Channel::RELIABLE;
  std::vector<std::uint8_t> bytes;  // RECEIVED: the packet
  std::uint32_t reason = 0;         // DISCONNECTED: what the other side said
  // Whose event: 0 the player (or a joined link's host), 1..MAX_WATCHERS
  // a watcher's slot.
  std::uint32_t peer = 0;

  // CONNECTED or DISCONNECTED, which carry no packet.
  static NetEvent connection(Kind kind) {
    NetEvent event;
    event.kind = kind;
    return event;
  }
};

class NetLink {
 public:
  virtual ~NetLink() = default;
  // Dropped when not connected, or when longer than MAX_PACKET.
  virtual void send(Channel channel, std::span<const std::uint8_t> bytes) = 0;
  // Moves the connection on and takes the next event; false when none is
  // pending, or when this frame's share is handed out (the rest come with
  // the next frame's polls). Never blocks: a caller that polls until false
  // once a frame does a bounded amount of work a frame.
  virtual bool poll(NetEvent& event) = 0;
  // Sends what send() queued, once a frame (send itself only queues).
  virtual void flush() {}
  // A host lets the peer it has go (one that never greeted, or one it
  // refuses) and waits for the next; the next CONNECTED is a new peer.
  // With a reason the peer hears it as its goodbye, else nothing.
  virtual void dropPeer(std::uint32_t reason = 0) { close(reason); }
  // Says goodbye to the other side, which then sees DISCONNECTED with
  // `reason` (0 when it only finds out by its timeout). Never takes longer
  // than a frame.
  virtual void close(std::uint32_t reason = 0) = 0;

  // Watchers, on a host that takes them (a link without any keeps these
  // defaults). send() to `peer`: 0 is the player, else a watcher's slot;
  // dropped when no such watcher, or when longer than MAX_PACKET.
  virtual void sendTo(std::uint32_t peer, Channel channel,
                      std::span<const std::uint8_t> bytes) {
    if (peer == 0) send(channel, bytes);
  }
  // Lets the watcher go as dropPeer() does the player; its slot is free
  // for the next one.
  virtual void dropWatcher(std::uint32_t /*peer*/,
                           std::uint32_t /*reason*/ = 0) {}
  // Bytes queued for the watcher and not yet acknowledged: one that stops
  // reading makes this grow, and the game lets it go before its queue
  // grows without bound. Cheap enough for every frame.
  virtual std::size_t watcherBacklog(std::uint32_t /*peer*/) const { return 0; }
  virtual std::size_t watcherCount() const { return 0; }
  // The match is over: each watcher is told `reason` once everything sent
  // to it has arrived (the link must be polled on meanwhile; DISCONNECTED
  // comes for each as it leaves), and no newcomer is taken any more.
  virtual void dismissWatchers(std::uint32_t /*reason*/) {}
  // Bytes on the wire so far, the link's own headers included (not those
  // of UDP and IP).
  virtual std::uint64_t wireBytesSent() const { return 0; }
  virtual std::uint64_t wireBytesReceived() const { return 0; }
};

// Two links joined in memory, connected from the start: what one sends,
// the other receives, in order, on either channel.
std::pair<std::unique_ptr<NetLink>, std::unique_ptr<NetLink>>
makeLoopbackPair();

}  // namespace platform::net
