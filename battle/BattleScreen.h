#pragma once
#include <cstdint>

#include "core/GameState.h"  // shotsFired: the gun's shots in this level
#include "platform/input/InputState.h"

// The gun: pixels per frame with an arrow held, and its reload.
constexpr float GUN_SPEED = 2.5f;
constexpr std::int32_t GUN_RELOAD_MS = 250;

// The fire keys in groups, tested in this order: the first group held
// decides the shot's angle.
struct FireGroup {
  int keys[2];
  std::int32_t angle;
};
inline constexpr FireGroup FIRE_GROUPS[3] = {
    {{platform::vk::UP, platform::vk::UP}, 90},
    {{platform::vk::LCONTROL, platform::vk::RMENU}, 95},
    {{platform::vk::LMENU, platform::vk::RCONTROL}, 85},
};
// Whether the battle reads the key: an arrow that moves the gun or a fire
// key.
constexpr bool isGunKey(int vk) {
  if (vk == platform::vk::LEFT || vk == platform::vk::RIGHT) return true;
  for (const FireGroup& group : FIRE_GROUPS)
    if (group.keys[0] == vk || group.keys[1] == vk) return true;
  return false;
}

void battleScreen();
// The next level's budget from the level just entered and the counters.
std::int32_t nextBudget(std::int32_t shotsFired, std::int32_t shotsHit,
                        std::int32_t hitsTaken, std::int32_t newLevel);
// The score rule, applied once in the frame in which the defender loses,
// with the level in which they lost.
void applyDefeatScore();
