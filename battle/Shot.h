#pragma once
#include <cstdint>

constexpr std::int32_t SHIP_SHOT = 0;
constexpr std::int32_t GUN_SHOT = 1;
// A shot hits what is nearer to it than this.
constexpr double SHIP_HIT_RADIUS = 18.0;
constexpr double GUN_HIT_RADIUS = 32.0;
// Pixels a shot of the kind moves per frame: gun shots twice as fast.
constexpr double shotStep(std::int32_t kind) { return (kind + 1) * 2.0; }

struct Shot {
  float x = 0;
  float y = 0;
  std::int32_t angle = 0;  // degrees: 90 straight up, 270 straight down
  std::int32_t kind = SHIP_SHOT;

  void remove();
  void draw();
  void move();

  static void create(float x, float y, std::int32_t angle, std::int32_t kind);
  static void updateAll();
};
