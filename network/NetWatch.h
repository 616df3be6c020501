#pragma once
// Watching a network match from another machine: the host sends the
// match's replay as it is recorded (its bytes so far, then its newest
// frames); this game plays it in its own screens, catching up without
// drawing while far behind, then a few frames behind the player who acts.
// What the host sends is untrusted: the replay's reader checks every
// length, the offsets must follow on, and what is held is bounded.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/NetLink.h"
#include "replay/ReplayFormat.h"
#include "replay/ReplayPlayer.h"
#include "replay/ReplayRecorder.h"

class NetWatch {
 public:
  enum class Phase { CONNECTING, WAITING, WATCHING, OVER };
  enum class End {
    NONE,
    LEFT,       // this player stopped watching
    ENDED,      // the match ended
    NO_ANSWER,  // nobody answered
    FULL,       // eight watch already
    TOO_SLOW,   // the host let this watcher go: it could not keep up
    LOST,       // the host stopped answering
    VERSION,    // the match is played by another version of the game
    BAD,        // the host sent what is no replay
    DESYNC,     // the replay parted ways with this game
  };

  static constexpr std::uint64_t CONNECT_DEADLINE_MS = 5000;
  // Frames held before two are played a pass, and beyond which the frames
  // are played without drawing until this game has caught up.
  static constexpr std::size_t LIVE_BUFFER = 8;
  static constexpr std::size_t CATCH_UP_AFTER = 90;
  // Nanoseconds a pass spends catching up at most.
  static constexpr std::uint64_t CATCH_UP_NANOS = 10'000'000;
  // Frames and bytes held at most.
  static constexpr std::size_t MAX_AHEAD = 600'000;
  static constexpr int BAD_PACKET_LIMIT = 20;

  NetWatch(std::unique_ptr<platform::net::NetLink> link,
           std::function<void()> playScreens,
           std::function<std::uint64_t()> now);
  ~NetWatch();
  NetWatch(const NetWatch&) = delete;
  NetWatch& operator=(const NetWatch&) = delete;

  // One pass of the frame loop: takes what came, plays what is due.
  // Returns the frames played (the last one drawn).
  int frame();
  void quit() { finish(End::LEFT); }

  Phase phase() const { return phase_; }
  End end() const { return end_; }
  std::string endMessage() const;
  std::uint64_t framesPlayed() const { return player_.framesPlayed(); }
  bool catchingUp() const { return catchingUp_; }
  // Called after every frame played, the state as it left it (for tools
  // and tests).
  void setFrameObserver(std::function<void()> observer) {
    observer_ = std::move(observer);
  }

 private:
  void receive(const platform::net::NetEvent& event);
  void take(std::span<const std::uint8_t> bytes);
  void bad();
  void startWatching();
  bool playOne(bool drawn);
  void finish(End end);

  std::unique_ptr<platform::net::NetLink> link_;
  std::function<std::uint64_t()> now_;
  replay::ReplayReader reader_;
  replay::ReplayPlayer player_;
  std::unique_ptr<replay::ReplayRecorder> recorder_;
  Phase phase_ = Phase::CONNECTING;
  End end_ = End::NONE;
  std::uint64_t startedAt_ = 0;
  std::uint64_t bytesTaken_ = 0;            // the replay's bytes so far
  std::optional<std::uint64_t> nextFrame_;  // of the newest frames sent
  std::optional<std::uint64_t> endFrames_;
  bool hostGone_ = false;
  std::uint32_t goodbye_ = 0;
  int badPackets_ = 0;
  bool catchingUp_ = false;
  std::string otherVersion_;
  std::function<void()> observer_;
};
