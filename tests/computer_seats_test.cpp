// The computer in a seat: what of the person's input still reaches the
// game, the menu's control and where the choice is kept, the options.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "GameFixture.h"
#include "computer/ComputerSeats.h"
#include "core/SeatChoice.h"
#include "core/Services.h"
#include "core/Settings.h"
#include "shell/CommandLine.h"

namespace {

namespace fs = std::filesystem;
using platform::InputRecord;
namespace vk = platform::vk;

constexpr int CONTROL_X = 464;
constexpr int ATTACKER_Y = 359;
constexpr int DEFENDER_Y = 440;
constexpr int SWAP_Y = 400;

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// What the computer's hands hold, followed through the records they made.
struct Hands {
  std::array<bool, 256> keys{};
  bool button = false;
  int x = -1, y = -1;
  int presses = 0;  // of the button, in the last frame
  void follow() {
    presses = 0;
    for (const InputRecord& r : computerHandsThisFrame()) {
      switch (r.kind) {
        case InputRecord::Kind::KEY_DOWN:
          keys[r.a] = true;
          break;
        case InputRecord::Kind::KEY_UP:
          keys[r.a] = false;
          break;
        case InputRecord::Kind::BUTTON_DOWN:
          button = true;
          ++presses;
          break;
        case InputRecord::Kind::BUTTON_UP:
          button = false;
          break;
        case InputRecord::Kind::MOVE:
          x = r.a;
          y = r.b;
          break;
        default:
          break;
      }
    }
  }
};

class ComputerSeatsTest : public GameTest {
 protected:
  void TearDown() override {
    setSeatChoicePath("");
    keepSeatChoice(true);
    GameTest::TearDown();
  }
};

TEST_F(ComputerSeatsTest, TheDefendersKeysAreTheComputersWhileItDefends) {
  match.defenderComputer = COMPUTER_MITTEL;
  frame();
  clickAt(256, 240);  // "Kämpfe um den Mars"
  plan({{3, 2, 1}, {9, 4, 1}, {12, 1, 1}});
  // The person holds a fire key and an arrow into the battle and on.
  keys().pressKey(vk::UP);
  keys().pressKey(vk::LEFT);
  finish();
  Hands hands;
  const std::int32_t soundBefore = match.soundEffectsOn;
  for (int f = 0; f < 200 && match.screenState == BATTLE; ++f) {
    if (f == 50) keys().pressKey(vk::KEY_S);  // the person's, as ever
    if (f == 52) keys().releaseKey(vk::KEY_S);
    frame();
    hands.follow();
    for (int key : {vk::UP, vk::LEFT, vk::RIGHT, vk::LCONTROL, vk::LMENU}) {
      ASSERT_EQ(input().keyDown(key), hands.keys[key])
          << "key " << key << " in battle frame " << f;
    }
  }
  EXPECT_NE(match.soundEffectsOn, soundBefore);
}

// A pad's arrows and fire keys are the computer's too, on any pad; the
// pad's other keys stay the person's.
TEST_F(ComputerSeatsTest, ThePadsGunKeysAreTheComputersWhileItDefends) {
  match.defenderComputer = COMPUTER_MITTEL;
  frame();
  clickAt(256, 240);
  plan({{3, 2, 1}, {9, 4, 1}, {12, 1, 1}});
  finish();
  const int gunKeys[] = {vk::UP,       vk::LEFT,  vk::RIGHT, vk::LCONTROL,
                         vk::RCONTROL, vk::LMENU, vk::RMENU};
  Hands hands;
  const std::int32_t soundBefore = match.soundEffectsOn;
  int frameCount = 0;
  for (int f = 0; f < 200 && match.screenState == BATTLE; ++f) {
    // Pads 0 and 5 hold one gun key each for a while, and tap another.
    const int pad = f / 40 % 2 == 0 ? 0 : 5;
    const int key = gunKeys[f / 20 % 7];
    if (f % 20 == 0) keys().pressPadKey(pad, key);
    if (f % 20 == 15) keys().releasePadKey(pad, key);
    if (f % 3 == 0) {
      keys().pressPadKey(pad, gunKeys[(f / 3 + 2) % 7]);
      keys().releasePadKey(pad, gunKeys[(f / 3 + 2) % 7]);
    }
    if (f == 50) keys().pressPadKey(pad, vk::KEY_S);
    if (f == 52) keys().releasePadKey(pad, vk::KEY_S);
    frame();
    hands.follow();
    for (int gunKey : gunKeys) {
      ASSERT_EQ(input().keyDown(gunKey), hands.keys[gunKey])
          << "key " << gunKey << " in battle frame " << f;
    }
    ++frameCount;
  }
  EXPECT_GT(frameCount, 60);
  EXPECT_NE(match.soundEffectsOn, soundBefore);
}

TEST_F(ComputerSeatsTest, ThePointerIsTheComputersWhileItPlans) {
  match.attackerComputer = COMPUTER_MITTEL;
  frame();
  clickAt(256, 240);
  ASSERT_EQ(match.screenState, PLANNING);
  Hands hands;
  int planned = 0;
  for (int f = 0; f < 400 && match.screenState == PLANNING; ++f) {
    // The person drags across the grid with the button held.
    moveMouse(20 + f % 400, 20 + (f * 7) % 700);
    if (f == 5) keys().pressButton(0);
    frame();
    hands.follow();
    if (hands.x >= 0) {
      ASSERT_EQ(frameInput.mouseX, hands.x) << "frame " << f;
      ASSERT_EQ(frameInput.mouseY, hands.y) << "frame " << f;
    }
    ASSERT_EQ(frameInput.mouseDowns[0] == 1, hands.button) << "frame " << f;
    ++planned;
  }
  keys().releaseButton(0);
  EXPECT_GT(planned, 30);
}

// Clicks of either button, on the class buttons, the finish button and the
// grid: the planning sees only the computer's.
TEST_F(ComputerSeatsTest, ThePersonsClicksAreNotTheGamesWhileTheComputerPlans) {
  match.attackerComputer = COMPUTER_MITTEL;
  frame();
  clickAt(256, 240);
  ASSERT_EQ(match.screenState, PLANNING);
  const int places[][2] = {{112, BAR_Y},
                           {144, BAR_Y},
                           {FINISH_X, BAR_Y},
                           {cellCentre(3), cellCentre(20)},
                           {200, 300}};
  Hands hands;
  int frameCount = 0;
  for (int f = 0; f < 400 && match.screenState == PLANNING; ++f) {
    const int* place = places[f % 5];
    moveMouse(place[0], place[1]);
    const int button = f / 5 % 2;
    if (f % 10 == 9) {
      keys().pressButton(button);  // held into the next frame
    } else {
      keys().pressButton(button);
      keys().releaseButton(button);
    }
    frame();
    hands.follow();
    ASSERT_EQ(frameInput.mouseHits[0], hands.presses) << "frame " << f;
    ASSERT_EQ(frameInput.mouseDowns[0] == 1, hands.button) << "frame " << f;
    ASSERT_EQ(frameInput.mouseHits[1], 0) << "frame " << f;
    ASSERT_EQ(frameInput.mouseDowns[1], 0) << "frame " << f;
    ++frameCount;
  }
  keys().releaseButton(0);
  keys().releaseButton(1);
  EXPECT_GT(frameCount, 30);
}

TEST_F(ComputerSeatsTest, AClickOnTheLastComputersControlCountsOnce) {
  match.attackerComputer = COMPUTER_SCHWER;
  frames(3);
  // Schwer -> Mensch: the game is back on the person's own input, where
  // the same click must not land a second time.
  clickAt(CONTROL_X, ATTACKER_Y);
  EXPECT_EQ(match.attackerComputer, PERSON);
  moveMouse(CONTROL_X, ATTACKER_Y);
  frames(3);
  EXPECT_EQ(match.attackerComputer, PERSON);
  EXPECT_EQ(gameInputOverride(), nullptr);
}

// The game leaves the computer's input for the person's in the frame after
// the click: what the person does meanwhile, while that frame waits or
// before the next, must still count, and once.
TEST_F(ComputerSeatsTest, APressRightAfterTheLastComputerLeavesCountsOnce) {
  for (const int controlY : {ATTACKER_Y, DEFENDER_Y}) {
    for (const bool duringWait : {false, true}) {
      SCOPED_TRACE(
          std::string(controlY == ATTACKER_Y ? "attacker" : "defender") +
          (duringWait ? ", during the wait" : ", between frames"));
      match.attackerName = "Anna";
      match.defenderName = "Bert";
      std::int32_t& seat = controlY == ATTACKER_Y ? match.attackerComputer
                                                  : match.defenderComputer;
      seat = COMPUTER_SCHWER;
      frames(3);
      // At once the "Tauschen" button: one swap, not none and not two.
      auto clickSwap = [this] {
        moveMouse(256, SWAP_Y);
        keys().pressButton(0);
        keys().releaseButton(0);
      };
      if (duringWait) backend().duringWait = clickSwap;
      clickAt(CONTROL_X, controlY);
      backend().duringWait = nullptr;
      ASSERT_EQ(seat, PERSON);
      if (!duringWait) clickSwap();
      frames(2);
      EXPECT_EQ(match.attackerName, "Bert");
      EXPECT_EQ(match.defenderName, "Anna");
      EXPECT_EQ(gameInputOverride(), nullptr);
    }
  }
}

// The shell reads Escape from the person's own input: it asks to quit
// whoever holds the seats.
TEST_F(ComputerSeatsTest, EscapeAsksToQuitWhileTheComputerHoldsASeat) {
  match.attackerComputer = COMPUTER_MITTEL;
  frame();
  clickAt(256, 240);  // "Kämpfe um den Mars"
  ASSERT_EQ(match.screenState, PLANNING);
  tapKey(vk::ESCAPE);
  frame();
  backend().duringWait = [this] { tapKey(vk::ESCAPE); };
  frame();
  backend().duringWait = nullptr;
  EXPECT_EQ(backend().questions.size(), 2u);
  EXPECT_FALSE(programEnded());
}

TEST_F(ComputerSeatsTest, TheControlCyclesAndTheSwapTakesTheComputerAlong) {
  const fs::path file = fs::current_path() / "computer";
  setSeatChoicePath(file.string());
  const std::string settingsBefore = readBytes(settingsPath());
  frame();
  const std::int32_t cycle[] = {COMPUTER_LEICHT, COMPUTER_MITTEL,
                                COMPUTER_SCHWER, PERSON, COMPUTER_LEICHT};
  for (std::int32_t expected : cycle) {
    clickAt(CONTROL_X, DEFENDER_Y);
    frame();
    EXPECT_EQ(match.defenderComputer, expected);
    EXPECT_EQ(match.attackerComputer, PERSON);
  }
  EXPECT_EQ(readBytes(file), "attacker person\ndefender leicht\n");
  // Only the player's own file changed.
  EXPECT_EQ(readBytes(settingsPath()), settingsBefore);

  match.defenderName = "Rechner";
  match.defenderScore = 4;
  clickAt(256, SWAP_Y);  // "Tauschen"
  EXPECT_EQ(match.attackerName, "Rechner");
  EXPECT_EQ(match.attackerScore, 4);
  EXPECT_EQ(match.attackerComputer, COMPUTER_LEICHT);
  EXPECT_EQ(match.defenderComputer, PERSON);
}

TEST(SeatChoiceFile, ReadsWhatItWritesAndAPersonForAnythingElse) {
  struct Case {
    std::string bytes;
    std::int32_t attacker, defender;
  } cases[] = {
      {encodeSeatChoice(COMPUTER_SCHWER, PERSON), COMPUTER_SCHWER, PERSON},
      {encodeSeatChoice(PERSON, COMPUTER_LEICHT), PERSON, COMPUTER_LEICHT},
      {"defender mittel\nattacker mittel\n", COMPUTER_MITTEL, COMPUTER_MITTEL},
      {"", PERSON, PERSON},
      {"attacker stark\ndefender\n", PERSON, PERSON},
      {std::string("attacker \0schwer", 16), PERSON, PERSON},
  };
  for (const Case& c : cases) {
    std::int32_t attacker = 7, defender = 7;
    decodeSeatChoice(c.bytes, attacker, defender);
    EXPECT_EQ(attacker, c.attacker) << c.bytes;
    EXPECT_EQ(defender, c.defender) << c.bytes;
  }
}

TEST_F(ComputerSeatsTest, SeatsFromTheCommandLineAreNotKept) {
  const fs::path file = fs::current_path() / "computer";
  setSeatChoicePath(file.string());
  keepSeatChoice(false);
  match.attackerComputer = COMPUTER_SCHWER;
  saveSeatChoice();
  EXPECT_FALSE(fs::exists(file));
  // Chosen in the menu, it is.
  frame();
  clickAt(CONTROL_X, DEFENDER_Y);
  EXPECT_EQ(readBytes(file), "attacker schwer\ndefender leicht\n");
}

TEST(CommandLineTest, ComputerOptions) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    bool attacker, defender;
    std::int32_t strength;
  } cases[] = {
      {{"--computer", "attacker"}, true, true, false, PERSON},
      {{"--computer", "defender", "--strength", "schwer"},
       true,
       false,
       true,
       COMPUTER_SCHWER},
      {{"--strength", "leicht", "--computer", "both"},
       true,
       true,
       true,
       COMPUTER_LEICHT},
      {{"--computer"}, false, false, false, PERSON},
      {{"--computer", "nobody"}, false, false, false, PERSON},
      {{"--computer", "both", "--strength", "stark"},
       false,
       false,
       false,
       PERSON},
      {{"--strength", "mittel"}, false, false, false, PERSON},
      {{"--computer", "both", "--host"}, false, false, false, PERSON},
  };
  for (const Case& c : cases) {
    CommandLine options;
    std::string error;
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    ASSERT_EQ(CommandLine::parse(c.args, options, error), c.ok) << joined;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << joined;
      continue;
    }
    EXPECT_EQ(options.computerAttacker, c.attacker) << joined;
    EXPECT_EQ(options.computerDefender, c.defender) << joined;
    EXPECT_EQ(options.strength, c.strength) << joined;
  }
}

}  // namespace
