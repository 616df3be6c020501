#pragma once
// The per-frame snapshot of clock and mouse, written only by the frame loop
// at the start of each frame, and the screen metrics set once at start-up.
#include <cstdint>

struct FrameInput {
  // The clock's source: whole milliseconds, 64 bits, so a game left running
  // for days keeps exact times. The timers count with it.
  std::int64_t frameMillis = 0;
  float frameClock = 0;  // the same milliseconds as a 32-bit float
  std::int32_t mouseX = 0;
  std::int32_t mouseY = 0;
  std::int32_t mouseHits[2] = {0, 0};   // presses since the previous frame
  std::int32_t mouseDowns[2] = {0, 0};  // 1 while held
};

extern FrameInput frameInput;

// Sets the frame's clock, both forms at once.
inline void setFrameClock(std::int64_t millis) {
  frameInput.frameMillis = millis;
  frameInput.frameClock = static_cast<float>(millis);
}

extern std::int32_t screenWidth;
extern std::int32_t screenHeight;
extern std::int32_t halfWidth;
extern std::int32_t halfHeight;

// A layout fraction of a screen size: a single-precision constant, the
// product taken in double and truncated, so layoutPosition(800, 0.45f) is
// 359 (a float product would round up to 360 first).
inline std::int32_t layoutPosition(std::int32_t size, float fraction) {
  return static_cast<std::int32_t>(static_cast<double>(size) * fraction);
}
