#pragma once
// Paces anything that happens at most once every so many milliseconds of
// the frame clock.
#include <cstdint>

struct IntervalTimer {
  // Whole milliseconds of the frame clock; 64 bits, so neither the start
  // nor the sums ever overflow or round, however long the game runs.
  std::int64_t startTime = 0;
  std::int32_t interval = 0;

  // Due once the frame clock is strictly past startTime + interval; a
  // success restarts the timer at the current frame clock.
  bool poll();
  // The next success is the first poll at a clock strictly later than
  // now + delay.
  void delayNext(std::int32_t delay);
  void restart();

  // startNow == 1: the first success comes one interval from now; any
  // other value: due at once.
  static IntervalTimer create(std::int32_t interval, std::int32_t startNow);
};
