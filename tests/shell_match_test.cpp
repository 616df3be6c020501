// The ship catalogue and the two match operations: a new game and the
// exchange of the players' seats.
#include <string>
#include <vector>

#include "GameFixture.h"
#include "battle/BattleScreen.h"
#include "battle/ShieldFlash.h"
#include "battle/Ship.h"
#include "battle/Shot.h"
#include "core/ShipType.h"
#include "effects/Explosion.h"
#include "effects/Particle.h"

class CatalogueTest : public GameTest {};

// The rows of the table fill these fields by position, so the order here must match theirs.
struct ClassCase {
  const char* name;
  std::int32_t hullPoints, shieldPoints, fireInterval;
  bool tripleShot;
  std::int32_t cost, minLevel;
};

TEST_F(CatalogueTest, HoldsTheFourClassesInIdOrder) {
  const ClassCase expected[4] = {
      {"Aufklärer", 1, 1, 5000, false, 2, 1},
      {"Asteroid", 4, 0, -1, false, 5, 3},
      {"Jäger", 2, 3, 3000, false, 8, 4},
      {"Kreuzer", 5, 5, 5000, true, 15, 6},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].name);
    // This has to be an assertion that stops the test, as the next line dereferences the entry.
    ASSERT_NE(catalogue[i], nullptr);
    const ShipType& type = *catalogue[i];
    EXPECT_EQ(type.id, i + 1) << "a class is found at index id - 1";
    EXPECT_EQ(type.name, expected[i].name);
    EXPECT_EQ(type.hullPoints, expected[i].hullPoints);
    EXPECT_EQ(type.shieldPoints, expected[i].shieldPoints);
    EXPECT_EQ(type.fireInterval, expected[i].fireInterval);
    EXPECT_EQ(type.tripleShot, expected[i].tripleShot);
    EXPECT_EQ(type.cost, expected[i].cost);
    EXPECT_EQ(type.minLevel, expected[i].minLevel);
    EXPECT_FALSE(type.active);
  }
}

TEST_F(CatalogueTest, ClassesOfferedGrowWithTheLevel) {
  // Level -> number of classes with minLevel <= level.
  const int offered[][2] = {{1, 1}, {2, 1}, {3, 2}, {4, 3},
                            {5, 3}, {6, 4}, {20, 4}};
  // A class counts from its minLevel on, that level included. With minimum levels 1, 3, 4 and 6,
  // level 5 still offers three classes and level 6 all four.
  for (const auto& row : offered) {
    int count = 0;
    for (const auto& type : catalogue) {
      if (row[0] >= type->minLevel) ++count;
    }
    EXPECT_EQ(count, row[1]) << "level " << row[0];
  }
}

class MatchStateTest : public GameTest {
 protected:
  // Puts at least one entry into each of the five lists, so that an empty list afterwards is the
  // work of the reset.
  void fillEveryList() {
    match.particles.append();
    match.ships.append();
    match.shots.append();
    match.explosions.append();
    Ship& ship = match.ships.append();
    ShieldFlash& flash = match.shieldFlashes.append();
    // The flash refers to a ship that is itself in a list, so the reset is tried on lists whose
    // entries are linked.
    flash.ship = match.ships.share(&ship);
  }
};

TEST_F(MatchStateTest, NewGameResetsProgressAndKeepsTheMatch) {
  // The values set from here on differ from what a new game sets, such as a budget of 0 against 10
  // and lives of 0 against 3. A field the reset forgets therefore shows up.
  fillEveryList();
  match.attackerName = "Anna";
  match.defenderName = "Bert";
  match.attackerScore = 4;
  match.defenderScore = 2;
  match.levelToBeat = 7;
  match.level = 9;
  match.epBudget = 0;
  match.defenderLives = 0;
  match.bannerAlpha = 0.25f;
  match.shotsHit = 11;
  match.hitsTaken = 5;
  // This counter is a global of its own, not a field of match, and must survive the reset as
  // shotsHit and hitsTaken do.
  shotsFired = 30;

  MatchState::startNewGame();

  EXPECT_TRUE(match.particles.empty());
  EXPECT_TRUE(match.ships.empty());
  EXPECT_TRUE(match.shots.empty());
  EXPECT_TRUE(match.shieldFlashes.empty());
  EXPECT_TRUE(match.explosions.empty());
  EXPECT_EQ(match.level, 1);
  EXPECT_EQ(match.epBudget, 10);
  EXPECT_EQ(match.defenderLives, 3);
  EXPECT_EQ(match.bannerAlpha, 1.0f);
  EXPECT_EQ(match.screenState, PLANNING);
  // The match and the battle's per-level counters carry over.
  EXPECT_EQ(match.attackerName, "Anna");
  EXPECT_EQ(match.defenderName, "Bert");
  EXPECT_EQ(match.attackerScore, 4);
  EXPECT_EQ(match.defenderScore, 2);
  EXPECT_EQ(match.levelToBeat, 7);
  EXPECT_EQ(match.shotsHit, 11);
  EXPECT_EQ(match.hitsTaken, 5);
  EXPECT_EQ(shotsFired, 30);
}

TEST_F(MatchStateTest, NewGameDiscardsPendingMouseButKeepsThisFrame) {
  keys().moveMouse(256, 240);
  keys().pressButton(0);
  keys().pressButton(1);
  // The frame's snapshot is filled by hand and no frame() follows, since a new frame would
  // overwrite it. That keeps the two layers apart: the live button state, which the reset clears,
  // and the copy for the current frame, which it leaves.
  frameInput.mouseHits[0] = 1;
  frameInput.mouseDowns[0] = 1;

  MatchState::startNewGame();

  EXPECT_FALSE(keys().mouseDown(0)) << "a held button counts as released";
  EXPECT_FALSE(keys().mouseDown(1));
  EXPECT_EQ(keys().mouseHits(0), 0);
  EXPECT_EQ(keys().mouseHits(1), 0);
  // Code that runs later in the same frame still sees the click that started the game.
  EXPECT_EQ(frameInput.mouseHits[0], 1);
  EXPECT_EQ(frameInput.mouseDowns[0], 1);
}

TEST_F(MatchStateTest, SwapExchangesNamesAndScoresTogether) {
  match.attackerName = "Anna";
  match.defenderName = "Bert";
  // The scores must differ, or an exchange that moved only the names would pass unnoticed.
  match.attackerScore = 3;
  match.defenderScore = 1;
  match.levelToBeat = 4;
  match.level = 2;

  MatchState::swapPlayers();
  EXPECT_EQ(match.attackerName, "Bert");
  EXPECT_EQ(match.defenderName, "Anna");
  EXPECT_EQ(match.attackerScore, 1);
  EXPECT_EQ(match.defenderScore, 3);
  EXPECT_EQ(match.levelToBeat, 4) << "never swapped";
  EXPECT_EQ(match.level, 2);

  // The exchange undoes itself: a second call brings back both names and both scores, 3 and 1,
  // with nothing lost on the way.
  MatchState::swapPlayers();
  EXPECT_EQ(match.attackerName, "Anna");
  EXPECT_EQ(match.defenderName, "Bert");
  EXPECT_EQ(match.attackerScore, 3);
  EXPECT_EQ(match.defenderScore, 1);
}
