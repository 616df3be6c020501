// The main menu: its buttons, where they are drawn and what they do.
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "GameFixture.h"
#include "screens/MainMenu.h"

namespace {
std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int r(std::uint32_t p) { return (p >> 16) & 0xFF; }
int g(std::uint32_t p) { return (p >> 8) & 0xFF; }
bool isGreenText(std::uint32_t p) { return g(p) > 150 && r(p) < g(p) - 60; }
bool isRedText(std::uint32_t p) { return r(p) > 150 && g(p) < 60; }

// Button centres on x 256.
constexpr int START_Y = 240;
constexpr int NETWORK_Y = 300;
constexpr int ATTACKER_Y = 359;
constexpr int SWAP_Y = 400;
constexpr int DEFENDER_Y = 440;
constexpr int SOUND_Y = 519;
constexpr int END_Y = 600;
}  // namespace

class MainMenuTest : public GameTest {
 protected:
  int countPixels(int x0, int y0, int x1, int y1,
                  const std::function<bool(std::uint32_t)>& match) {
    int count = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) count += match(pixel(x, y)) ? 1 : 0;
    }
    return count;
  }
  std::vector<std::uint32_t> grab(int x0, int y0, int x1, int y1) {
    std::vector<std::uint32_t> out;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) out.push_back(pixel(x, y));
    }
    return out;
  }
};

TEST_F(MainMenuTest, ButtonFramesInTheirColoursAndPlaces) {
  moveMouse(5, 5);
  frame();
  struct Case {
    const char* button;
    int left, top, right, bottom;
    std::uint32_t colour;
  } cases[] = {
      {"Kämpfe um den Mars", 96, 224, 416, 256, 0xFF0000},
      {"Netzwerkspiel", 96, 284, 416, 316, 0xC8C8C8},
      {"Angreifer", 96, 343, 416, 375, 0xFFFF00},
      {"Tauschen", 224, 392, 288, 408, 0xFFFF00},
      {"Verteidiger", 96, 424, 416, 456, 0xFFFF00},
      {"Soundeffekte", 96, 503, 416, 535, 0xC8C8C8},
      {"ENDE", 96, 584, 416, 616, 0xC8C8C8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    for (int y : {c.top, c.bottom}) {
      EXPECT_EQ(pixel(c.left, y), c.colour);
      EXPECT_EQ(pixel((c.left + c.right) / 2, y), c.colour);
      EXPECT_EQ(pixel(c.right, y), c.colour);
      EXPECT_NE(pixel(c.left - 1, y), c.colour);
      EXPECT_NE(pixel(c.right + 1, y), c.colour);
    }
    EXPECT_NE(pixel(c.left + 1, c.top + 1), c.colour) << "not hovered";
  }
  EXPECT_GT(countPixels(100, 226, 412, 254, isRedText), 100)
      << "the start label is red";
}

// Every frame on the menu as a player sees it: found in the picture by its
// one-pixel outline, not taken from the code. Seven buttons, each where it
// always was, the network button in the gap below the start button, and
// none touching another.
TEST_F(MainMenuTest, OutlinesFoundInThePictureAreTheButtonsAndTheSeatControls) {
  moveMouse(5, 5);
  frame();
  struct Box {
    int left, top, right, bottom;
    std::uint32_t colour;
    bool operator<(const Box& o) const {
      return std::tie(top, left, right, bottom, colour) <
             std::tie(o.top, o.left, o.right, o.bottom, o.colour);
    }
    bool operator==(const Box& o) const = default;
  };
  // A top edge: a run of one frame colour at least 40 pixels long; the
  // box: its sides followed down to a bottom edge as long as the top.
  std::vector<Box> found;
  for (std::uint32_t colour : {0xFF0000u, 0xFFFF00u, 0xC8C8C8u}) {
    for (int y = 1; y < 799; ++y) {
      for (int x = 0; x < 512; ++x) {
        if (pixel(x, y) != colour) continue;
        int right = x;
        while (right + 1 < 512 && pixel(right + 1, y) == colour) ++right;
        const int left = x;
        x = right;
        if (right - left < 40 || pixel(left, y - 1) == colour) continue;
        int bottom = y;
        while (bottom + 1 < 800 && pixel(left, bottom + 1) == colour &&
               pixel(right, bottom + 1) == colour) {
          ++bottom;
        }
        if (bottom - y < 8) continue;
        bool closed = true;
        for (int bx = left; bx <= right; ++bx) {
          closed = closed && pixel(bx, bottom) == colour;
        }
        if (closed) found.push_back({left, y, right, bottom, colour});
      }
    }
  }
  std::sort(found.begin(), found.end());
  const std::vector<Box> expected = {
      {96, 224, 416, 256, 0xFF0000},   // Kämpfe um den Mars
      {96, 284, 416, 316, 0xC8C8C8},   // Netzwerkspiel
      {96, 343, 416, 375, 0xFFFF00},   // Angreifer
      {424, 343, 504, 375, 0xC8C8C8},  // who plays the attacker's seat
      {224, 392, 288, 408, 0xFFFF00},  // Tauschen
      {96, 424, 416, 456, 0xFFFF00},   // Verteidiger
      {424, 424, 504, 456, 0xC8C8C8},  // who plays the defender's seat
      {96, 503, 416, 535, 0xC8C8C8},   // Soundeffekte
      {96, 584, 416, 616, 0xC8C8C8},   // ENDE
  };
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(found[i].left, expected[i].left);
    EXPECT_EQ(found[i].top, expected[i].top);
    EXPECT_EQ(found[i].right, expected[i].right);
    EXPECT_EQ(found[i].bottom, expected[i].bottom);
    EXPECT_EQ(found[i].colour, expected[i].colour);
  }
  // The seat controls stand beside the names, in the room right of them;
  // one above the other, the buttons keep more than 10 pixels apart.
  std::vector<Box> column;
  for (const Box& box : found) {
    if (box.left < 416) column.push_back(box);
  }
  for (std::size_t i = 0; i + 1 < column.size(); ++i) {
    EXPECT_LT(column[i].bottom + 10, column[i + 1].top)
        << "more than 10 pixels between two buttons";
  }
  // The label inside the network button, in the same grey.
  EXPECT_GT(countPixels(100, 286, 412, 314,
                        [](std::uint32_t p) { return p == 0xC8C8C8u; }),
            40);
}

