#pragma once
// A seeded player for whole matches on the headless backend. It plays both
// seats through the real frame function with scripted keyboard, mouse and
// clock: names edited, seats swapped, the sound switched, fleets painted
// within the budget (one ship up to a full grid, every class, several
// formations), a defender that moves, dodges and fires with some skill and
// some misses, levels won and lost, matches ended in the result screen and
// the program ended with "ENDE" or Escape and OK. The same seed plays the
// same game; every frame can be recorded for replay.
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "tools/headless/HeadlessGame.h"
#include "tools/headless/Replay.h"

namespace headless {

class MatchPlayer {
 public:
  MatchPlayer(HeadlessGame &game, std::uint64_t seed);

  // After this many frames the player finishes the match it is in, returns
  // to the menu and ends the program.
  void setSessionLength(std::int64_t frames) { sessionLength_ = frames; }
  // One long game in every few aims for a full grid: many clean levels,
  // then a level of hits taken and shots missed for a large budget.
  void setMarathonChance(double chance) { marathonChance_ = chance; }
  // How often, per frame, the player asks to quit and then cancels.
  void setQuitChance(double chance) { quitChance_ = chance; }
  // Games to play before the result screen's "Zum Menu", for a match that
  // did not start from the menu (a network match).
  void setGamesLeft(int games) { gamesLeft_ = games; }

  // Chooses the clock and the input of one frame, applies them and runs
  // the frame through the real frame loop.
  void step();
  bool ended() const { return game_.programEnded; }
  // Something a player cannot get out of (no ship affordable, a screen
  // that never changes); empty while all is well.
  const std::string &trouble() const { return trouble_; }

  MatchObserver observer;
  // When set, every frame's clock, input and checksum are appended.
  Recording *recording = nullptr;

 private:
  using Frame = std::vector<InputEvent>;

  double chance() { return std::uniform_real_distribution<>(0, 1)(rng_); }
  int pick(int low, int high) {
    return std::uniform_int_distribution<>(low, high)(rng_);
  }

  void emit(InputEvent event);
  void setKey(int vk, bool down);
  void releaseAll();

  // Queued input, one entry per frame.
  void queueWait(int frames);
  void queueClick(int x, int y);
  void queueTap(int vk);

  void enterScreen(int screen);
  void planMenu();
  void planNameEntry();
  void planFleet();
  void queuePaint(const std::vector<std::pair<int, int>> &cells,
                  const std::vector<int> &classes);
  void defend();
  void planResult();

  HeadlessGame &game_;
  std::mt19937_64 rng_;
  std::deque<Frame> queue_;
  FrameScript current_;
  std::uint32_t clock_ = 100000;
  std::int64_t sessionLength_ = 20000;
  double marathonChance_ = 0.1;
  double quitChance_ = 0.0004;
  int screen_ = -1;
  int screenFrames_ = 0;
  std::int32_t plannedLevel_ = 0;
  bool held_[256] = {};
  bool buttonHeld_ = false;
  int menuActions_ = 0;
  int gamesLeft_ = 0;
  std::string trouble_;

  // The defender of the current game.
  double skill_ = 0.5;
  int giveUpLevel_ = 3;
  bool marathon_ = false;
  int fireKey_ = 0;
  float aimError_ = 0;
  int aimFrames_ = 0;
  int dodgeFrames_ = 0;
  float dodgeX_ = 0;
};

}  // namespace headless
