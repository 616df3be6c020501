// The computer defender plays real battles on the headless game: it sees
// the screen, works the keys through Controls, and the game only hears the
// records it makes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "battle/Ship.h"
#include "battle/Shot.h"
#include "computer/ComputerDefender.h"
#include "computer/Controls.h"
#include "core/GameState.h"
#include "core/Seats.h"
#include "replay/StateChecksum.h"
#include "platform/input/InputState.h"
#include "tools/headless/HeadlessGame.h"

namespace {

using platform::InputRecord;
namespace vk = platform::vk;

constexpr int FINISH_X = 496;
constexpr int BAR_Y = 784;
constexpr std::int32_t STRENGTHS[] = {COMPUTER_LEICHT, COMPUTER_MITTEL,
                                      COMPUTER_SCHWER};

struct Placement {
  int column, row, classId;
};

// What came of a battle.
struct Outcome {
  int frames = 0;
  std::int32_t screenState = 0;
  std::int32_t level = 0;
  std::int32_t lives = 0;
  std::int32_t hitsTaken = 0;  // before the win resets it
  std::int32_t fired = 0;
  std::int32_t hit = 0;
  std::int32_t epBudget = 0;
  bool operator==(const Outcome&) const = default;
};

// A headless game whose defender's seat the computer takes in the battle.
class Battle {
 public:
  explicit Battle(std::uint64_t seed) {
    std::string error;
    game_ = headless::HeadlessGame::start(VORTANOX_DATA_DIR, seed, error);
    EXPECT_NE(game_, nullptr) << error;
    match.startNewGame();
    game_->frame();
  }

  // The planning ends with this fleet in the grid (set directly: the
  // painting itself is the planning screen's business).
  void plan(std::int32_t level, const std::vector<Placement>& fleet) {
    match.level = level;
    for (auto& column : planGrid)
      for (int& cell : column) cell = 0;
    for (const Placement& p : fleet) planGrid[p.column][p.row] = p.classId;
    placedCount = static_cast<std::int32_t>(fleet.size());
    game_->clickAt(FINISH_X, BAR_Y);
    ASSERT_EQ(match.screenState, BATTLE);
    game_->keys().moveMouse(260, 300);
  }

  // One frame with the computer at the keys; the records the game heard
  // are appended to `heard`.
  void step(ComputerDefender& defender, std::vector<InputRecord>* heard) {
    defender.play(controls_);
    apply(heard);
    game_->frame();
  }

  // The battle to its end (or `limit` frames), then the computer lets go.
  Outcome fight(ComputerDefender& defender, int limit = 6000,
                std::vector<InputRecord>* heard = nullptr) {
    Outcome out;
    defender.begin();
    std::int32_t taken = 0, fired = 0, hit = 0;
    while (match.screenState == BATTLE && out.frames < limit) {
      taken = match.hitsTaken;
      fired = shotsFired;
      hit = match.shotsHit;
      step(defender, heard);
      ++out.frames;
    }
    if (match.screenState == BATTLE) {
      taken = match.hitsTaken;
      fired = shotsFired;
      hit = match.shotsHit;
    }
    controls_.releaseAll();
    apply(heard);
    out.screenState = match.screenState;
    out.level = match.level;
    out.lives = match.defenderLives;
    out.hitsTaken = taken;
    out.fired = fired;
    out.hit = hit;
    out.epBudget = match.epBudget;
    return out;
  }

  headless::HeadlessGame& game() { return *game_; }

 private:
  void apply(std::vector<InputRecord>* heard) {
    for (const InputRecord& r : controls_.takeFrame()) {
      game_->keys().apply(r);
      if (heard) heard->push_back(r);
    }
  }

  std::unique_ptr<headless::HeadlessGame> game_;
  Controls controls_;
};

}  // namespace

