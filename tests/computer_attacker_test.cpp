// The computer attacker: the fleets it plans, and how it paints them with
// the mouse in a real game and sends them into the battle.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "battle/Ship.h"
#include "computer/ComputerAttacker.h"
#include "core/GameState.h"
#include "core/ShipType.h"
#include "platform/input/InputState.h"
#include "tools/headless/HeadlessGame.h"

using platform::InputRecord;
using Placement = ComputerAttacker::Placement;

namespace {
constexpr int BAR_TOP = 768;

int costOf(const std::vector<Placement>& fleet) {
  int cost = 0;
  for (const Placement& p : fleet) cost += catalogue[p.classId - 1]->cost;
  return cost;
}

std::string describe(const std::vector<Placement>& fleet) {
  std::string text;
  for (const Placement& p : fleet)
    text += std::to_string(p.column) + "," + std::to_string(p.row) + ":" +
            std::to_string(p.classId) + " ";
  return text;
}

// What one planning played by the computer came to.
struct Outcome {
  int budget = 0;
  int frames = 0;  // frames of the planning, up to the one that ended it
  bool battle = false;
  std::vector<std::vector<InputRecord>> records;  // per frame
  std::map<int, int> shipsByClass;                // in the battle
  int shipCount = 0;
};

class ComputerAttackerTest : public ::testing::Test {
 protected:
  void SetUp() override { startGame(); }
  void TearDown() override { game_.reset(); }

  void startGame() {
    game_.reset();
    std::string error;
    game_ = headless::HeadlessGame::start(VORTANOX_DATA_DIR, 7, error);
    ASSERT_NE(game_, nullptr) << error;
  }

  // A planning at the given level and budget, as a won level opens it.
  static void openPlanning(int level, int budget) {
    match.startNewGame();
    match.level = level;
    match.epBudget = budget;
  }

  // The driver: the computer's records go into the game's input before each
  // frame, until the planning ends; then it lets go of everything.
  // `meddle` runs before each frame and may change the game.
  template <class Meddle>
  Outcome play(ComputerAttacker& attacker, Meddle&& meddle, int limit = 1200) {
    Outcome out;
    out.budget = match.epBudget;
    attacker.begin();
    while (match.screenState == PLANNING && out.frames < limit) {
      attacker.play(controls_);
      out.records.push_back(controls_.takeFrame());
      for (const InputRecord& r : out.records.back()) game_->keys().apply(r);
      meddle(out.frames);
      game_->frame();
      ++out.frames;
    }
    controls_.releaseAll();
    out.records.push_back(controls_.takeFrame());
    for (const InputRecord& r : out.records.back()) game_->keys().apply(r);
    out.battle = match.screenState == BATTLE;
    for (Ship* ship : match.ships.snapshot()) {
      ++out.shipsByClass[ship->id];
      ++out.shipCount;
    }
    return out;
  }
  Outcome play(ComputerAttacker& attacker) {
    return play(attacker, [](int) {});
  }

  std::unique_ptr<headless::HeadlessGame> game_;
  Controls controls_;
};

// The hand's rules: one pointer place per frame; the button pressed only
// when up and let go only when down, never in the frame it was pressed, and
// let go in the end; a press on the bar let go with the pointer still there.
void expectHandlesLikeAPerson(const Outcome& out) {
  bool held = false;
  bool onBar = false;
  int x = -1, y = -1;
  for (std::size_t f = 0; f < out.records.size(); ++f) {
    int moves = 0;
    bool pressedNow = false;
    for (const InputRecord& r : out.records[f]) {
      switch (r.kind) {
        case InputRecord::Kind::MOVE:
          ++moves;
          ASSERT_FALSE(held && onBar)
              << "frame " << f << ": dragged off a button";
          x = r.a;
          y = r.b;
          break;
        case InputRecord::Kind::BUTTON_DOWN:
          ASSERT_FALSE(held) << "frame " << f;
          held = pressedNow = true;
          onBar = y >= BAR_TOP;
          break;
        case InputRecord::Kind::BUTTON_UP:
          ASSERT_TRUE(held) << "frame " << f;
          ASSERT_FALSE(pressedNow) << "frame " << f << ": a press of no frame";
          held = false;
          break;
        default:
          ADD_FAILURE() << "frame " << f << ": a key in the planning";
      }
    }
    ASSERT_LE(moves, 1) << "frame " << f;
    ASSERT_TRUE(x < 0 || (x > 0 && x < 512 && y > 0 && y < 800))
        << "frame " << f << ": pointer at " << x << "," << y;
  }
  EXPECT_FALSE(held) << "the button is still held at the end";
}
}  // namespace

