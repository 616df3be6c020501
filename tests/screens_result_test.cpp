// The result screen and the score rule behind it.
#include <memory>
#include <string>
#include <vector>

#include "BlockFont.h"
#include "GameFixture.h"
#include "battle/BattleScreen.h"
#include "battle/Shot.h"
#include "core/DrawHelpers.h"
#include "core/Services.h"
#include "effects/Explosion.h"
#include "platform/text/FontFace.h"
#include "screens/ResultScreen.h"

namespace {

// Both values are the middle rows of the buttons: the frame checks further down look 16 pixels
// above and below, at 464 and 496 and at 624 and 656.
constexpr int SWAP_Y = 480;
constexpr int MENU_Y = 640;

// Pixels are packed as 0xRRGGBB, so red sits in bits 16 to 23 and blue in the lowest eight.
int r(std::uint32_t p) { return (p >> 16) & 0xFF; }
int g(std::uint32_t p) { return (p >> 8) & 0xFF; }
int b(std::uint32_t p) { return p & 0xFF; }
// Green separates the two text colours: pure yellow 0xFFFF00 fails here on its green of 255. The
// light grey 0xC8C8C8 passes neither test, because its green is too high for red and its blue too
// high for yellow.
bool isRedText(std::uint32_t p) { return r(p) > 150 && g(p) < 60; }
bool isYellowText(std::uint32_t p) {
  return r(p) > 150 && g(p) > 150 && b(p) < 80;
}
}  // namespace

class ResultScreenTest : public GameTest {
 protected:
  // The state in which the battle hands over: the defender has just lost
  // in this level and the score rule has been applied.
  void lose(int level) {
    // The level has to be stored before the rule runs, since the rule compares it with levelToBeat
    // and may copy it there.
    match.level = level;
    match.screenState = RESULT;
    applyDefeatScore();
  }
  // The right and bottom edges are excluded, so 60, 228 to 452, 253 covers 392 x 25 pixels. Inside
  // this method the parameter hides the global match.
  int countPixels(int x0, int y0, int x1, int y1,
                  bool (*match)(std::uint32_t)) {
    int count = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) count += match(pixel(x, y)) ? 1 : 0;
    }
    return count;
  }
};

TEST_F(ResultScreenTest, ScoreRuleCases) {
  struct Case {
    int levelToBeat, level;
    int attackerScore, levelToBeatAfter;
  } cases[] = {
      {0, 1, 1, 1},  // the first defeat of a match always scores
      {0, 3, 1, 3}, {3, 3, 0, 0}, {5, 3, 0, 5}, {2, 9, 1, 9},
  };
  // Each row sets all the fields the rule works on, so no row depends on the one before. A higher
  // level scores and becomes the mark, an equal one scores nothing and clears the mark to 0, and a
  // lower one changes nothing.
  for (const Case& c : cases) {
    match.attackerScore = 0;
    match.defenderScore = 4;
    match.levelToBeat = c.levelToBeat;
    match.level = c.level;
    applyDefeatScore();
    EXPECT_EQ(match.attackerScore, c.attackerScore)
        << c.levelToBeat << " to beat, lost in " << c.level;
    EXPECT_EQ(match.levelToBeat, c.levelToBeatAfter);
    EXPECT_EQ(match.defenderScore, 4) << "the defender never scores";
  }
}

