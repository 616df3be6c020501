// The interval timer: due strictly after one interval, no catch-up, and
// start times truncated toward zero.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "planning/IntervalTimer.h"
#include "shell/FrameInput.h"

namespace {
void setClock(float clock) { frameInput.frameClock = clock; }

// Clocks of the successes when the timer is polled once per 16-ms frame
// from `from` up to `until`.
std::vector<float> successes(IntervalTimer& timer, float from, float until) {
  std::vector<float> clocks;
  for (float clock = from; clock <= until; clock += 16.0f) {
    setClock(clock);
    if (timer.poll()) clocks.push_back(clock);
  }
  return clocks;
}
}  // namespace

TEST(IntervalTimerTest, OnlyStartNowOneWaitsForTheFirstInterval) {
  struct Case {
    std::int32_t startNow;
    bool dueAtOnce;
  };
  for (const Case& c :
       {Case{0, true}, Case{1, false}, Case{2, true}, Case{-1, true}}) {
    setClock(100000.0f);
    IntervalTimer timer = IntervalTimer::create(250, c.startNow);
    EXPECT_EQ(timer.interval, 250);
    EXPECT_EQ(timer.poll(), c.dueAtOnce) << "startNow " << c.startNow;
  }
}

TEST(IntervalTimerTest, SecondPollInTheSameFrameFails) {
  setClock(100000.0f);
  IntervalTimer timer = IntervalTimer::create(250, 0);
  EXPECT_TRUE(timer.poll());
  EXPECT_FALSE(timer.poll());
  EXPECT_EQ(timer.startTime, 100000);
  setClock(100250.0f);
  EXPECT_FALSE(timer.poll()) << "exactly one interval is not yet due";
  setClock(100251.0f);
  EXPECT_TRUE(timer.poll());
}

TEST(IntervalTimerTest, StartNowCountsFromTheCreationClock) {
  setClock(1000.0f);
  IntervalTimer timer = IntervalTimer::create(500, 1);
  for (float clock : {1000.0f, 1250.0f, 1499.0f, 1500.0f}) {
    setClock(clock);
    EXPECT_FALSE(timer.poll()) << "at " << clock;
  }
  setClock(1500.5f);
  EXPECT_TRUE(timer.poll());
}

TEST(IntervalTimerTest, DelayNextZeroIsDueInAnyLaterFrame) {
  setClock(100000.0f);
  IntervalTimer timer = IntervalTimer::create(3000, 1);
  timer.delayNext(0);
  EXPECT_FALSE(timer.poll());
  setClock(100001.0f);
  EXPECT_TRUE(timer.poll()) << "whatever time was left before";
}

TEST(IntervalTimerTest, DelayNextThenFullIntervalsCountedFromEachSuccess) {
  const float t = 100000.0f;
  setClock(t);
  IntervalTimer timer = IntervalTimer::create(3000, 0);
  timer.delayNext(1500);
  // First frame past t + 1500 is t + 1504; each later interval starts at
  // the frame that polled, so the spacing is 3008, not 3000.
  EXPECT_EQ(successes(timer, t, t + 8000.0f),
            (std::vector<float>{t + 1504.0f, t + 4512.0f, t + 7520.0f}));
}

TEST(IntervalTimerTest, ALongPauseGivesOneSuccessOnly) {
  setClock(1000.0f);
  IntervalTimer timer = IntervalTimer::create(100, 0);
  EXPECT_TRUE(timer.poll());
  setClock(1950.0f);  // nine intervals unpolled
  EXPECT_TRUE(timer.poll());
  EXPECT_FALSE(timer.poll());
  setClock(2050.0f);
  EXPECT_FALSE(timer.poll());
  setClock(2051.0f);
  EXPECT_TRUE(timer.poll());
}

TEST(IntervalTimerTest, StartTimesAreTruncatedTowardZero) {
  enum Operation { RESTART, CREATE_STARTING_NOW, DELAY_NEXT_ZERO };
  struct Case {
    const char* what;
    Operation operation;
    float clock;
    std::int32_t interval;
    std::int32_t expectedStart;
  };
  const Case cases[] = {
      {"restart", RESTART, 1500.9f, 100, 1500},
      {"create", CREATE_STARTING_NOW, 1500.9f, 100, 1500},
      {"delayNext", DELAY_NEXT_ZERO, 1500.9f, 100, 1400},
      {"delayNext below zero", DELAY_NEXT_ZERO, 100.5f, 3000, -2899},
  };
  for (const Case& c : cases) {
    setClock(c.clock);
    IntervalTimer timer = IntervalTimer::create(c.interval, 0);
    switch (c.operation) {
      case RESTART:
        timer.restart();
        break;
      case CREATE_STARTING_NOW:
        timer = IntervalTimer::create(c.interval, 1);
        break;
      case DELAY_NEXT_ZERO:
        timer.delayNext(0);
        break;
    }
    EXPECT_EQ(timer.startTime, c.expectedStart) << c.what;
  }
}