// Pointing at the network button lights up that button only: the rest of
// the menu is the same picture, pixel for pixel, but for its sparks.
TEST_F(MainMenuTest, HoveringTheNetworkButtonChangesNothingAroundIt) {
  moveMouse(5, 5);
  frame();
  const std::vector<std::uint32_t> away = grab(0, 100, 512, 800);
  moveMouse(256, NETWORK_Y);
  frame();
  EXPECT_EQ(match.particles.size(), 2u);
  const std::vector<std::uint32_t> over = grab(0, 100, 512, 800);
  EXPECT_EQ(pixel(97, 285), 0xC8C8C8u) << "the hovered frame doubles";
  // The button and a margin at its two sides, where the sparks fly out.
  auto sparked = [](int x, int y) {
    return y >= 270 && y <= 330 && x >= 80 && x <= 432;
  };
  int differing = 0;
  for (int y = 100; y < 800; ++y) {
    for (int x = 0; x < 512; ++x) {
      const std::size_t i = static_cast<std::size_t>(y - 100) * 512 + x;
      if (!sparked(x, y) && away[i] != over[i]) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST_F(MainMenuTest, NetworkButtonOpensTheNetworkScreen) {
  match.attackerName = "Anna";
  match.attackerScore = 2;
  clickAt(256, NETWORK_Y);
  EXPECT_EQ(match.screenState, NET_SETUP);
  EXPECT_EQ(match.attackerName, "Anna");
  EXPECT_EQ(match.attackerScore, 2);
  for (int y : {NETWORK_Y - 15, NETWORK_Y + 15}) {
    match.screenState = MENU;
    clickAt(256, y);
    EXPECT_EQ(match.screenState, NET_SETUP) << "y " << y;
  }
  // Just outside its frame, in the gaps above and below.
  for (int y : {NETWORK_Y - 16, NETWORK_Y + 16, 270, 330}) {
    match.screenState = MENU;
    clickAt(256, y);
    EXPECT_EQ(match.screenState, MENU) << "y " << y;
  }
}

TEST_F(MainMenuTest, HoveredButtonDoublesItsFrameAndShedsSparks) {
  moveMouse(256, START_Y);
  frame();
  EXPECT_EQ(pixel(97, 225), 0xFF0000u);
  EXPECT_EQ(pixel(100, 228), 0xFF0000u);
  EXPECT_EQ(match.particles.size(), 2u);
  frames(2);
  EXPECT_EQ(match.particles.size(), 6u);

  // The sparks fly on and fade after the pointer has left.
  moveMouse(5, 5);
  frame();
  EXPECT_EQ(match.particles.size(), 6u);
  frames(17);
  EXPECT_EQ(match.particles.size(), 2u) << "the first four had 19 passes";
  frame();
  EXPECT_TRUE(match.particles.empty());
}

TEST_F(MainMenuTest, TitleAndSubtitleFadeInTurn) {
  struct Case {
    std::uint32_t clock;
    bool titleShown, subtitleShown;
  } cases[] = {{100800, true, false}, {102600, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    backend().clock = c.clock;
    frame();
    EXPECT_EQ(countPixels(100, 20, 412, 46, isGreenText) > 50, c.titleShown);
    EXPECT_EQ(countPixels(100, 52, 412, 78, isGreenText) > 50, c.subtitleShown);
  }
  EXPECT_EQ(graphics().state().alpha, 1.0f);
}

TEST_F(MainMenuTest, StartResetsTheMatchAndBeginsPlanning) {
  match.attackerName = "Anna";
  match.defenderName = "Bert";
  match.attackerScore = 3;
  match.defenderScore = 2;
  match.levelToBeat = 5;
  match.level = 7;
  // A long press: the button is still held after the click.
  moveMouse(256, START_Y);
  keys().pressButton(0);
  frame();
  EXPECT_EQ(match.screenState, PLANNING);
  EXPECT_EQ(match.attackerScore, 0);
  EXPECT_EQ(match.defenderScore, 0);
  EXPECT_EQ(match.levelToBeat, 0);
  EXPECT_EQ(match.level, 1);
  EXPECT_EQ(match.epBudget, 10);
  EXPECT_EQ(match.defenderLives, 3);
  EXPECT_EQ(match.attackerName, "Anna");
  EXPECT_EQ(match.defenderName, "Bert");
  EXPECT_FALSE(keys().mouseDown(0)) << "the held button must not paint";
}

TEST_F(MainMenuTest, NameButtonsOpenTheNameEntry) {
  struct Case {
    int y, player;
  } cases[] = {{ATTACKER_Y, 1}, {DEFENDER_Y, 2}};
  for (const Case& c : cases) {
    match.screenState = MENU;
    clickAt(256, c.y);
    EXPECT_EQ(match.screenState, NAME_ENTRY) << "player " << c.player;
    EXPECT_EQ(match.editedPlayer, c.player);
  }
}

TEST_F(MainMenuTest, SwapTwiceRestoresTheSeating) {
  match.attackerName = "Anna";
  match.defenderName = "Bert";
  match.attackerScore = 3;
  match.defenderScore = 1;
  match.levelToBeat = 4;
  clickAt(256, SWAP_Y);
  EXPECT_EQ(match.screenState, MENU);
  EXPECT_EQ(match.attackerName, "Bert");
  EXPECT_EQ(match.defenderName, "Anna");
  EXPECT_EQ(match.attackerScore, 1);
  EXPECT_EQ(match.defenderScore, 3);
  EXPECT_EQ(match.levelToBeat, 4);
  clickAt(256, SWAP_Y);
  EXPECT_EQ(match.attackerName, "Anna");
  EXPECT_EQ(match.defenderName, "Bert");
  EXPECT_EQ(match.attackerScore, 3);
  EXPECT_EQ(match.defenderScore, 1);
}

TEST_F(MainMenuTest, SwapShowsInTheDefenderButtonOfTheSameFrame) {
  match.attackerName = "Anna";
  match.defenderName = "Bert";
  clickAt(256, SWAP_Y);
  std::vector<std::uint32_t> swapFrame = grab(100, 428, 412, 453);

  // The next frame draws the defender's button with the swapped names.
  match.particles.clear();
  frame();
  EXPECT_EQ(grab(100, 428, 412, 453), swapFrame);

  // And that picture differs from the one before the swap.
  MatchState::swapPlayers();
  match.particles.clear();
  frame();
  EXPECT_NE(grab(100, 428, 412, 453), swapFrame);
}

TEST_F(MainMenuTest, SoundSwitchFlipsTheLowestBitAndAlwaysClicks) {
  struct Case {
    std::int32_t before, after;
  } cases[] = {{1, 0}, {0, 1}, {2, 3}, {3, 2}};
  std::size_t plays = 0;
  for (const Case& c : cases) {
    match.soundEffectsOn = c.before;
    clickAt(256, SOUND_Y);
    EXPECT_EQ(match.soundEffectsOn, c.after) << "from " << c.before;
    std::vector<std::string> sounds = soundsPlayed();
    ASSERT_EQ(sounds.size(), ++plays);
    EXPECT_EQ(sounds.back(), "D/so1.ogg");
  }
}

TEST_F(MainMenuTest, EndWritesTheSettingsWithoutAsking) {
  match.attackerName = "Jürgen";
  match.defenderName = "Zoë";
  clickAt(256, SOUND_Y);
  EXPECT_FALSE(programEnded());
  clickAt(256, END_Y);
  EXPECT_TRUE(programEnded());
  EXPECT_TRUE(backend().questions.empty());
  std::string expected = std::string("J\xFCrgen\r\nZo\xEB\r\n") +
                         std::string("\x00\x00\x00\x00", 4);
  EXPECT_EQ(readBytes((folder() / "D" / "S").string()), expected);
}
