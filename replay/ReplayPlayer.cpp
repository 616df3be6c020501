/*
 * Drives the running game from recorded frames. begin swaps the recorded players, seed and input
 * into the global match state, play then steps one frame at a time through the screens callback,
 * and finish puts the player's own things back. An attached recorder gets the same frames as they
 * are played.
 */
#include "replay/ReplayPlayer.h"

#include <chrono>

#include "core/GameState.h"
#include "core/Random.h"
#include "core/Services.h"
#include "replay/ReplayRecorder.h"
#include "replay/StateChecksum.h"

#ifndef VORTANOX_VERSION
#define VORTANOX_VERSION "0"
#endif

namespace replay {

ReplayPlayer::ReplayPlayer(std::function<void()> playScreens)
    : playScreens_(std::move(playScreens)) {}

ReplayPlayer::~ReplayPlayer() {
  if (playing_) finish();
}

void ReplayPlayer::begin(const ReplayHeader& header) {
  // A second begin without finish skips this, or the previous replay's names and sound switch
  // would be kept as the player's own.
  if (!playing_) {
    kept_ = KeptPlayers::keep();
    sound_ = match.soundEffectsOn;
  }
  playing_ = true;
  played_ = 0;
  compared_ = 0;
  // The replay plays the computer's recorded hands: its seats stay shown,
  // and the computer itself stays out.
  KeptPlayers{header.attackerName,  header.defenderName, header.attackerScore,
              header.defenderScore, header.levelToBeat,  header.attackerSeat,
              header.defenderSeat}
      .giveBack();
  MatchState::resetLeftovers();
  // Seeded before the setup, so that anything the setup draws comes from the recorded seed.
  seedRandom(header.seed);
  MatchState::setUpNewGame();
  input_ = platform::InputState{};
  input_.restore(header.input);
  useGameInput(&input_);
}

bool ReplayPlayer::play(const ReplayFrame& frame) {
  if (frame.reseed) {
    seedRandom(*frame.reseed);
    // Handed over before beginFrame, which moves the pending seed into the frame it opens.
    if (recorder_) recorder_->reseed(*frame.reseed);
  }
  for (const platform::InputRecord& r : frame.records) input_.apply(r);
  if (recorder_) recorder_->beginFrame(frame.clock, frame.records);
  // A second frame in one pass draws over the first.
  gfx().clear();
  setFrameClock(frame.clock);
  snapshotMouse(input_);
  playScreens_();
  ++played_;
  // Stays true for a frame without a checksum: with one after frames 60 and 120, a difference
  // arising in frame 61 shows at 120 at the earliest.
  bool same = true;
  std::optional<std::uint32_t> value;
  if (frame.checksum) {
    value = stateChecksum(false);
    ++compared_;
    same = *value == *frame.checksum;
  }
  if (recorder_) {
    // The recorder calls this only on every CHECK_EVERY-th frame by its own count, and a checksum
    // already computed above is reused.
    recorder_->endFrame(match.level,
                        [&] { return value ? *value : stateChecksum(false); });
  }
  return same;
}

void ReplayPlayer::finish() {
  if (!playing_) return;
  playing_ = false;
  // Another override set in the meantime is left in place.
  if (gameInputOverride() == &input_) useGameInput(nullptr);
  kept_.giveBack();
  match.soundEffectsOn = sound_;
  MatchState::clearObjects();
  match.screenState = MENU;
  // Nothing the viewer pressed meanwhile acts in the menu.
  platform::backend().input().forgetPresses();
}

ReplayHeader headerOfMatch(bool network) {
  ReplayHeader h;
  h.gameVersion = VORTANOX_VERSION;
  h.date = std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count();
  h.network = network;
  h.attackerName = match.attackerName;
  h.defenderName = match.defenderName;
  h.attackerSeat = match.attackerComputer;
  h.defenderSeat = match.defenderComputer;
  h.attackerScore = match.attackerScore;
  h.defenderScore = match.defenderScore;
  h.levelToBeat = match.levelToBeat;
  return h;
}

}  // namespace replay
