// Whole matches with the computer in both seats, from the menu through two
// games and back: played the same for a seed, with only inputs a person
// could make, and with the budget spent in every planning.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "computer/ComputerSeats.h"
#include "core/GameState.h"
#include "replay/StateChecksum.h"
#include "tools/headless/HeadlessGame.h"

namespace {

using platform::InputRecord;

struct Played {
  std::vector<std::uint32_t> checksums;
  std::vector<std::vector<InputRecord>> hands;
  std::vector<ScreenState> screens;  // each screen as it was entered
  std::vector<std::string> faults;
  bool backInMenu = false;
};

// Plays one match, checking every frame's hands as a person's: one pointer
// place per frame, nothing pressed twice without a release between, and
// every planning left with at least 90 % of its budget spent.
Played playMatch(std::uint64_t seed, std::int32_t first, std::int32_t second,
                 int frameLimit) {
  Played p;
  std::string error;
  auto game = headless::HeadlessGame::start(VORTANOX_DATA_DIR, seed, error);
  if (!game) {
    p.faults.push_back(error);
    return p;
  }
  game->graphics().setDrawingEnabled(false);
  match.attackerComputer = first;
  match.defenderComputer = second;
  std::array<bool, 256> keys{};
  bool button = false;
  ScreenState screen = match.screenState;
  p.screens.push_back(screen);
  std::int32_t budget = 0;
  int framesLeft = frameLimit;
  for (int f = 0; f < framesLeft; ++f) {
    game->frame();
    const std::vector<InputRecord>& hands = computerHandsThisFrame();
    p.hands.push_back(hands);
    p.checksums.push_back(stateChecksum(false));
    int moves = 0;
    for (const InputRecord& r : hands) {
      const std::string where = "frame " + std::to_string(f);
      switch (r.kind) {
        case InputRecord::Kind::MOVE:
          if (++moves > 1) p.faults.push_back("two places in " + where);
          break;
        case InputRecord::Kind::KEY_DOWN:
          if (keys[r.a]) p.faults.push_back("key pressed twice in " + where);
          keys[r.a] = true;
          break;
        case InputRecord::Kind::KEY_UP:
          if (!keys[r.a]) p.faults.push_back("key not held in " + where);
          keys[r.a] = false;
          break;
        case InputRecord::Kind::BUTTON_DOWN:
          if (button) p.faults.push_back("button pressed twice in " + where);
          button = true;
          break;
        case InputRecord::Kind::BUTTON_UP:
          if (!button) p.faults.push_back("button not held in " + where);
          button = false;
          break;
        default:
          p.faults.push_back("a record no hand makes in " + where);
      }
    }
    if (match.screenState != screen) {
      if (screen == PLANNING && budget > 0 && match.epBudget * 10 > budget) {
        p.faults.push_back("level " + std::to_string(match.level) + ": " +
                           std::to_string(match.epBudget) + " of " +
                           std::to_string(budget) + " EP left");
      }
      screen = match.screenState;
      p.screens.push_back(screen);
      if (screen == PLANNING) budget = match.epBudget;
      if (screen == MENU) {
        p.backInMenu = true;
        // The click on "Zum Menu" is let go in the menu's first frame.
        framesLeft = f + 2;
      }
    }
  }
  // Whatever the computer held is let go when it leaves its seat.
  for (bool held : keys) {
    if (held) p.faults.push_back("a key still held in the menu");
  }
  if (button) p.faults.push_back("the button still held in the menu");
  return p;
}

TEST(ComputerMatch, BothSeatsPlayFromTheMenuToTheResultsAndBack) {
  const Played p = playMatch(11, COMPUTER_LEICHT, COMPUTER_MITTEL, 200000);
  for (const std::string& fault : p.faults) ADD_FAILURE() << fault;
  ASSERT_TRUE(p.backInMenu) << "still in screen " << p.screens.back();
  int results = 0;
  for (ScreenState s : p.screens) results += s == RESULT;
  EXPECT_EQ(results, 2);  // one game in each seat
  EXPECT_EQ(p.screens.front(), MENU);
  EXPECT_EQ(p.screens[1], PLANNING);
}

TEST(ComputerMatch, TheSameSeedPlaysTheSameMatch) {
  const Played a = playMatch(5, COMPUTER_SCHWER, COMPUTER_LEICHT, 6000);
  const Played b = playMatch(5, COMPUTER_SCHWER, COMPUTER_LEICHT, 6000);
  ASSERT_EQ(a.hands.size(), b.hands.size());
  for (std::size_t f = 0; f < a.hands.size(); ++f) {
    ASSERT_EQ(a.hands[f], b.hands[f]) << "frame " << f;
    ASSERT_EQ(a.checksums[f], b.checksums[f]) << "frame " << f;
  }
  // Another seed, another game.
  const Played c = playMatch(6, COMPUTER_SCHWER, COMPUTER_LEICHT, 6000);
  EXPECT_NE(a.checksums, c.checksums);
}

}  // namespace
