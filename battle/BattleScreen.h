#pragma once
#include <cstdint>

#include "core/GameState.h"  // shotsFired: the gun's shots in this level

// The gun: pixels per frame with an arrow held, and its reload.
constexpr float GUN_SPEED = 2.5f;
constexpr std::int32_t GUN_RELOAD_MS = 250;

void battleScreen();
// The next level's budget from the level just entered and the counters.
std::int32_t nextBudget(std::int32_t shotsFired, std::int32_t shotsHit,
                        std::int32_t hitsTaken, std::int32_t newLevel);
// The score rule, applied once in the frame in which the defender loses,
// with the level in which they lost.
void applyDefeatScore();
