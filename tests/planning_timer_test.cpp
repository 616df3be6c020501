// The interval timer: due strictly after one interval, no catch-up, start
// times in whole milliseconds of the frame clock, however long it runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/GameState.h"
#include "core/IntervalTimer.h"

namespace {
void setClock(float clock) { setFrameClock(static_cast<std::int64_t>(clock)); }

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
  setClock(1501.0f);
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

TEST(IntervalTimerTest, StartTimesAreTheFramesWholeMilliseconds) {
  enum Operation { RESTART, CREATE_STARTING_NOW, DELAY_NEXT_ZERO };
  struct Case {
    const char* what;
    Operation operation;
    float clock;
    std::int32_t interval;
    std::int32_t expectedStart;
  };
  const Case cases[] = {
      {"restart", RESTART, 1500.0f, 100, 1500},
      {"create", CREATE_STARTING_NOW, 1500.0f, 100, 1500},
      {"delayNext", DELAY_NEXT_ZERO, 1500.0f, 100, 1400},
      {"delayNext below zero", DELAY_NEXT_ZERO, 100.0f, 3000, -2900},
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

// A game left running for days: the same successes, the same spacing as in
// its first minute. A float clock loses whole milliseconds past 2^24 ms
// (4.6 hours), repeats values past 2^27 ms (37 hours), and its conversions
// to int overflow at 2^31 ms (24.8 days).
TEST(IntervalTimerTest, LongUptimeKeepsTheSameSpacing) {
  const std::int64_t bases[] = {
      (std::int64_t{1} << 24) + 3, (std::int64_t{1} << 27) + 5,
      (std::int64_t{1} << 31) - 2000,  // crosses 2^31 during the run
      (std::int64_t{1} << 32) - 2000,  // crosses 2^32
  };
  struct Timing {
    std::int32_t interval;
    std::int32_t startNow;
    std::int32_t firstDelay;  // delayNext before polling; -1 for none
  };
  const Timing timings[] = {{250, 0, -1}, {100, 1, -1}, {3000, 0, 1500}};
  for (const Timing& timing : timings) {
    // The successes as offsets from the start, in the first minute...
    auto offsets = [&](std::int64_t base) {
      setFrameClock(base);
      IntervalTimer timer =
          IntervalTimer::create(timing.interval, timing.startNow);
      if (timing.firstDelay >= 0) timer.delayNext(timing.firstDelay);
      std::vector<std::int64_t> result;
      for (std::int64_t t = base; t <= base + 10000; t += 16) {
        setFrameClock(t);
        if (timer.poll()) result.push_back(t - base);
      }
      return result;
    };
    const std::vector<std::int64_t> early = offsets(100000);
    ASSERT_GE(early.size(), 3u);
    for (std::size_t i = 1; i < early.size(); ++i) {
      EXPECT_GT(early[i] - early[i - 1], timing.interval);
    }
    // ...and the same after a long time.
    for (std::int64_t base : bases) {
      EXPECT_EQ(offsets(base), early)
          << "interval " << timing.interval << " from clock " << base;
    }
  }
}
