// The battle screen's own logic: the gun, its fire groups and reload, the S
// key, the defeat bookkeeping and the level won, and the budget formula.
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "GameFixture.h"
#include "battle/BattleScreen.h"
#include "battle/ShieldFlash.h"
#include "battle/Ship.h"
#include "battle/Shot.h"
#include "effects/Explosion.h"
#include "effects/Particle.h"
#include "platform/input/InputState.h"

namespace vk = platform::vk;

namespace {
int red(std::uint32_t rgb) { return static_cast<int>(rgb >> 16) & 0xFF; }
int green(std::uint32_t rgb) { return static_cast<int>(rgb >> 8) & 0xFF; }
int blue(std::uint32_t rgb) { return static_cast<int>(rgb) & 0xFF; }
}  // namespace

TEST(BudgetFormulaTest, ShotsPerHitInSinglePrecisionTimesTheLevelAndHits) {
  struct Case {
    int fired, hit, taken, newLevel, budget;
  };
  const Case cases[] = {
      {7, 3, 0, 3, 69},    // 7/3 in float is just below 7/3: not 70
      {10, 5, 1, 2, 60},   // 2 x (10 + 20)
      {4, 4, 0, 2, 20},    // a perfect defender leaves 10 EP per level
      {12, 2, 0, 2, 60},   // 6 shots per hit count as 3
      {3, 3, 2, 5, 70},    // hits taken add 10 each
      {0, 0, 0, 2, 0},     // 0 / 0 is not a number: counts as 0
      {5, 0, 0, 2, 60},    // n / 0 is infinite: counts as 3
      {2, 3, 0, 3, 20},    // 2/3 rounds up in float: 20, not 19
      {11, 4, 3, 7, 275},  // 2.75 x 100
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nextBudget(c.fired, c.hit, c.taken, c.newLevel), c.budget)
        << c.fired << " fired, " << c.hit << " hit, " << c.taken
        << " taken, level " << c.newLevel;
  }
}

class BattleScreenTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    match.startNewGame();
    match.screenState = BATTLE;
    match.gunX = static_cast<float>(halfWidth);
    match.bannerAlpha = 1.0f;
    keepFleetAlive();
  }

  // A ship far above the window: it keeps the level going and nothing
  // reaches it.
  void keepFleetAlive() {
    Ship& ship = match.ships.append();
    ship.id = 2;
    ship.hullPoints = 4;
    ship.x = 16.0f;
    ship.y = -100000.0f;
  }

  void hold(std::initializer_list<int> codes) {
    for (int code : codes) keys().pressKey(code);
  }
  void releaseAll() {
    for (int code : {vk::LEFT, vk::RIGHT, vk::UP, vk::LCONTROL, vk::RCONTROL,
                     vk::LMENU, vk::RMENU, vk::KEY_S}) {
      keys().releaseKey(code);
    }
  }

  std::vector<Shot*> gunShots() {
    std::vector<Shot*> out;
    for (Shot* s : match.shots.snapshot()) {
      if (s->kind == GUN_SHOT) out.push_back(s);
    }
    return out;
  }
};

