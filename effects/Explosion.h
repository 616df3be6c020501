/*
 * Describes an explosion holding its own timer and frame, so each can advance independently.
 */
#pragma once
#include <cstdint>

#include "core/IntervalTimer.h"

struct Explosion {
  IntervalTimer stepTimer;
  std::int32_t frame = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;

  void remove();

  static void create(std::int32_t x, std::int32_t y);
  static void updateAll();
};