// Every level and budget: at least 90 % of the EP goes into the fleet, never
// more than there is, only classes the level offers, each ship in a cell of
// its own. When even a full grid cannot take 90 % (the cheapest class only,
// a budget no game gives), the grid is filled.
TEST_F(ComputerAttackerTest, PlansAFleetThatSpendsAtLeastNinetyPercent) {
  const int budgets[] = {10, 11, 20, 23, 37, 64, 99, 150, 233, 390, 600, 900};
  for (int strength = COMPUTER_LEICHT; strength <= COMPUTER_SCHWER;
       ++strength) {
    ComputerAttacker attacker(strength, 1000 + strength);
    for (int level = 1; level <= 12; ++level) {
      for (int budget : budgets) {
        SCOPED_TRACE("strength " + std::to_string(strength) + ", level " +
                     std::to_string(level) + ", " + std::to_string(budget) +
                     " EP");
        openPlanning(level, budget);
        attacker.begin();
        const std::vector<Placement>& fleet = attacker.fleet();
        int cost = costOf(fleet);
        EXPECT_LE(cost, budget);
        std::set<int> cells;
        for (const Placement& p : fleet) {
          ASSERT_TRUE(p.column >= 0 && p.column < 16 && p.row >= 0 &&
                      p.row < 24);
          EXPECT_TRUE(cells.insert(p.column * 24 + p.row).second)
              << "cell " << p.column << "," << p.row << " twice";
          EXPECT_GE(level, catalogue[p.classId - 1]->minLevel);
        }
        if (level <= 2 && budget * 9 > 384 * 2 * 10)
          EXPECT_EQ(fleet.size(), 384u);
        else
          EXPECT_GE(cost * 10, budget * 9) << describe(fleet);
      }
    }
  }
}

// In a real game: the fleet it paints is the fleet in the battle, it costs
// at least 90 % of the budget, and the painting takes one to about three
// seconds of 16-ms frames, the hand working the mouse as a person's would.
TEST_F(ComputerAttackerTest, PaintsItsFleetAtAWatchablePaceAndSendsIt) {
  struct Case {
    int strength, level, budget;
  } cases[] = {
      {COMPUTER_LEICHT, 1, 10},   {COMPUTER_SCHWER, 2, 57},
      {COMPUTER_MITTEL, 3, 30},   {COMPUTER_LEICHT, 5, 131},
      {COMPUTER_SCHWER, 6, 60},   {COMPUTER_MITTEL, 9, 187},
      {COMPUTER_SCHWER, 12, 600}, {COMPUTER_LEICHT, 11, 333},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("strength " + std::to_string(c.strength) + ", level " +
                 std::to_string(c.level) + ", " + std::to_string(c.budget) +
                 " EP");
    ComputerAttacker attacker(c.strength, 77 + c.level);
    openPlanning(c.level, c.budget);
    Outcome out = play(attacker);
    ASSERT_TRUE(out.battle) << "still planning after " << out.frames;
    const std::vector<Placement>& fleet = attacker.fleet();
    int spent = c.budget - match.epBudget;
    EXPECT_GE(spent * 10, c.budget * 9);
    EXPECT_EQ(spent, costOf(fleet));
    EXPECT_EQ(out.shipCount, static_cast<int>(fleet.size()));
    std::map<int, int> planned;
    for (const Placement& p : fleet) ++planned[p.classId];
    EXPECT_EQ(out.shipsByClass, planned);
    EXPECT_GE(out.frames, 60);
    EXPECT_LE(out.frames, 200);
    expectHandlesLikeAPerson(out);
  }
}