TEST_F(ResultScreenTest, ExampleMatchThroughTheSwapButton) {
  match.attackerName = "A";
  match.defenderName = "B";
  // The scores here belong to the players, not to the seats. Traced: B falls in 3 against 0, so A
  // scores; A falls in 5 against 3, so B scores; B falls in 5 against 5, so the mark returns to 0;
  // A falls in 2 against 0, so B scores again; B falls in 1 against 2 and nothing changes.
  struct Step {
    const char* loser;
    int level;
    int scoreA, scoreB, levelToBeat;
  } steps[] = {
      {"B", 3, 1, 0, 3}, {"A", 5, 1, 1, 5}, {"B", 5, 1, 1, 0},
      {"A", 2, 1, 2, 2}, {"B", 1, 1, 2, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message()
                 << step.loser << " loses in level " << step.level);
    // The rule credits whoever sits as attacker, so the loser must be the defender before lose()
    // is called. In the first step B already is, and no click is made.
    if (match.defenderName != step.loser) {
      // Seats change only through the result screen's button.
      ASSERT_EQ(match.screenState, RESULT);
      clickAt(256, SWAP_Y);
      ASSERT_EQ(match.screenState, PLANNING);
    }
    ASSERT_EQ(match.defenderName, step.loser);
    lose(step.level);
    // Checking only after a frame also shows that running the result screen does not apply the
    // rule again: a second pass after step one would meet 3 against 3 and clear the mark.
    frame();
    bool aAttacks = match.attackerName == "A";
    EXPECT_EQ(aAttacks ? match.attackerScore : match.defenderScore,
              step.scoreA);
    EXPECT_EQ(aAttacks ? match.defenderScore : match.attackerScore,
              step.scoreB);
    EXPECT_EQ(match.levelToBeat, step.levelToBeat);
  }
}

TEST_F(ResultScreenTest, SwapAndPlayOnKeepsTheMatch) {
  match.attackerName = "Anna";
  match.defenderName = "Bert";
  match.attackerScore = 2;
  match.defenderScore = 1;
  match.levelToBeat = 4;
  match.defenderLives = 0;
  match.epBudget = 37;
  match.shots.append();
  match.explosions.append();
  // Level 6 beats the mark of 4, so Anna goes from 2 to 3 and the mark becomes 6. The swap then
  // puts her 3 points on the defender's seat.
  lose(6);
  moveMouse(256, SWAP_Y);
  frames(3);
  // Without particles at this point, the check for an empty list after the click would prove
  // nothing.
  ASSERT_FALSE(match.particles.empty());
  clickAt(256, SWAP_Y);
  EXPECT_EQ(match.screenState, PLANNING);
  EXPECT_EQ(match.attackerName, "Bert");
  EXPECT_EQ(match.defenderName, "Anna");
  EXPECT_EQ(match.attackerScore, 1);
  EXPECT_EQ(match.defenderScore, 3);
  EXPECT_EQ(match.levelToBeat, 6);
  EXPECT_EQ(match.level, 1);
  EXPECT_EQ(match.epBudget, 10);
  EXPECT_EQ(match.defenderLives, 3);
  EXPECT_TRUE(match.particles.empty());
  EXPECT_TRUE(match.shots.empty());
  EXPECT_TRUE(match.explosions.empty());
}

TEST_F(ResultScreenTest, ToMenuThenStartBeginsAFreshMatchSwapped) {
  match.attackerName = "Anna";
  match.defenderName = "Bert";
  match.levelToBeat = 2;
  // Level 3 against a mark of 2 gives the attacker one point and moves the mark to 3, the values
  // expected in the menu.
  lose(3);
  moveMouse(256, MENU_Y);
  frames(3);
  clickAt(256, MENU_Y);
  EXPECT_EQ(match.screenState, MENU);
  EXPECT_TRUE(match.particles.empty());
  EXPECT_EQ(match.attackerScore, 1) << "kept until a match starts";
  EXPECT_EQ(match.levelToBeat, 3);

  clickAt(256, 400);  // "Tauschen"
  clickAt(256, 240);  // "Kämpfe um den Mars"
  EXPECT_EQ(match.screenState, PLANNING);
  EXPECT_EQ(match.attackerName, "Bert");
  EXPECT_EQ(match.defenderName, "Anna");
  // MatchState::startNewGame() alone keeps scores and mark, as its own test checks, so clearing
  // them belongs to the menu's start button. The result screen's swap button must not do it.
  EXPECT_EQ(match.attackerScore, 0);
  EXPECT_EQ(match.defenderScore, 0);
  EXPECT_EQ(match.levelToBeat, 0);
}

