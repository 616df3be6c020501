#pragma once
// The scripted battles the benchmarks measure: a fleet deployed into the
// lowest rows of the grid as the end of planning does, a defender who
// sweeps and fires, and the warm-up to the battle's steady state.
#include <cstdint>

#include "battle/Ship.h"
#include "core/GameState.h"
#include "core/Random.h"
#include "planning/PlanningScreen.h"
#include "platform/input/InputState.h"
#include "tools/headless/HeadlessGame.h"

namespace scenes {

constexpr std::uint64_t SEED = 20261215;

// The gun's lives, restored after every frame: enough that a frame with
// several hits does not end the battle being measured.
constexpr int KEPT_LIVES = 6;

struct Battle {
  int shipClass;  // 0: the four classes in turn
  int ships;
  int warmUp;  // frames from deployment to the steady state
};

inline const Battle TYPICAL{0, 24, 420};
// A full grid lands about 1960 frames after deployment; its trails and
// shots peak in the last 250 frames before that.
inline const Battle REALISTIC{1, GRID_COLUMNS* GRID_ROWS, 1700};
inline const Battle ABSOLUTE{4, GRID_COLUMNS* GRID_ROWS, 1700};

// The defender's keys for frame i: fire upwards all the time and sweep
// from side to side.
inline void defend(platform::InputState& keys, int i) {
  keys.pressKey(platform::vk::UP);
  const bool left = (i / 60) % 2 == 0;
  keys.releaseKey(left ? platform::vk::RIGHT : platform::vk::LEFT);
  keys.pressKey(left ? platform::vk::LEFT : platform::vk::RIGHT);
}

// Deploys the fleet into the lowest rows, as the end of planning does, and
// runs the warm-up with everything drawn (so every path meets the same
// kept pictures).
inline void startBattle(headless::HeadlessGame& game, const Battle& battle) {
  match.particles.clear();
  match.ships.clear();
  match.shots.clear();
  match.shieldFlashes.clear();
  match.explosions.clear();
  seedRandom(SEED);
  for (auto& column : planGrid) {
    for (auto& cell : column) cell = 0;
  }
  for (int i = 0; i < battle.ships; ++i) {
    const int cell = GRID_COLUMNS * GRID_ROWS - 1 - i;
    planGrid[cell % GRID_COLUMNS][cell / GRID_COLUMNS] =
        battle.shipClass ? battle.shipClass : 1 + i % 4;
  }
  match.level = 6;
  match.defenderLives = KEPT_LIVES;
  match.gunX = static_cast<float>(halfWidth);
  match.bannerAlpha = 1.0f;
  match.screenState = BATTLE;
  Ship::deployFleet();
  for (int i = 0; i < battle.warmUp && match.screenState == BATTLE; ++i) {
    defend(game.keys(), i);
    game.frame();
    match.defenderLives = KEPT_LIVES;
  }
}

}  // namespace scenes