TEST_F(BattleScreenTest, ArrowsMoveTheGunAndPuffExhaustBeforeTheClamp) {
  struct Case {
    float startX;
    bool left, right;
    float endX;
    std::vector<int> puffX;  // in creation order: left key first
  };
  const Case cases[] = {
      {256.0f, true, false, 253.5f, {285}},
      {256.0f, false, true, 258.5f, {226}},
      {256.0f, true, true, 256.0f, {285, 224}},  // each after its own move
      {0.0f, true, false, 0.0f, {29}},           // trunc(-2.5 + 32)
      {1.0f, true, false, 0.0f, {30}},           // clamped after the puff
      {512.0f, false, true, 512.0f, {482}},      // trunc(514.5 - 32)
      {10.0f, false, true, 12.5f, {-19}},        // toward zero, not down
      {100.0f, false, false, 100.0f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.startX << " left " << c.left
                                    << " right " << c.right);
    match.particles.clear();
    releaseAll();
    match.gunX = c.startX;
    if (c.left) hold({vk::LEFT});
    if (c.right) hold({vk::RIGHT});
    frame();
    EXPECT_EQ(match.gunX, c.endX);
    // The exhaust is made after the particle pass, so it is still where it
    // was created.
    std::vector<Particle*> puffs = match.particles.snapshot();
    ASSERT_EQ(puffs.size(), c.puffX.size());
    for (std::size_t i = 0; i < puffs.size(); ++i) {
      const Particle& p = *puffs[i];
      EXPECT_EQ(p.x, static_cast<float>(c.puffX[i]));
      EXPECT_EQ(p.y, 736.0f);
      EXPECT_EQ(p.speed, 0.7f);
      EXPECT_EQ(p.red + p.green + p.blue, 3 * 255) << "white";
      bool fromLeftKey = c.left && i == 0;
      if (fromLeftKey) {
        EXPECT_GE(p.angle, -45.0f);
        EXPECT_LT(p.angle, 45.0f);
      } else {
        EXPECT_GE(p.angle, 135.0f);
        EXPECT_LT(p.angle, 225.0f);
      }
    }
  }
}

TEST_F(BattleScreenTest, GunIsDrawnWhereItWasBeforeTheMove) {
  releaseAll();
  match.gunX = 100.0f;
  match.bannerAlpha = 0.0f;
  frame();
  std::uint32_t still = pixel(100, 736);
  hold({vk::RIGHT});
  match.gunX = 100.0f;
  frame();
  EXPECT_EQ(pixel(100, 736), still);
  EXPECT_EQ(match.gunX, 102.5f);
}

