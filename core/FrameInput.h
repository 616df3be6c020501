#pragma once
// The per-frame snapshot of clock and mouse, written only by the frame loop
// at the start of each frame.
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

// A layout fraction of a screen size: a single-precision constant, the
// product taken in double and truncated, so layoutPosition(800, 0.45f) is
// 359 (a float product would round up to 360 first).
inline std::int32_t layoutPosition(std::int32_t size, float fraction) {
  return static_cast<std::int32_t>(static_cast<double>(size) * fraction);
}