TEST_F(ResultScreenTest, DrawsTextAndButtonsInTheirColours) {
  match.defenderName = "Bert";
  lose(12);
  // The pointer is parked in a corner, away from both buttons.
  moveMouse(5, 5);
  frame();
  // The text checks are lower bounds on ink inside a rectangle, so they do not depend on exact
  // glyph shapes.
  EXPECT_GT(countPixels(60, 228, 452, 253, isRedText), 100) << "the loss";
  EXPECT_EQ(countPixels(60, 300, 452, 420, isRedText), 0);
  EXPECT_GT(countPixels(200, 308, 312, 333, isYellowText), 50) << "Stand:";
  EXPECT_GT(countPixels(100, 348, 240, 373, isYellowText), 30) << "attacker";
  EXPECT_GT(countPixels(280, 348, 420, 373, isYellowText), 30) << "defender";
  EXPECT_GT(countPixels(140, 388, 200, 413, isYellowText), 10) << "score";
  EXPECT_GT(countPixels(310, 388, 370, 413, isYellowText), 10) << "score";
  // Button frames: 420 wide yellow at y 480, 320 wide light grey at 640.
  for (int y : {464, 496}) {
    // The columns are 256 - 210 and 256 + 210, the two side edges of a frame 420 wide.
    EXPECT_EQ(pixel(46, y), 0xFFFF00u);
    EXPECT_EQ(pixel(466, y), 0xFFFF00u);
  }
  for (int y : {624, 656}) {
    // Here the edges are 256 - 160 and 256 + 160.
    EXPECT_EQ(pixel(96, y), 0xC8C8C8u);
    EXPECT_EQ(pixel(416, y), 0xC8C8C8u);
  }
}

TEST_F(ResultScreenTest, LossLineIsCentredAsAWhole) {
  // Blocks 10 wide: "Maximilian Verlor in Level 10!" is 30 characters, so
  // its ink spans exactly 300 pixels centred on x 256.
  graphics().setFont(std::make_unique<BlockFont>());
  match.defenderName = "Maximilian";
  lose(10);
  moveMouse(5, 5);
  frame();
  int first = -1, last = -1;
  for (int x = 0; x < 512; ++x) {
    // Row 240 runs through the loss line, which lies between rows 228 and 253. If no red is found,
    // both ends stay at -1 and the checks fail.
    if (!isRedText(pixel(x, 240))) continue;
    if (first < 0) first = x;
    last = x;
  }
  // Half of 300 to the left of 256 gives 106, and the last inked column is 106 + 300 - 1 = 405.
  EXPECT_EQ(first, 106);
  EXPECT_EQ(last, 405);
}

TEST_F(ResultScreenTest, BackgroundIsTurnedHalfWay) {
  // The upright background, as the menu draws it.
  graphics().clear();
  setDrawStyle(255, 1.0f, 0.0f);
  gfx().drawImage(backgroundImage, 0, 256.0f, 400.0f);
  std::vector<std::uint32_t> upright;
  // The samples must be taken before frame() draws over the picture. Every fourth column gives 128
  // of them.
  for (int x = 0; x < 512; x += 4) upright.push_back(pixel(x, 100));

  lose(1);
  moveMouse(5, 5);
  frame();
  // Row 100 seen upright is row 699 turned, read from the right; nothing
  // else of the result screen is drawn there.
  std::vector<std::uint32_t> turned;
  // A half turn of the 512 x 800 window takes x, y to 511 - x, 799 - y, so the sample from column
  // 0 of row 100 is found at column 511 of row 699.
  for (int x = 0; x < 512; x += 4) turned.push_back(pixel(511 - x, 699));
  EXPECT_EQ(turned, upright);
}
