#pragma once
#include <cstdint>

// A coloured dot that flies straight on and fades out over 19 frames.
struct Particle {
  float x = 0;
  float y = 0;
  float angle = 0;  // degrees: 0 right, 90 up the screen
  float speed = 0;  // pixels per frame
  float alpha = 1.0f;
  std::int32_t red = 0;
  std::int32_t green = 0;
  std::int32_t blue = 0;
  // The move of one pass, worked out once from angle and speed.
  double stepX = 0;
  double stepY = 0;

  void remove();

  static void create(std::int32_t x, std::int32_t y, float angle, float speed,
                     std::int32_t red, std::int32_t green, std::int32_t blue);
  static void updateAll();
};