// From the menu, as a match begins: the same seed plays the same records
// and the same fleet; another seed paints another fleet.
TEST_F(ComputerAttackerTest, SameSeedSameHandAnotherSeedAnotherFleet) {
  auto fromMenu = [&](std::uint64_t seed, std::vector<Placement>& fleet) {
    startGame();
    game_->clickAt(256, 240);  // "Kämpfe um den Mars"
    EXPECT_EQ(match.screenState, PLANNING);
    ComputerAttacker attacker(COMPUTER_MITTEL, seed);
    Outcome out = play(attacker);
    EXPECT_TRUE(out.battle);
    EXPECT_EQ(out.shipCount, 5);  // 10 EP of the only class in level 1
    fleet = attacker.fleet();
    return out.records;
  };
  std::vector<Placement> first, second, other;
  auto records = fromMenu(5, first);
  EXPECT_EQ(fromMenu(5, second), records);
  EXPECT_EQ(describe(second), describe(first));
  fromMenu(6, other);
  EXPECT_NE(describe(other), describe(first));
}

// Level after level the formation changes, and over many seeds the fleets
// for one level and budget are nearly all different.
TEST_F(ComputerAttackerTest, VariesItsFleetsSoNoAnswerCanBeLearned) {
  for (int strength = COMPUTER_LEICHT; strength <= COMPUTER_SCHWER;
       ++strength) {
    SCOPED_TRACE("strength " + std::to_string(strength));
    ComputerAttacker attacker(strength, 42);
    std::set<int> formations;
    int previous = -1;
    for (int level = 1; level <= 16; ++level) {
      openPlanning(level, 20 * level);
      attacker.begin();
      EXPECT_NE(attacker.formation(), previous) << "level " << level;
      previous = attacker.formation();
      formations.insert(previous);
    }
    EXPECT_GE(formations.size(), strength == COMPUTER_LEICHT ? 3u : 4u);

    std::set<std::string> fleets;
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
      ComputerAttacker fresh(strength, seed);
      openPlanning(8, 150);
      fresh.begin();
      fleets.insert(describe(fresh.fleet()));
    }
    EXPECT_GE(fleets.size(), 18u);
  }
}

// Mittel and schwer put their toughest ships in the front row (the one
// that reaches the gun line first and takes the gun's shots first), and
// mix the classes the level offers.
TEST_F(ComputerAttackerTest, StrongerFleetsLeadWithTheirToughestShips) {
  for (int strength : {COMPUTER_MITTEL, COMPUTER_SCHWER}) {
    for (std::uint64_t seed = 0; seed < 12; ++seed) {
      ComputerAttacker attacker(strength, seed);
      for (int level = 6; level <= 12; level += 3) {
        SCOPED_TRACE("strength " + std::to_string(strength) + ", seed " +
                     std::to_string(seed) + ", level " + std::to_string(level));
        openPlanning(level, 25 * level);
        attacker.begin();
        const std::vector<Placement>& fleet = attacker.fleet();
        int front = 0;
        std::set<int> classes;
        for (const Placement& p : fleet) {
          front = std::max(front, p.row);
          classes.insert(p.classId);
        }
        EXPECT_GE(classes.size(), 3u) << describe(fleet);
        if (!classes.contains(4)) continue;
        bool cruiserInFront =
            std::any_of(fleet.begin(), fleet.end(), [&](const Placement& p) {
              return p.row == front && p.classId == 4;
            });
        EXPECT_TRUE(cruiserInFront) << describe(fleet);
      }
    }
  }
}

