// Whole levels through the real frame loop: plan a fleet with the mouse,
// finish, fight or wait, and see where the game goes next.
#include <vector>

#include "GameFixture.h"
#include "battle/BattleScreen.h"
#include "battle/Ship.h"
#include "battle/Shot.h"
#include "planning/PlanningScreen.h"
#include "platform/input/InputState.h"

namespace {}  // namespace

class BattleLevelTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    match.startNewGame();
    frame();
  }
};

TEST_F(BattleLevelTest, PlannedFleetDeploysInFormationAndReadingOrder) {
  match.level = 6;
  match.epBudget = 100;
  plan({{14, 12, 1}, {5, 12, 3}, {7, 10, 2}, {2, 12, 4}, {3, 10, 1}});
  finish();

  struct Expected {
    float x, y;
    int id, hull, shield;
  };
  // The lowest row moves to row 23, 48 pixels above the window; row 10
  // stays two cells higher.
  const Expected expected[] = {
      {112.0f, -112.0f, 1, 1, 1}, {240.0f, -112.0f, 2, 4, 0},
      {80.0f, -48.0f, 4, 5, 5},   {176.0f, -48.0f, 3, 2, 3},
      {464.0f, -48.0f, 1, 1, 1},
  };
  std::vector<Ship*> ships = match.ships.snapshot();
  ASSERT_EQ(ships.size(), 5u);
  for (std::size_t i = 0; i < ships.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "ship " << i);
    EXPECT_EQ(ships[i]->x, expected[i].x);
    EXPECT_EQ(ships[i]->y, expected[i].y);
    EXPECT_EQ(ships[i]->id, expected[i].id);
    EXPECT_EQ(ships[i]->hullPoints, expected[i].hull);
    EXPECT_EQ(ships[i]->shieldPoints, expected[i].shield);
  }
  for (auto& column : planGrid) {
    for (int cell : column) EXPECT_EQ(cell, 0);
  }
  EXPECT_EQ(placedCount, 0);
  EXPECT_EQ(selectedClass, 1);
  EXPECT_EQ(match.gunX, 256.0f);
  EXPECT_TRUE(match.particles.empty());

  frame();
  EXPECT_EQ(match.screenState, BATTLE);
  EXPECT_EQ(match.ships.snapshot()[2]->y, -47.6f) << "sunk once";
}

TEST_F(BattleLevelTest, OnlyTheShapeOfTheFormationMatters) {
  for (int row : {0, 5, 23}) {
    SCOPED_TRACE(testing::Message() << "row " << row);
    match.startNewGame();
    frame();
    plan({{6, row, 1}});
    finish();
    ASSERT_EQ(match.ships.size(), 1u);
    EXPECT_EQ(match.ships.snapshot()[0]->y, -48.0f);
    match.ships.clear();
  }
}

TEST_F(BattleLevelTest, UntouchedFleetReachesTheGunLineAfter1960Frames) {
  // Column 0: the ship's own shots fall far from the gun.
  plan({{0, 0, 1}});
  finish();
  int battleFrames = 0;
  while (match.screenState == BATTLE && battleFrames < 3000) {
    frame();
    ++battleFrames;
  }
  EXPECT_EQ(battleFrames, 1960);
  EXPECT_EQ(match.screenState, RESULT);
  EXPECT_EQ(match.defenderName, "Spieler 2");
  EXPECT_EQ(match.level, 1);
  EXPECT_EQ(match.attackerScore, 1) << "the first defeat always scores";
  EXPECT_EQ(match.defenderScore, 0);
  EXPECT_EQ(match.levelToBeat, 1);

  // The result screen follows; the battle's lists stay frozen and the
  // score is booked once.
  float frozenY = match.ships.snapshot()[0]->y;
  frames(5);
  EXPECT_EQ(match.screenState, RESULT);
  EXPECT_EQ(match.attackerScore, 1);
  ASSERT_EQ(match.ships.size(), 1u);
  EXPECT_EQ(match.ships.snapshot()[0]->y, frozenY);
}