TEST_F(BattleScreenTest, FirstFireGroupHeldDecidesTheAngle) {
  struct Case {
    std::vector<int> held;
    int angle;
  };
  const Case cases[] = {
      {{vk::UP}, 90},
      {{vk::LCONTROL}, 95},
      {{vk::RMENU}, 95},
      {{vk::LMENU}, 85},
      {{vk::RCONTROL}, 85},
      {{vk::UP, vk::LCONTROL}, 90},
      {{vk::UP, vk::RCONTROL}, 90},
      {{vk::LCONTROL, vk::LMENU}, 95},
      {{vk::RCONTROL, vk::RMENU}, 95},
      {{vk::UP, vk::LMENU, vk::RMENU}, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first key " << c.held[0]);
    releaseAll();
    match.shots.clear();
    shotsFired = 0;
    match.gunX = 300.0f;
    // Due: more than 250 ms since the previous shot.
    match.gunReloadTimer.startTime = 0;
    for (int code : c.held) keys().pressKey(code);
    frame();
    ASSERT_EQ(gunShots().size(), 1u) << "at most one shot per frame";
    EXPECT_EQ(gunShots()[0]->angle, c.angle);
    EXPECT_EQ(gunShots()[0]->kind, GUN_SHOT);
    EXPECT_EQ(shotsFired, 1);
  }
}

TEST_F(BattleScreenTest, ShotLeavesFromTheClampedGunOnTheGunLine) {
  hold({vk::UP, vk::LEFT});
  match.gunX = 1.0f;
  frame();
  ASSERT_EQ(gunShots().size(), 1u);
  EXPECT_EQ(gunShots()[0]->x, 0.0f);
  EXPECT_EQ(gunShots()[0]->y, 736.0f);
}

TEST_F(BattleScreenTest, NoKeyNoShot) {
  frames(20);
  EXPECT_EQ(shotsFired, 0);
  EXPECT_TRUE(gunShots().empty());
}

// The first shot comes in the first frame; each later one in the first
// frame whose clock is more than 250 ms past the previous shot.
TEST_F(BattleScreenTest, HeldFireKeyFiresWheneverTheReloadAllows) {
  struct Case {
    std::uint32_t frameStep;
    int frames;
    std::vector<int> shotFrames;
  };
  const Case cases[] = {
      {16, 50, {0, 16, 32, 48}},  // 256 ms: the 16th frame after
      {50, 13, {0, 6, 12}},       // 250 is not more than 250
      {125, 7, {0, 3, 6}},
      {251, 3, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "frames " << c.frameStep << " ms");
    releaseAll();
    backend().frameStep = c.frameStep;
    shotsFired = 0;
    match.gunReloadTimer.startTime = 0;
    hold({vk::UP});
    std::vector<int> fired;
    for (int i = 0; i < c.frames; ++i) {
      int before = shotsFired;
      frame();
      if (shotsFired != before) {
        EXPECT_EQ(shotsFired, before + 1);
        fired.push_back(i);
      }
    }
    EXPECT_EQ(fired, c.shotFrames);
  }
}

TEST_F(BattleScreenTest, ReloadIsSharedByAllGroups) {
  backend().frameStep = 16;
  hold({vk::UP});
  frame();
  ASSERT_EQ(shotsFired, 1);
  releaseAll();
  hold({vk::LCONTROL});
  frames(15);
  EXPECT_EQ(shotsFired, 1) << "switching keys does not skip the reload";
  frame();
  EXPECT_EQ(shotsFired, 2);
}

TEST_F(BattleScreenTest, SKeyTogglesTheSoundOncePerPress) {
  ASSERT_EQ(match.soundEffectsOn, 1);
  keys().pressKey(vk::KEY_S);
  frames(30);
  EXPECT_EQ(match.soundEffectsOn, 0) << "held for 30 frames: one toggle";
  keys().releaseKey(vk::KEY_S);
  frame();
  EXPECT_EQ(match.soundEffectsOn, 0);
  tapKey(vk::KEY_S);
  frame();
  EXPECT_EQ(match.soundEffectsOn, 1);
}

TEST_F(BattleScreenTest, DefeatBookkeepingRunsWhenTheFrameEndsInResult) {
  struct Case {
    int levelToBeat, level;
    int scoreAfter, levelToBeatAfter;
  };
  const Case cases[] = {
      {0, 3, 1, 3},  // the attacker scores
      {3, 3, 0, 0},  // the same level twice: nobody scores
      {5, 3, 0, 5},  // a lower level than to beat: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "to beat " << c.levelToBeat << ", level " << c.level);
    match.attackerScore = 0;
    match.defenderScore = 0;
    match.levelToBeat = c.levelToBeat;
    match.level = c.level;
    match.screenState = RESULT;  // as the ships or shots would set it
    battleScreen();
    EXPECT_EQ(match.attackerScore, c.scoreAfter);
    EXPECT_EQ(match.levelToBeat, c.levelToBeatAfter);
    EXPECT_EQ(match.defenderScore, 0);
    EXPECT_EQ(match.screenState, RESULT);
    EXPECT_EQ(match.level, c.level);
  }
}

TEST_F(BattleScreenTest, NoBookkeepingWhileTheBattleGoesOn) {
  match.levelToBeat = 0;
  match.level = 2;
  frames(3);
  EXPECT_EQ(match.attackerScore, 0);
  EXPECT_EQ(match.levelToBeat, 0);
  EXPECT_EQ(match.screenState, BATTLE);
}

TEST_F(BattleScreenTest, EmptyFleetWinsTheLevel) {
  match.ships.clear();
  match.level = 1;
  match.defenderLives = 2;
  match.epBudget = 3;
  shotsFired = 10;
  match.shotsHit = 5;
  match.hitsTaken = 1;
  match.bannerAlpha = -0.005f;
  Particle::create(100, 100, 0.0f, 1.0f, 255, 255, 255);
  Shot& shot = match.shots.append();
  shot.x = 50.0f;
  shot.y = 300.0f;
  shot.angle = 270;
  match.explosions.append().stepTimer = IntervalTimer::create(40, 0);
  ShieldFlash& flash = match.shieldFlashes.append();
  flash.ship = std::make_shared<Ship>();
  flash.ship->x = 200.0f;
  flash.ship->y = 200.0f;
  flash.stepTimer = IntervalTimer::create(50, 0);

  frame();
  EXPECT_EQ(match.level, 2);
  EXPECT_EQ(match.defenderLives, 3);
  EXPECT_EQ(match.epBudget, 60) << "trunc(2 x (10 + 20))";
  EXPECT_EQ(shotsFired, 0);
  EXPECT_EQ(match.shotsHit, 0);
  EXPECT_EQ(match.hitsTaken, 0);
  EXPECT_TRUE(match.particles.empty());
  EXPECT_TRUE(match.shots.empty());
  EXPECT_TRUE(match.shieldFlashes.empty());
  EXPECT_TRUE(match.explosions.empty());
  EXPECT_EQ(match.bannerAlpha, 1.0f);
  EXPECT_EQ(match.screenState, PLANNING);
  EXPECT_EQ(match.attackerScore, 0);
}

// The shot of the winning frame is counted for the budget, then dropped.
TEST_F(BattleScreenTest, ShotInTheWinningFrameCountsForTheBudget) {
  match.ships.clear();
  match.level = 2;
  shotsFired = 6;
  match.shotsHit = 3;
  match.hitsTaken = 0;
  hold({vk::UP});
  frame();
  EXPECT_EQ(match.level, 3);
  EXPECT_EQ(match.epBudget, 69) << "7 shots for 3 hits entering level 3";
  EXPECT_TRUE(match.shots.empty());
  EXPECT_EQ(shotsFired, 0);
}

TEST_F(BattleScreenTest, DefeatInTheWinningFrameScoresAndStillWins) {
  match.ships.clear();
  match.level = 3;
  match.levelToBeat = 0;
  match.defenderLives = 0;
  match.screenState = RESULT;
  battleScreen();
  EXPECT_EQ(match.attackerScore, 1);
  EXPECT_EQ(match.levelToBeat, 3);
  EXPECT_EQ(match.level, 4);
  EXPECT_EQ(match.defenderLives, 1);
  EXPECT_EQ(match.screenState, PLANNING) << "the result screen is not shown";
}

TEST_F(BattleScreenTest, BannerNamesTheDefenderAndFadesOverTwoHundredFrames) {
  match.level = 7;
  auto yellowPixels = [&](int top) {
    return countPixels(150, top, 362, top + 24, isBannerYellow);
  };
  int drawn = 0;
  for (int i = 0; i < 260; ++i) {
    float before = match.bannerAlpha;
    frame();
    if (match.bannerAlpha < before) ++drawn;
    if (i == 0) {
      EXPECT_GT(yellowPixels(148), 20) << "\"Level: 7\"";
      EXPECT_GT(yellowPixels(228), 40) << "\"Spieler 2 ist dran\"";
    }
  }
  EXPECT_EQ(drawn, 201);
  EXPECT_NEAR(match.bannerAlpha, -0.005f, 1e-4f);
  EXPECT_EQ(yellowPixels(148) + yellowPixels(228), 0);
}

TEST_F(BattleScreenTest, LivesAreARowOfPipsTwentyApartCentredOnTheMiddle) {
  // Nothing moves while no key is held, so the pips are what differs from
  // a frame drawn with no lives (the planet behind them is red too).
  match.bannerAlpha = 0.0f;
  match.defenderLives = 0;
  frame();
  std::vector<std::uint32_t> bare;
  for (int y = 760; y < 792; ++y) {
    for (int x = 0; x < 512; ++x) bare.push_back(pixel(x, y));
  }
  auto pipRuns = [&] {
    std::vector<std::pair<int, int>> runs;  // first and last column
    bool previous = false;
    for (int x = 0; x < 512; ++x) {
      bool changed = false;
      for (int y = 760; y < 792; ++y) {
        changed = changed || pixel(x, y) != bare[(y - 760) * 512 + x];
      }
      if (changed && !previous) runs.push_back({x, x});
      if (changed) runs.back().second = x;
      previous = changed;
    }
    return runs;
  };
  for (int lives : {3, 1, 6, 0}) {
    SCOPED_TRACE(testing::Message() << lives << " lives");
    match.defenderLives = lives;
    frame();
    std::vector<std::pair<int, int>> runs = pipRuns();
    ASSERT_EQ(static_cast<int>(runs.size()), lives);
    for (int i = 1; i < lives; ++i) {
      EXPECT_EQ(runs[i].first - runs[i - 1].first, 20);
    }
    if (lives > 0) {
      double centre = (runs.front().first + runs.back().second) / 2.0;
      EXPECT_NEAR(centre, 256.0, 1.0);
    }
    // Red pips: the changed pixels lean to red.
    if (lives > 0) {
      std::uint32_t p = pixel((runs[0].first + runs[0].second) / 2, 776);
      EXPECT_GT(red(p), green(p) + 60);
      EXPECT_GT(red(p), blue(p) + 60);
    }
  }
}

// A game left running for days plays as in its first minute: the gun's
// reload and a ship's volleys keep their spacing at clock values where a
// 32-bit float clock would round (2^24 ms), repeat values (2^27 ms) or
// overflow its conversions (2^31 ms, when every timer would fire at once).
TEST_F(BattleScreenTest, LongUptimeKeepsReloadAndVolleySpacing) {
  // Clocks of the gun's shots and of a Jäger's volleys over 11 seconds of
  // frames, as offsets from the start. Logic only: nothing here is drawn.
  graphics().setDrawingEnabled(false);
  auto timings = [&](std::uint64_t base) {
    releaseAll();
    match.shots.clear();
    match.ships.clear();
    keepFleetAlive();
    backend().clock = base;
    backend().frameStep = 16;
    match.gunReloadTimer = IntervalTimer::create(250, 0);
    frame();                   // the clock of this frame is `base`
    Ship::spawnShip(2, 0, 0);  // a Jäger, every 3000 ms
    Ship& ship = *match.ships.snapshot().back();
    ship.x = 16.0f;  // far from the gun's line of fire, and it from its
    ship.y = 100.0f;
    ship.active = true;
    ship.fireTimer->delayNext(0);
    hold({vk::UP});
    std::vector<std::int64_t> shots, volleys;
    for (int i = 0; i < 700; ++i) {
      const std::size_t mark = soundsPlayed().size();
      frame();
      std::vector<std::string> all = soundsPlayed();
      const std::int64_t at =
          frameInput.frameMillis - static_cast<std::int64_t>(base);
      for (std::size_t k = mark; k < all.size(); ++k) {
        if (all[k] == "D/so2.ogg") shots.push_back(at);
        if (all[k] == "D/so1.ogg") volleys.push_back(at);
      }
    }
    return std::make_pair(shots, volleys);
  };
  const auto early = timings(100000);
  ASSERT_GE(early.first.size(), 40u);
  ASSERT_GE(early.second.size(), 3u);
  for (std::size_t i = 1; i < early.first.size(); ++i) {
    EXPECT_GE(early.first[i] - early.first[i - 1], 250);
  }
  for (std::size_t i = 1; i < early.second.size(); ++i) {
    EXPECT_GT(early.second[i] - early.second[i - 1], 3000);
  }
  const std::uint64_t bases[] = {(1u << 24) + 7, (1u << 27) + 9,
                                 (1ull << 31) - 3000, (1ull << 32) - 3000};
  for (std::uint64_t base : bases) {
    EXPECT_EQ(timings(base), early) << "from clock " << base;
  }
}
