#include "platform/window/FrameTimer.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace platform {

FrameTimer::FrameTimer(int periodMs, NowFn now, SleepFn sleepUntil)
    // A zero period would divide by zero below.
    : period_(std::max(periodMs, 1)),
      now_(std::move(now)),
      sleepUntil_(std::move(sleepUntil)),
      start_(now_()) {}

FrameTimer::FrameTimer(int periodMs)
    : FrameTimer(
          periodMs, [] { return Clock::now(); },
          [](Clock::time_point until) {
            std::this_thread::sleep_until(until);
          }) {}

std::int64_t FrameTimer::wait() {
  const std::int64_t current = (now_() - start_) / period_;
  if (current > lastTick_) {
    // Late: report every tick that went by, but catch up in one step so a
    // stall gives a single long frame rather than a burst of short ones.
    const std::int64_t passed = current - lastTick_;
    lastTick_ = current;
    return passed;
  }
  ++lastTick_;
  sleepUntil_(start_ + lastTick_ * period_);
  return 1;
}

}  // namespace platform