// A level is won by shooting: two Aufklärer of level 1 go down at every
// strength, and the strongest wastes no shot and takes no hit, so the
// attacker gets no more than the level's own 10 EP a level.
TEST(ComputerDefenderTest, WinsLevelOneAgainstTwoShipsAtEveryStrength) {
  for (std::int32_t strength : STRENGTHS) {
    SCOPED_TRACE(strengthWord(strength));
    Battle battle(4242);
    battle.plan(1, {{3, 20, 1}, {12, 21, 1}});
    ComputerDefender defender(strength, 99);
    Outcome out = battle.fight(defender);
    EXPECT_EQ(out.screenState, PLANNING) << "after " << out.frames;
    EXPECT_EQ(out.level, 2);
    EXPECT_GE(out.hit, 4) << "a shield point and a hull point each";
    EXPECT_GT(defender.plansMade(), 0);
    if (strength == COMPUTER_SCHWER) {
      EXPECT_EQ(out.fired, out.hit);
      EXPECT_EQ(out.hitsTaken, 0);
      EXPECT_EQ(out.epBudget, 20);
    }
  }
}

// The computer's play depends on its own seed and the screen only: the
// same seed plays the same keys to the same end, another seed plays other
// keys.
TEST(ComputerDefenderTest, SameSeedPlaysTheSameKeysToTheSameEnd) {
  const std::vector<Placement> fleet = {
      {2, 22, 1}, {5, 23, 2}, {9, 21, 1}, {13, 23, 1}, {8, 19, 2}};
  auto play = [&](std::uint64_t seed, std::vector<InputRecord>& heard) {
    Battle battle(777);
    battle.plan(3, fleet);
    ComputerDefender defender(COMPUTER_MITTEL, seed);
    return battle.fight(defender, 6000, &heard);
  };
  std::vector<InputRecord> first, second, other;
  Outcome a = play(5, first);
  Outcome b = play(5, second);
  Outcome c = play(6, other);
  EXPECT_EQ(a, b);
  EXPECT_EQ(first, second);
  EXPECT_NE(first, other);
  EXPECT_EQ(a.screenState, PLANNING);
  EXPECT_EQ(c.screenState, PLANNING);
}

// What the game hears: only the arrows and the three fire keys, each press
// of a key let go and each release of a key held, never both arrows or
// two fire keys at once, and nothing held once the computer lets go.
TEST(ComputerDefenderTest, KeysTheGameHearsArePressedAndLetGoInTurn) {
  for (std::int32_t strength : {COMPUTER_LEICHT, COMPUTER_SCHWER}) {
    SCOPED_TRACE(strengthWord(strength));
    Battle battle(31337);
    std::vector<Placement> fleet;
    for (int column = 0; column < 16; column += 2) {
      fleet.push_back({column, 23, 1});
      fleet.push_back({column + 1, 21, 1});
    }
    battle.plan(5, fleet);
    ComputerDefender defender(strength, 3);
    Controls controls;
    defender.begin();
    std::array<bool, 256> held{};
    int presses = 0, frames = 0;
    auto hear = [&](const std::vector<InputRecord>& records) {
      for (const InputRecord& r : records) {
        ASSERT_TRUE(r.kind == InputRecord::Kind::KEY_DOWN ||
                    r.kind == InputRecord::Kind::KEY_UP);
        ASSERT_TRUE(r.a == vk::LEFT || r.a == vk::RIGHT || r.a == vk::UP ||
                    r.a == vk::LCONTROL || r.a == vk::LMENU)
            << "key " << r.a;
        bool down = r.kind == InputRecord::Kind::KEY_DOWN;
        ASSERT_NE(held[r.a], down) << "key " << r.a << " frame " << frames;
        held[r.a] = down;
        presses += down ? 1 : 0;
        battle.game().keys().apply(r);
      }
    };
    while (match.screenState == BATTLE && frames < 4000) {
      defender.play(controls);
      hear(controls.takeFrame());
      EXPECT_FALSE(held[vk::LEFT] && held[vk::RIGHT]) << "frame " << frames;
      EXPECT_LE(held[vk::UP] + held[vk::LCONTROL] + held[vk::LMENU], 1)
          << "frame " << frames;
      battle.game().frame();
      ++frames;
    }
    controls.releaseAll();
    hear(controls.takeFrame());
    EXPECT_NE(match.screenState, BATTLE) << "the battle was fought out";
    EXPECT_GT(presses, 50);
    for (int key = 0; key < 256; ++key) EXPECT_FALSE(held[key]) << key;
  }
}

