/*
 * Runs the frame timer on a scripted clock, so that sleeps, lateness and tick counts are checked
 * to the millisecond without real waiting. Each case is a period and a list of frames: a frame
 * moves the clock on by its work, calls wait(), and compares the returned ticks and the sleep
 * target with the script. One timer lives through a whole case, so later expectations build on the
 * ticks already reported. The last test takes the timer's default clock and asks only for at least
 * one tick.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/FrameTimer.h"

namespace {

using platform::FrameTimer;
using Clock = FrameTimer::Clock;
using std::chrono::milliseconds;

// One frame of a script: the game works for workMs, then calls wait().
struct Step {
  int workMs;
  std::int64_t returns;
  // Empty means that wait() must return without sleeping, because a boundary has already been
  // reached.
  std::optional<int> sleepsUntilMs;  // relative to the timer's start
};

struct TimerCase {
  const char* name;
  int periodMs;
  std::vector<Step> steps;
};

void PrintTo(const TimerCase& c, std::ostream* os) { *os << c.name; }

class FrameTimerScript : public ::testing::TestWithParam<TimerCase> {};

TEST_P(FrameTimerScript, WaitsAndCountsTicksFromTheStart) {
  // Far from the clock's epoch, so ticks must be measured from construction.
  const Clock::time_point start = Clock::time_point{} + std::chrono::hours(7);
  Clock::time_point now = start;
  std::vector<Clock::time_point> sleeps;
  FrameTimer timer(
      GetParam().periodMs, [&] { return now; },
      [&](Clock::time_point until) {
        sleeps.push_back(until);
        // The fake sleep is what moves the clock during wait(), and it never moves it back.
        if (until > now) now = until;
      });

  int frame = 0;
  for (const Step& step : GetParam().steps) {
    SCOPED_TRACE("frame " + std::to_string(frame++));
    now += milliseconds(step.workMs);
    const Clock::time_point before = now;
    sleeps.clear();
    EXPECT_EQ(timer.wait(), step.returns);
    if (step.sleepsUntilMs) {
      ASSERT_EQ(sleeps.size(), 1u);
      EXPECT_EQ(sleeps[0] - start, milliseconds(*step.sleepsUntilMs));
    } else {
      EXPECT_TRUE(sleeps.empty()) << "returned late ticks without sleeping";
      EXPECT_EQ(now, before);
    }
  }
}

// Boundaries stay on multiples of the period from the start. After the stall the clock is at 516
// ms, tick 32 of 16 ms; tick 1 was reported, so 31 are due, and the next sleep ends at 33 * 16 =
// 528.
INSTANTIATE_TEST_SUITE_P(
    FrameTimer, FrameTimerScript,
    ::testing::Values(
        TimerCase{"RegularFramesSleepToEachBoundary",
                  16,
                  {{3, 1, 16}, {5, 1, 32}, {0, 1, 48}, {15, 1, 64}}},
        // 500 ms after tick 1 is 31.25 periods: one immediate return with
        // the missed count, then back to sleeping, with no burst.
        TimerCase{"StallReturnsOnceThenSleepsAgain",
                  16,
                  {{0, 1, 16}, {500, 31, {}}, {0, 1, 528}, {2, 1, 544}}},
        TimerCase{"MidPeriodWaitSleepsOnlyToTheBoundary",
                  16,
                  {{8, 1, 16}, {10, 1, 32}}},
        TimerCase{"FrameOfExactlyOnePeriodDoesNotSleep",
                  16,
                  {{0, 1, 16}, {16, 1, {}}, {0, 1, 48}}},
        TimerCase{"SlightlyLateFrameIsNotFollowedByAnImmediateOne",
                  16,
                  {{0, 1, 16}, {31, 1, {}}, {0, 1, 48}}},
        TimerCase{"LateFirstWaitCountsTicksSinceConstruction",
                  16,
                  {{40, 2, {}}, {0, 1, 48}}},
        TimerCase{
            "ZeroPeriodIsTreatedAsOneMillisecond", 0, {{0, 1, 1}, {0, 1, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameTimerRealClock, WaitReportsAtLeastOneTick) {
  FrameTimer timer(1);
  EXPECT_GE(timer.wait(), 1);
  EXPECT_GE(timer.wait(), 1);
}

}  // namespace
