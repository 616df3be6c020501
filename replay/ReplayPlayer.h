#pragma once
// Plays a replay's frames in the game's own screens: the game is set as
// the match began, then each frame reads the recorded input at the
// recorded clock, and the state's checksum is compared wherever the
// replay kept one. What the player had before (names, scores, seats, the
// sound switch) comes back afterwards.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/MatchState.h"
#include "platform/input/InputState.h"
#include "replay/ReplayFormat.h"

namespace replay {

class ReplayRecorder;

class ReplayPlayer {
 public:
  // playScreens runs the current screen's frame (the shell's dispatch).
  explicit ReplayPlayer(std::function<void()> playScreens);
  ~ReplayPlayer();
  ReplayPlayer(const ReplayPlayer&) = delete;
  ReplayPlayer& operator=(const ReplayPlayer&) = delete;

  void begin(const ReplayHeader& header);
  // Plays the frame; false when the state's checksum after it differs
  // from the one recorded (this game and the replay part ways there).
  bool play(const ReplayFrame& frame);
  // Gives back what begin kept aside; the menu shows next.
  void finish();

  bool playing() const { return playing_; }
  std::uint64_t framesPlayed() const { return played_; }
  std::uint64_t checksumsCompared() const { return compared_; }
  // Frames played are also recorded there (a watcher keeps the match it
  // watched); null for none.
  void recordInto(ReplayRecorder* recorder) { recorder_ = recorder; }

 private:
  std::function<void()> playScreens_;
  platform::InputState input_;
  bool playing_ = false;
  std::uint64_t played_ = 0, compared_ = 0;
  ReplayRecorder* recorder_ = nullptr;
  // What the player had.
  KeptPlayers kept_;
  std::int32_t sound_ = 1;
};

// The header of a replay of the match about to begin, as the game stands
// (names, seats, scores; the version and the date); the seed, clock and
// input are the caller's.
ReplayHeader headerOfMatch(bool network);

}  // namespace replay
