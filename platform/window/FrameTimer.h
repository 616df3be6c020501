#pragma once
// A periodic timer whose wait returns once a tick has passed since the
// previous wait. Missed ticks are not made up: after a slow frame the next
// wait returns at once, and never more than once per tick.
#include <chrono>
#include <cstdint>
#include <functional>

namespace platform {

class FrameTimer {
 public:
  using Clock = std::chrono::steady_clock;
  using NowFn = std::function<Clock::time_point()>;
  using SleepFn = std::function<void(Clock::time_point)>;

  // periodMs: whole milliseconds (1000 / 60 truncated gives 16).
  FrameTimer(int periodMs, NowFn now, SleepFn sleepUntil);
  // Real clock and sleep.
  explicit FrameTimer(int periodMs);

  // Returns the number of ticks since the previous wait (at least 1).
  std::int64_t wait();

 private:
  std::chrono::milliseconds period_;
  NowFn now_;
  SleepFn sleepUntil_;
  Clock::time_point start_;
  std::int64_t lastTick_ = 0;
};

}  // namespace platform
