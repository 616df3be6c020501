#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "core/IntervalTimer.h"
#include "core/ShipType.h"

// Pixels a ship sinks per frame.
constexpr float SINK_SPEED = 0.4f;

// One ship of the attacker's fleet in flight.
struct Ship : ShipType, std::enable_shared_from_this<Ship> {
  float x = 0;
  float y = 0;
  std::optional<IntervalTimer> fireTimer;  // none: never fires
  std::int32_t maxShieldPoints = 0;
  float shieldRegen = 0;
  float pipAlpha = 0;

  void destroy();
  void draw();
  void fire();

  static void updateAll();
  static void deployFleet();
  static void spawnShip(std::int32_t catalogueIndex, std::int32_t x,
                        std::int32_t y);
};