TEST_F(BattleLevelTest, DefenderDestroysTheFleetAndTheNextPlanningOpens) {
  // Column 7 (x = 240) lies 16 pixels from the centred gun: in its fire.
  plan({{7, 3, 1}});
  finish();
  keys().pressKey(platform::vk::UP);
  int fired = 0, hit = 0, taken = 0, lives = match.defenderLives;
  int battleFrames = 0;
  while (match.screenState == BATTLE && battleFrames < 1000) {
    // Let go once the hull is gone, so the winning frame fires nothing.
    if (!match.ships.empty() && match.ships.snapshot()[0]->hullPoints <= 0) {
      keys().releaseKey(platform::vk::UP);
    }
    fired = shotsFired;
    hit = match.shotsHit;
    taken = match.hitsTaken;
    lives = match.defenderLives;
    frame();
    ++battleFrames;
  }
  ASSERT_EQ(match.screenState, PLANNING) << "after " << battleFrames;
  EXPECT_EQ(hit, 2) << "one shield point, one hull point";
  EXPECT_GT(fired, hit);
  EXPECT_EQ(match.level, 2);
  EXPECT_EQ(match.defenderLives, lives + 1);
  EXPECT_EQ(match.epBudget, nextBudget(fired, hit, taken, 2));
  EXPECT_GE(match.epBudget, 20);
  EXPECT_EQ(shotsFired, 0);
  EXPECT_EQ(match.shotsHit, 0);
  EXPECT_EQ(match.hitsTaken, 0);
  EXPECT_TRUE(match.shots.empty());
  EXPECT_TRUE(match.explosions.empty());
  EXPECT_EQ(match.bannerAlpha, 1.0f);
  EXPECT_EQ(match.attackerScore, 0);

  // The next planning: level 2 offers the Aufklärer only, and the budget
  // buys ships.
  int budget = match.epBudget;
  frame();
  EXPECT_EQ(match.screenState, PLANNING);
  plan({{1, 1, 1}});
  EXPECT_EQ(match.epBudget, budget - 2);
  selectedClass = 1;
  clickAt(112 + 32, BAR_Y);
  EXPECT_EQ(selectedClass, 1) << "no Asteroid before level 3";
}

// The defeat and the win in one frame: the score is booked, then the level
// is won and the result screen never shows.
TEST_F(BattleLevelTest, DefeatInTheFrameThatEmptiesTheFleetStillWinsTheLevel) {
  enum class Defeat { GUN_LINE, LAST_LIFE };
  for (Defeat defeat : {Defeat::GUN_LINE, Defeat::LAST_LIFE}) {
    SCOPED_TRACE(defeat == Defeat::GUN_LINE ? "gun line" : "last life");
    match.attackerScore = 0;
    match.levelToBeat = 0;
    match.startNewGame();
    frame();
    plan({{8, 20, 1}});
    finish();
    frame();
    Ship& last = *match.ships.snapshot()[0];
    last.hullPoints = 0;  // hit in the previous frame: destroyed in this one
    if (defeat == Defeat::GUN_LINE) {
      last.y = 735.8f;  // crosses 736 in its last update
    } else {
      match.defenderLives = 1;
      Shot& shot = match.shots.append();
      shot.kind = SHIP_SHOT;
      shot.angle = 270;
      shot.x = match.gunX;
      shot.y = 736.0f - 33.0f;  // 31 pixels from the gun after its move
    }
    frame();
    EXPECT_EQ(match.attackerScore, 1);
    EXPECT_EQ(match.levelToBeat, 1);
    EXPECT_EQ(match.level, 2);
    EXPECT_EQ(match.screenState, PLANNING);
    EXPECT_EQ(match.defenderLives, defeat == Defeat::GUN_LINE ? 4 : 1)
        << "a defender at 0 lives goes to 1";
    frame();
    EXPECT_EQ(match.screenState, PLANNING) << "no result screen";
  }
}