// The computer only looks: its keys played into a second game of the same
// seed, without the computer, give the same game frame by frame.
TEST(ComputerDefenderTest, KeysAloneReplayTheBattle) {
  const std::vector<Placement> fleet = {
      {4, 23, 3}, {9, 23, 1}, {11, 22, 4}, {6, 20, 2}};
  std::vector<std::vector<InputRecord>> frames;
  std::vector<std::uint32_t> sums;
  {
    Battle battle(2024);
    battle.plan(6, fleet);
    ComputerDefender defender(COMPUTER_SCHWER, 11);
    Controls controls;
    defender.begin();
    while (match.screenState == BATTLE && frames.size() < 3000) {
      defender.play(controls);
      frames.push_back(controls.takeFrame());
      for (const InputRecord& r : frames.back()) battle.game().keys().apply(r);
      battle.game().frame();
      sums.push_back(stateChecksum());
    }
    EXPECT_EQ(match.screenState, PLANNING);
  }
  Battle replay(2024);
  replay.plan(6, fleet);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    for (const InputRecord& r : frames[i]) replay.game().keys().apply(r);
    replay.game().frame();
    ASSERT_EQ(stateChecksum(), sums[i]) << "frame " << i;
  }
}

// A ship shot falling on the standing gun is seen coming and stepped away
// from. The fleet: an Asteroid that is shot down, and one far above that
// keeps the battle going while the gun has nothing to do.
TEST(ComputerDefenderTest, StepsAwayFromShipShotsFallingOnTheGun) {
  struct Case {
    float fromY;
    std::vector<int> angles;
  };
  const Case cases[] = {
      {450.0f, {270}},
      {600.0f, {270}},
      {520.0f, {270, 267, 273}},
  };
  for (bool computerPlays : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << "from y " << c.fromY << ", " << c.angles.size()
                   << " shots, computer " << computerPlays);
      Battle battle(55);
      battle.plan(3, {{7, 0, 2}, {7, 23, 2}});
      ComputerDefender defender(COMPUTER_SCHWER, 8);
      defender.begin();
      int frames = 0;
      while (match.ships.size() > 1 && frames < 1000) {
        battle.step(defender, nullptr);
        ++frames;
      }
      ASSERT_EQ(match.ships.size(), 1u) << "the lower Asteroid is down";
      for (int i = 0; i < 40; ++i) battle.step(defender, nullptr);
      ASSERT_EQ(match.screenState, BATTLE);
      float standing = match.gunX;
      match.defenderLives = 5;
      std::int32_t lives = match.defenderLives;
      for (int angle : c.angles)
        Shot::create(standing, c.fromY, angle, SHIP_SHOT);
      for (int i = 0; i < 170; ++i) {
        if (computerPlays) {
          battle.step(defender, nullptr);
        } else {
          battle.game().frame();
        }
      }
      ASSERT_EQ(match.screenState, BATTLE);
      if (computerPlays) {
        EXPECT_EQ(match.defenderLives, lives);
        EXPECT_NE(match.gunX, standing);
      } else {
        EXPECT_LT(match.defenderLives, lives) << "the shot was aimed well";
      }
    }
  }
}

// Against the same armed fleet the stronger computer keeps more lives.
TEST(ComputerDefenderTest, StrongerLosesFewerLivesThanLeicht) {
  std::vector<Placement> fleet;
  for (int column = 0; column < 16; ++column)
    fleet.push_back({column, 23, column % 3 == 0 ? 3 : 1});
  std::array<int, 4> taken{};
  for (std::int32_t strength : STRENGTHS) {
    for (std::uint64_t seed : {1u, 2u}) {
      Battle battle(900 + seed);
      battle.plan(4, fleet);
      match.defenderLives = 50;  // the whole battle is fought
      ComputerDefender defender(strength, seed);
      Outcome out = battle.fight(defender, 2000);
      EXPECT_EQ(out.screenState, PLANNING);
      taken[static_cast<std::size_t>(strength)] += out.hitsTaken;
    }
  }
  EXPECT_LT(taken[COMPUTER_SCHWER], taken[COMPUTER_LEICHT])
      << "leicht " << taken[1] << ", mittel " << taken[2] << ", schwer "
      << taken[3];
  EXPECT_LE(taken[COMPUTER_MITTEL], taken[COMPUTER_LEICHT]);
}
