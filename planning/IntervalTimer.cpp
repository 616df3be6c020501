/*
 * Tells callers when a span of the frame clock has passed, by comparing a stored start time plus
 * the interval with the clock.
 */
#include "planning/IntervalTimer.h"

#include "shell/FrameInput.h"

bool IntervalTimer::poll() {
  // The sum is compared in single precision, as the frame clock is a float.
  if (static_cast<float>(startTime + interval) >= frameInput.frameClock) {
    return false;
  }
  restart();
  return true;
}

void IntervalTimer::delayNext(std::int32_t delay) {
  // Sets the start so that the next due time is now plus delay: clock 1000, interval 300 and delay
  // 50 give 750, due once the clock passes 1050.
  startTime = static_cast<std::int32_t>(frameInput.frameClock -
                                        static_cast<float>(interval) +
                                        static_cast<float>(delay));
}

void IntervalTimer::restart() {
  startTime = static_cast<std::int32_t>(frameInput.frameClock);
}

IntervalTimer IntervalTimer::create(std::int32_t interval,
                                    std::int32_t startNow) {
  IntervalTimer timer;
  timer.interval = interval;
  if (startNow == 1)
    timer.startTime = static_cast<std::int32_t>(frameInput.frameClock);
  return timer;
}
