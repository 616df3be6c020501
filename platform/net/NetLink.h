#pragma once
// A connection to the other game: packets both ways, on a reliable ordered
// channel (greetings, hand-overs, choices) or on the stream channel, whose
// packets may be lost or come late (each stream packet repeats the frames
// before it). The game sees only this; ENet is behind it, and tests may
// use the loopback pair.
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

enum class Channel { RELIABLE, STREAM };

struct NetEvent {
  enum class Kind { CONNECTED, RECEIVED, DISCONNECTED };
  Kind kind = Kind::RECEIVED;
  Channel channel = Channel::RELIABLE;
  std::vector<std::uint8_t> bytes;  // RECEIVED: the packet
  std::uint32_t reason = 0;         // DISCONNECTED: what the other side said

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
