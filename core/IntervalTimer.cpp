#include "core/IntervalTimer.h"

#include "core/GameState.h"

// The frame clock is a whole number of milliseconds, so the sums here are
// exact: the same results as the single-precision sums while those are
// exact (below 2^24 ms), and still exact after days of running.
bool IntervalTimer::poll() {
  if (startTime + interval >= frameInput.frameMillis) return false;
  restart();
  return true;
}

void IntervalTimer::delayNext(std::int32_t delay) {
  startTime = frameInput.frameMillis - interval + delay;
}

void IntervalTimer::restart() { startTime = frameInput.frameMillis; }

IntervalTimer IntervalTimer::create(std::int32_t interval,
                                    std::int32_t startNow) {
  IntervalTimer timer;
  timer.interval = interval;
  if (startNow == 1) timer.startTime = frameInput.frameMillis;
  return timer;
}
