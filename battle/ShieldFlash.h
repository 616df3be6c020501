#pragma once
#include <cstdint>
#include <memory>

#include "core/IntervalTimer.h"

struct Ship;

// The glow over a ship whose shield has just taken a hit. It shares
// ownership of its ship, so a ship destroyed meanwhile stays valid until
// the flash ends.
struct ShieldFlash {
  IntervalTimer stepTimer;
  std::int32_t frame = 0;
  std::int32_t rotation = 0;
  std::shared_ptr<Ship> ship;

  void remove();

  static void create(Ship& ship, std::int32_t rotation);
  static void updateAll();
};
