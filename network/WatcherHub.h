#pragma once
// The host's side of watching: up to MAX_WATCHERS machines beside the
// player, each sent the match's replay as it is recorded (its bytes so
// far, paced, then its newest frames as they are played). A watcher never
// slows the players: the work for each is a few packets a frame at most,
// what it is sent is budgeted, and one whose backlog grows (it cannot keep
// up, or stopped reading) is let go. A watcher sends nothing; one that
// does is let go too.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/net/NetLink.h"
#include "replay/ReplayRecorder.h"

class WatcherHub {
 public:
  // Bytes a second each watcher is sent at most (the packets' headers
  // counted as PACKET_COST each), and the most it may be sent at once.
  static constexpr std::size_t BYTES_PER_SECOND = 3200;
  static constexpr std::size_t BURST = 2400;
  static constexpr std::size_t PACKET_COST = 40;
  // Packets a pass sends one watcher at most.
  static constexpr int PACKETS_PER_PASS = 2;
  // Newest frames are sent once this many have come (a few frames behind
  // the player who acts, in few packets).
  static constexpr std::uint64_t LIVE_BATCH = 4;
  // Bytes a watcher may have waiting unacknowledged before it is let go.
  static constexpr std::size_t MAX_BACKLOG = 24 * 1024;
  // Packets a watcher may send before it is let go.
  static constexpr int PACKETS_ALLOWED = 8;

  struct Stats {
    std::uint64_t bytesSent = 0;  // payload, to all watchers
    std::uint64_t packetsSent = 0;
    std::uint64_t joined = 0;
    std::uint64_t droppedSlow = 0;
    std::uint64_t droppedChatty = 0;
  };

  explicit WatcherHub(platform::net::NetLink& link) : link_(link) {}

  // A watcher's event (peer 1 to MAX_WATCHERS).
  void receive(const platform::net::NetEvent& event);
  // Once a pass: each watcher is sent what it lacks of the replay, within
  // its budget. `recorder` is null before the match begins.
  void serve(const replay::ReplayRecorder* recorder, std::uint64_t nowMillis);
  // The match ended and the recorder finished: each watcher is sent the
  // rest (one too far behind is let go) and then WatchEnd.
  void farewell(const replay::ReplayRecorder& recorder);
  std::size_t count() const;
  const Stats& stats() const { return stats_; }

 private:
  struct Watcher {
    bool present = false;
    std::size_t part = 0;    // 0: the header, k: the k-th whole chunk
    std::size_t within = 0;  // bytes of that part sent
    std::uint64_t offset = 0;
    bool live = false;
    std::uint64_t nextFrame = 0;
    double tokens = 0;
    std::uint64_t refilledAt = 0;
    int packetsHeard = 0;
  };
  // Sends what the watcher lacks; false when it must be let go.
  bool serveOne(std::uint32_t id, Watcher& w,
                const replay::ReplayRecorder& recorder, bool all);
  bool sendBytes(std::uint32_t id, Watcher& w,
                 const replay::ReplayRecorder& recorder, bool all);
  bool sendFrames(std::uint32_t id, Watcher& w,
                  const replay::ReplayRecorder& recorder, bool all);
  void send(std::uint32_t id, Watcher& w,
            const std::vector<std::uint8_t>& bytes);

  platform::net::NetLink& link_;
  std::array<Watcher, platform::net::MAX_WATCHERS> watchers_{};
  Stats stats_;
};
