#pragma once
// Network play over ENet: UDP on IPv4 (ENet speaks no IPv6), two channels
// (reliable ordered, and the stream: sequenced, unreliable), and a peer
// that stays silent for four seconds counts as gone. Whatever reaches the
// port is taken with care: packets longer than MAX_PACKET are refused by
// ENet before it keeps any of them, and a poll does a bounded amount of
// work. A host takes one player and, on the same port, up to MAX_WATCHERS
// watchers, told apart by what they say when they connect; a watcher
// never takes the player's place, nor the player a watcher's.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/net/AddressLookup.h"
#include "platform/net/NetLink.h"

namespace platform::net {

class EnetLink : public NetLink {
 public:
  static constexpr std::uint16_t DEFAULT_PORT = 24816;
  // ENet events a caller that polls until false each frame is given at
  // most in that frame (the rest wait for the next frame). Far above what
  // an honest game sends in a frame, a resend of the stream's history
  // included; and a flood of up to 16 000 packets a second is taken as it
  // comes: left to pile up, ENet would read it from the socket in one
  // costly burst.
  static constexpr int EVENTS_PER_FRAME = 256;
  // How long close() waits for the goodbye to be acknowledged, in
  // milliseconds: less than a frame.
  static constexpr int CLOSE_WAIT_MS = 5;

  // Opens a game on `port` of every address of this machine (0: a free
  // port, see port()) and waits for one player; a further one is refused
  // with GOODBYE_FULL and let go. Watchers are taken beside the player
  // into the lowest free slot, and refused with GOODBYE_WATCHERS_FULL when
  // MAX_WATCHERS watch. Null with `error` set on failure.
  static std::unique_ptr<EnetLink> host(std::uint16_t port, std::string& error);
  // Joins the game at `address` and `port` at once (a name is looked up
  // before, with AddressLookup); CONNECTED once the host answers,
  // DISCONNECTED when it does not. `request` is said on connecting: 0 to
  // play, WATCH_REQUEST to watch. Null with `error` set for an address no
  // game can be at (see playableAddress), or port 0.
  static std::unique_ptr<EnetLink> join(Ipv4 address, std::uint16_t port,
                                        std::string& error,
                                        std::uint32_t request = 0);
  // The same for a dotted address ("192.168.1.20"); anything else, a name
  // included, is refused with `error`: this never looks a name up.
  static std::unique_ptr<EnetLink> join(const std::string& dottedAddress,
                                        std::uint16_t port, std::string& error,
                                        std::uint32_t request = 0);
  // Says goodbye as close() does.
  ~EnetLink() override;

  // Queues the packet; flush() or the next poll() sends it.
  void send(Channel channel, std::span<const std::uint8_t> bytes) override;
  // At most EVENTS_PER_FRAME ENet events between two false answers (or
  // flushes): then false, although more may be pending.
  bool poll(NetEvent& event) override;
  void flush() override;
  // On a host, lets the peer go (told `reason` with its goodbye, or, for
  // 0, without a word: it finds out by its timeout) and takes the next
  // player who joins; the watchers stay. On a joined link, only lets the
  // host go.
  void dropPeer(std::uint32_t reason = 0) override;
  // Sends what is queued, then the goodbye (to the player and every
  // watcher), and waits at most CLOSE_WAIT_MS in all for it to be
  // acknowledged; then the connections are let go in any case. The others
  // hear `reason` unless the goodbye is lost on the way (then they find
  // out by their timeout).
  void close(std::uint32_t reason = 0) override;
  void sendTo(std::uint32_t peer, Channel channel,
              std::span<const std::uint8_t> bytes) override;
  void dropWatcher(std::uint32_t peer, std::uint32_t reason = 0) override;
  // Counted as ENet takes and lets go of the watcher's packets: a reliable
  // one when acknowledged, one of the stream when sent (or thrown away).
  std::size_t watcherBacklog(std::uint32_t peer) const override;
  std::size_t watcherCount() const override;
  void dismissWatchers(std::uint32_t reason) override;
  std::uint64_t wireBytesSent() const override;
  std::uint64_t wireBytesReceived() const override;

  // The port a host listens on.
  std::uint16_t port() const;
  // Gone without a goodbye, as when the program is killed or the cable
  // pulled: the other side, and every watcher, find out by their timeout.
  void vanish();

  // For tests of a hostile peer: queues `bytes` on `channel` whatever
  // their length, as a changed copy of the game could.
  void sendUnchecked(Channel channel, std::span<const std::uint8_t> bytes);
  // The largest block of memory ENet asked for at once while working for
  // this link (in send, poll, flush and close), in bytes: for tests that a
  // hostile packet costs nothing.
  std::size_t largestEnetBlock() const;

  struct State;

 private:
  explicit EnetLink(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace platform::net