// Someone else's hand in the grid: cells it wanted are taken (and paid
// for) while it paints, or more EP turn up. It paints around the taken
// cells, leaves them as they are, and still uses the budget.
TEST_F(ComputerAttackerTest, AdaptsToTakenCellsAndAChangedBudget) {
  for (int extra : {0, 40}) {
    SCOPED_TRACE("extra EP " + std::to_string(extra));
    ComputerAttacker attacker(COMPUTER_SCHWER, 3);
    openPlanning(7, 90);
    std::vector<std::pair<int, int>> taken;
    int overwritten = 0;
    Outcome out = play(attacker, [&](int frame) {
      for (auto [column, row] : taken)
        overwritten += planGrid[column][row] != 1 ? 1 : 0;
      if (placedCount == 0 || !taken.empty() || frame < 30) return;
      // The next three cells it means to paint, filled with Aufklärer.
      for (std::size_t i = 0; i < 3 && i + 1 < attacker.plan().size(); ++i) {
        const Placement& p = attacker.plan()[i + 1];
        planGrid[p.column][p.row] = 1;
        ++placedCount;
        match.epBudget -= 2;
        taken.emplace_back(p.column, p.row);
      }
      match.epBudget += extra;
    });
    ASSERT_TRUE(out.battle);
    ASSERT_EQ(taken.size(), 3u);
    // Budget and the extra, less what the other hand spent, went to 90 %.
    int available = 90 + extra - 6;
    EXPECT_LE(match.epBudget * 10, available);
    EXPECT_EQ(overwritten, 0);
    expectHandlesLikeAPerson(out);
  }
}

// More EP turn up while it paints, in the levels before the last class
// arrives: what it buys with them, and every class button it clicks, is of
// a class the level offers.
TEST_F(ComputerAttackerTest, SpendsAnExtraOnlyOnClassesTheLevelOffers) {
  game_->graphics().setDrawingEnabled(false);
  for (int level : {1, 3, 5}) {
    SCOPED_TRACE("level " + std::to_string(level));
    ComputerAttacker attacker(COMPUTER_SCHWER, 11 + level);
    openPlanning(level, 20);
    bool given = false;
    std::set<int> planned;
    Outcome out = play(attacker, [&](int) {
      for (const Placement& p : attacker.plan()) planned.insert(p.classId);
      if (given || placedCount == 0) return;
      match.epBudget += 40;
      given = true;
    });
    ASSERT_TRUE(out.battle);
    ASSERT_TRUE(given);
    for (int id : planned)
      EXPECT_GE(level, catalogue[id - 1]->minLevel) << "class " << id;
    int x = -1, y = -1;
    for (std::size_t f = 0; f < out.records.size(); ++f)
      for (const InputRecord& r : out.records[f]) {
        if (r.kind == InputRecord::Kind::MOVE) {
          x = r.a;
          y = r.b;
        }
        // The class buttons: 32 pixels wide from x 96 on.
        if (r.kind != InputRecord::Kind::BUTTON_DOWN || y < BAR_TOP || x < 96 ||
            x >= 96 + 4 * 32)
          continue;
        const int id = (x - 96) / 32 + 1;
        EXPECT_GE(level, catalogue[id - 1]->minLevel)
            << "frame " << f << ": clicked class " << id;
      }
    // Most of the extra is spent too.
    EXPECT_LE(match.epBudget * 10, 60);

    for (const auto& [id, count] : out.shipsByClass)
      EXPECT_GE(level, catalogue[id - 1]->minLevel) << "class " << id;
  }
}

// A grid that will not keep its ships (every ship after the first is taken
// away again at once): after about ten seconds it sends what it has.
TEST_F(ComputerAttackerTest, SendsWhatItHasAfterTenSeconds) {
  ComputerAttacker attacker(COMPUTER_MITTEL, 9);
  openPlanning(4, 60);
  std::pair<int, int> first{-1, -1};
  Outcome out = play(attacker, [&](int) {
    for (int c = 0; c < 16; ++c)
      for (int r = 0; r < 24; ++r) {
        if (planGrid[c][r] == 0) continue;
        if (first.first < 0) first = {c, r};
        if (std::make_pair(c, r) == first) continue;
        match.epBudget += catalogue[planGrid[c][r] - 1]->cost;
        planGrid[c][r] = 0;
        --placedCount;
      }
  });
  ASSERT_TRUE(out.battle);
  EXPECT_EQ(out.shipCount, 1);
  EXPECT_GE(out.frames, 600);
  EXPECT_LE(out.frames, 700);
  expectHandlesLikeAPerson(out);
}
