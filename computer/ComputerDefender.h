#pragma once
// The computer in the defender's seat: in the battle it looks at what the
// screen shows (the ships, the shots, the gun) and works the arrow and fire
// keys.
//
// It plays as a person would. What appears on the screen is noticed only
// after a reaction time, and the plan (where to stand, which ship to shoot
// and at which of the three fire angles) is made again at about that pace,
// not every frame. Between two plans the hands carry the plan out: the gun
// is steered to its place and the fire key is held while the gun stands
// there and the ship still needs hits. Ship shots that will cross the gun
// line near the gun are stepped away from; each shot is aimed with a small
// error of the hand, so some shots miss.
#include <array>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "computer/Controls.h"

struct Shot;

class ComputerDefender {
 public:
  ComputerDefender(std::int32_t strength, std::uint64_t seed);

  // A battle has just opened: called before the first play() of it.
  void begin();
  // One frame of the battle, before the screen runs.
  void play(Controls& controls);

  // For tests: how many plans were made in this battle, where the gun is
  // being steered to, and whether the plan is to shoot.
  std::int64_t plansMade() const { return plans_; }
  float plannedX() const { return planX_; }
  bool planShoots() const { return planTarget_ >= 0; }

 private:
  // A ship shot as it was last seen, to know for how long it has been on
  // the screen.
  struct SeenShot {
    float x, y;
    std::int32_t angle;
    std::int64_t firstSeen;  // frame clock of the plan that first saw it
    bool overlooked;         // this one escapes the player's eye
  };
  // A ship shot the plan steers clear of, as position and step per frame.
  struct Danger {
    float x, y, dx, dy;
  };
  // The places the gun can stand on, one bit each: every step of the gun
  // (2.5 pixels) from where it stood when the plan was made.
  using Places = std::array<std::uint64_t, 4>;
  // Frames of ship shots looked ahead.
  static constexpr int HORIZON = 72;

  void plan();
  // Brings the record of ship shots up to date; the noticed ones that may
  // come near the gun go to `dangers`, the gun's own shots to `gunShots`.
  void lookAtShots(std::vector<Danger>& dangers,
                   std::vector<const Shot*>& gunShots);
  using Frames = std::array<Places, HORIZON + 1>;
  // The places where a noticed shot would hit the gun, frame by frame,
  // with `margin` pixels to spare.
  void markHits(const std::vector<Danger>& dangers, float margin,
                Frames& hit) const;
  // Fills safe_: where the gun may stand in each coming frame without
  // being hit then or later, up to frame `until`. False when no way from
  // where the gun is now is safe.
  bool findSafePlaces(const Frames& hit, int until);
  // The way from where the gun is now to `goalX` through safe places,
  // quickest first, staying near the goal after; into path_. Returns the
  // frames until arrival (a large number when out of reach).
  int route(float goalX);
  int placeOf(float x) const;
  void steer(Controls& controls);

  double uniform();
  double normal();

  std::int32_t strength_;
  std::mt19937_64 random_;

  std::int64_t frame_ = 0;       // play() calls in this battle
  std::int64_t nextPlanMs_ = 0;  // frame clock of the next plan
  std::int64_t plans_ = 0;
  std::int32_t lastShotsFired_ = 0;
  std::unordered_map<const Shot*, SeenShot> seen_;

  // What the last plan saw of the ship shots: safe_[j] are the places
  // where the gun may be when the shots of the j-th frame after the plan
  // are tested (j = 1: the frame right after the plan).
  std::int64_t planFrame_ = 0;
  Frames safe_{};
  float originX_ = 0;  // x of place 0
  int placeCount_ = 0;

  // The plan being carried out.
  std::vector<std::int8_t> path_;  // steps of the gun, -1, 0 or 1 a frame
  std::int64_t pathStart_ = 0;     // frame of path_[0]
  float planX_ = 0;
  float idealX_ = 0;     // the place without the hand's error
  float aimOffset_ = 0;  // the hand's error for the coming shot
  // Where a shot fired now would hit a ship worth a shot, for each angle:
  // the gun fires whenever it passes one, not only at the plan's target.
  struct Window {
    float x;
    int key;
    int target;  // index into needs_
  };
  std::vector<Window> windows_;
  std::vector<int> needs_;  // hits each ship of the plan still needs
  int planTarget_ = -1;     // the ship the gun is steered to, or -1
  int firingAt_ = -1;       // the ship of the fire key held, or -1
  float targetX_ = -1000, targetY_ = -1000;
};
