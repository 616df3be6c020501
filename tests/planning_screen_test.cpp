// The planning screen: painting and erasing, the bar and its buttons,
// tooltips, banner and the hand-over to the battle.
#include <cmath>
#include <vector>

#include "GameFixture.h"
#include "core/ShipType.h"
#include "effects/Particle.h"
#include "planning/PlanningScreen.h"

namespace {
// Plays the planning screen with a simulated mouse, a whole frame at a time, and checks both the
// game state and the pixels drawn. A held button over the grid places the class in selectedClass,
// or erases when that is 0; clicks in the bar below choose the tool or finish the planning. What
// was painted shows in planGrid, placedCount and match.epBudget, which have to agree. Tests with
// several painting cases reset all three before each case, so that no earlier ship blocks a cell
// or falsifies the budget.
constexpr int DELETE_X = 48;
constexpr std::uint32_t WHITE = 0xFFFFFF;
constexpr std::uint32_t ORANGE = 0xFF8000;
constexpr std::uint32_t TOOL_BLUE = 0x66A6E6;
constexpr std::uint32_t TOOLTIP_GREY = 0xC0C0C0;

// Centres of the class buttons, 32 apart: class 1 is at 112, class 4 at 208.
int classButtonX(int id) { return 112 + 32 * (id - 1); }

// The three helpers split a 0xRRGGBB pixel: ORANGE gives 255, 128 and 0.
int red(std::uint32_t rgb) { return static_cast<int>(rgb >> 16) & 0xFF; }
int green(std::uint32_t rgb) { return static_cast<int>(rgb >> 8) & 0xFF; }
int blue(std::uint32_t rgb) { return static_cast<int>(rgb) & 0xFF; }

// Counts from the grid itself, so a test can notice when placedCount and the cells disagree.
int placedInGrid() {
  int count = 0;
  for (auto& column : planGrid) {
    for (int cell : column) count += cell != 0 ? 1 : 0;
  }
  return count;
}
}  // namespace

// Each test begins with a new game: 10 EP, an empty grid and class 1 as the tool.
class PlanningScreenTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    match.startNewGame();
  }

  void selectTool(int buttonX) { clickAt(buttonX, BAR_Y); }

  // One frame with the left button held over the given point.
  void holdAt(int x, int y) {
    moveMouse(x, y);
    // The button is pressed only if it is up, so several calls in a row make one uninterrupted
    // drag across the points.
    if (!keys().mouseDown(0)) keys().pressButton(0);
    frame();
  }
  // Runs no frame, so the screen learns of the release only with the next one.
  void release() { keys().releaseButton(0); }

  // With the delete tool selected the same gesture erases the cell.
  void paintCell(int column, int row) {
    holdAt(cellCentre(column), cellCentre(row));
    release();
  }
};

TEST_F(PlanningScreenTest, SweepAcrossARowPlacesFiveScoutsWith10EpThenStops) {
  ASSERT_EQ(match.epBudget, 10);
  for (int column = 0; column < 16; ++column) {
    // A ship of class 1 costs 2 EP, so the 10 EP are gone after columns 0 to 4, and the button
    // held over the other eleven places nothing.
    holdAt(cellCentre(column), cellCentre(6));
  }
  release();
  EXPECT_EQ(match.epBudget, 0);
  EXPECT_EQ(placedCount, 5);
  for (int column = 0; column < 16; ++column) {
    EXPECT_EQ(planGrid[column][6], column < 5 ? 1 : 0) << "column " << column;
  }
  // Counts the whole grid, since a ship in another row would escape the loop above.
  EXPECT_EQ(placedInGrid(), 5);
}

TEST_F(PlanningScreenTest, HoldingOverOnePlacedShipDoesNotPayTwice) {
  holdAt(cellCentre(2), cellCentre(2));
  // The button stays down over the same cell for three frames, but only the first one pays: 10 - 2
  // = 8.
  holdAt(cellCentre(2), cellCentre(2));
  holdAt(cellCentre(2), cellCentre(2));
  release();
  EXPECT_EQ(placedCount, 1);
  EXPECT_EQ(match.epBudget, 8);
}

// The grid is the open rectangle (0, 0)-(512, 768): its border and the bar
// are outside.
TEST_F(PlanningScreenTest, OnlyAPointerStrictlyInsideTheGridPaints) {
  struct Case {
    int x, y;
    bool paints;
    int column, row;
  };
  // Cells are 32 wide and high: x = 511 falls in column 15 and y = 767 in row 23. The column and
  // row of a case that does not paint are never read.
  const Case cases[] = {
      {0, 100, false, 0, 3},    {1, 100, true, 0, 3},
      {100, 0, false, 3, 0},    {100, 1, true, 3, 0},
      {511, 100, true, 15, 3},  {100, 767, true, 3, 23},
      {100, 768, false, 3, 23}, {100, 790, false, 3, 23},
      {260, 784, false, 8, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pointer " << c.x << "," << c.y);
    match.startNewGame();
    for (auto& column : planGrid) {
      for (int& cell : column) cell = 0;
    }
    placedCount = 0;
    holdAt(c.x, c.y);
    release();
    EXPECT_EQ(placedCount, c.paints ? 1 : 0);
    EXPECT_EQ(match.epBudget, c.paints ? 8 : 10);
    if (c.paints) {
      EXPECT_EQ(planGrid[c.column][c.row], 1);
    }
  }
}

TEST_F(PlanningScreenTest, HoverMarkOutlinesTheCellOnlyInsideTheGrid) {
  // Row 15 lies clear of the banner; the mark is the cell's border in grey
  // 192 over the grey-40 grid line.
  moveMouse(cellCentre(3), cellCentre(15));
  frame();
  // Cell (3, 15) covers x from 96 to 128 and y from 480 to 512. The probes sit 10 pixels along
  // each edge, away from the crossing grid lines.
  EXPECT_EQ(pixel(96 + 10, 480), TOOLTIP_GREY) << "top edge";
  EXPECT_EQ(pixel(128, 480 + 10), TOOLTIP_GREY) << "right edge";
  EXPECT_EQ(pixel(96 + 10, 512), TOOLTIP_GREY) << "bottom edge";

  moveMouse(0, cellCentre(15));
  frame();
  EXPECT_NE(pixel(10, 480), TOOLTIP_GREY) << "x = 0 is outside the grid";
  EXPECT_EQ(pixel(10, 480), 0x282828u) << "only the grid line";
}

TEST_F(PlanningScreenTest, PlacementNeedsTheFullCostAndMayUseItAll) {
  struct Case {
    int budget;
    int classId;
    bool placed;
  };
  // The costs are 2, 5, 8 and 15 EP for classes 1 to 4. A budget equal to the cost is enough, one
  // EP less is not: class 3 is placed with 8 and refused with 7.
  const Case cases[] = {
      {8, 3, true},   {7, 3, false}, {15, 4, true},
      {14, 4, false}, {5, 2, true},  {0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "class " << c.classId << " with " << c.budget << " EP");
    match.startNewGame();
    for (auto& column : planGrid) {
      for (int& cell : column) cell = 0;
    }
    placedCount = 0;
    // Level 6 offers all four classes; at a lower level some of the buttons would not select
    // anything. Level and budget are set after startNewGame(), which would overwrite the budget.
    match.level = 6;
    match.epBudget = c.budget;
    selectTool(classButtonX(c.classId));
    ASSERT_EQ(selectedClass, c.classId);
    paintCell(4, 4);
    EXPECT_EQ(planGrid[4][4], c.placed ? c.classId : 0);
    // Each case that places a ship has exactly its cost, so nothing may be left over.
    EXPECT_EQ(match.epBudget, c.placed ? 0 : c.budget);
    EXPECT_GE(match.epBudget, 0);
  }
}

TEST_F(PlanningScreenTest, AnOccupiedCellIsNotOverwritten) {
  // Level 3 is the first to offer class 2, and 20 EP leave 18 after the first ship, enough for the
  // second. Only the occupied cell can therefore stop it.
  match.level = 3;
  match.epBudget = 20;
  paintCell(5, 5);
  selectTool(classButtonX(2));
  paintCell(5, 5);
  EXPECT_EQ(planGrid[5][5], 1);
  EXPECT_EQ(match.epBudget, 18);
  EXPECT_EQ(placedCount, 1);
}

TEST_F(PlanningScreenTest, ErasingRefundsTheFullCostLaterAndAfterOtherShips) {
  match.level = 6;
  match.epBudget = 40;
  selectTool(classButtonX(4));
  paintCell(2, 3);
  selectTool(classButtonX(3));
  paintCell(9, 12);
  paintCell(10, 12);
  ASSERT_EQ(match.epBudget, 40 - 15 - 8 - 8);
  ASSERT_EQ(placedCount, 3);
  // Lets time pass, so that a refund depending on how fresh the ship is would show.
  frames(10);

  selectTool(DELETE_X);
  ASSERT_EQ(selectedClass, 0);
  paintCell(2, 3);
  EXPECT_EQ(planGrid[2][3], 0);
  // The refund follows the class in the erased cell, here 15 for class 4, although the ships
  // placed last cost 8.
  EXPECT_EQ(match.epBudget, 9 + 15);
  EXPECT_EQ(placedCount, 2);

  // An empty cell cannot be erased: nothing changes.
  paintCell(2, 3);
  paintCell(0, 0);
  EXPECT_EQ(match.epBudget, 24);
  EXPECT_EQ(placedCount, 2);

  paintCell(10, 12);
  EXPECT_EQ(match.epBudget, 32);
  EXPECT_EQ(placedCount, 1);
  // The neighbour of the same class stays: only the cell under the pointer is erased.
  EXPECT_EQ(planGrid[9][12], 3);
}

TEST_F(PlanningScreenTest, APlacementBurstsFortyOneParticlesFromTheCellCentre) {
  paintCell(7, 9);
  std::vector<Particle*> burst = match.particles.snapshot();
  ASSERT_EQ(burst.size(), 41u);
  for (const Particle* p : burst) {
    EXPECT_EQ(p->speed, 3.5f);
    // A whole number equals its own floor, so this fails for any fraction of a degree.
    EXPECT_EQ(p->angle, std::floor(p->angle)) << "whole degrees";
    EXPECT_GE(p->angle, 0.0f);
    EXPECT_LE(p->angle, 360.0f);
    for (int channel : {p->red, p->green, p->blue}) {
      EXPECT_GE(channel, 128);
      EXPECT_LE(channel, 200);
    }
    // Created in the painting step, moved once by the particle pass.
    double away = std::hypot(p->x - cellCentre(7), p->y - cellCentre(9));
    // One move at speed 3.5 puts a particle 3.5 from the centre. A second move in the same frame
    // would make it 7.
    EXPECT_NEAR(away, 3.5, 1e-3);
  }
  // A refused placement bursts nothing.
  match.particles.clear();
  // The first burst has been cleared away, so any particle found after this attempt would come
  // from the refused placement.
  match.epBudget = 0;
  paintCell(8, 9);
  EXPECT_TRUE(match.particles.empty());
}

TEST_F(PlanningScreenTest, ClassButtonsFollowTheLevel) {
  struct Case {
    int level;
    bool offered[4];
  };
  const Case cases[] = {
      {1, {true, false, false, false}}, {2, {true, false, false, false}},
      {3, {true, true, false, false}},  {4, {true, true, true, false}},
      {5, {true, true, true, false}},   {6, {true, true, true, true}},
      {12, {true, true, true, true}},
  };
  for (const Case& c : cases) {
    match.level = c.level;
    for (int id = 1; id <= 4; ++id) {
      SCOPED_TRACE(testing::Message()
                   << "level " << c.level << ", class " << id);
      // Starts from 0, so a click on a missing button leaves 0 and the class of an earlier click
      // cannot pass for a new choice.
      selectedClass = 0;
      clickAt(classButtonX(id), BAR_Y);
      EXPECT_EQ(selectedClass, c.offered[id - 1] ? id : 0);
      // A missing class leaves the white bar showing; an offered one shows
      // its picture.
      moveMouse(260, 300);
      frame();
      // Both points have to be white, since a picture could have a white spot at one of them. The
      // pointer has been moved away so that no hover colour gets in between.
      bool bare = pixel(classButtonX(id), BAR_Y) == WHITE &&
                  pixel(classButtonX(id) - 6, BAR_Y + 4) == WHITE;
      EXPECT_EQ(bare, !c.offered[id - 1]);
    }
  }
}

TEST_F(PlanningScreenTest, BarIsWhiteAndTheHoveredButtonOrange) {
  moveMouse(260, 300);
  frame();
  EXPECT_EQ(pixel(260, BAR_Y), WHITE);
  EXPECT_EQ(pixel(1, 799), WHITE);
  EXPECT_EQ(pixel(300, 768), WHITE);
  // One pixel inside the corner of the button's square, where the background shows beside the
  // picture.
  EXPECT_EQ(pixel(33, 769), WHITE) << "delete button, not hovered";
  EXPECT_EQ(pixel(97, 769), TOOL_BLUE) << "tool mark behind the Aufklärer";

  moveMouse(DELETE_X, BAR_Y);
  frame();
  EXPECT_EQ(pixel(33, 769), ORANGE);
  EXPECT_EQ(pixel(63, 799), ORANGE);
  EXPECT_EQ(pixel(64, 780), WHITE) << "the orange square is 32 wide";
  // Hovering another button does not take the mark off the selected tool.
  EXPECT_EQ(pixel(97, 769), TOOL_BLUE);

  moveMouse(FINISH_X, BAR_Y);
  frame();
  EXPECT_EQ(pixel(481, 769), ORANGE);
  EXPECT_EQ(pixel(33, 769), WHITE);
}

TEST_F(PlanningScreenTest, ToolMarkFollowsTheSelection) {
  match.level = 6;
  struct Case {
    int buttonX;
    int markLeft;
  };
  // The mark begins 16 to the left of the button's centre: 112 - 16 = 96 for class 1.
  const Case cases[] = {
      {DELETE_X, 32},         {classButtonX(1), 96},  {classButtonX(2), 128},
      {classButtonX(3), 160}, {classButtonX(4), 192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "button at " << c.buttonX);
    selectTool(c.buttonX);
    // Off the button again, since the hover orange would otherwise lie where the mark is looked
    // for.
    moveMouse(260, 300);
    frame();
    // Two points just inside the 32 pixel square and two just outside it pin down both its place
    // and its width.
    EXPECT_EQ(pixel(c.markLeft + 1, 769), TOOL_BLUE);
    EXPECT_EQ(pixel(c.markLeft + 30, 798), TOOL_BLUE);
    EXPECT_EQ(pixel(c.markLeft - 1, 769), WHITE);
    EXPECT_EQ(pixel(c.markLeft + 32, 769), WHITE);
  }
}

TEST_F(PlanningScreenTest, TwoPressesInOneFrameAreNoClick) {
  moveMouse(DELETE_X, BAR_Y);
  // Both presses happen before the one frame runs, so the screen meets them together. A click
  // taken from them would have set selectedClass to 0.
  keys().pressButton(0);
  keys().releaseButton(0);
  keys().pressButton(0);
  keys().releaseButton(0);
  frame();
  EXPECT_EQ(selectedClass, 1);
  EXPECT_EQ(pixel(33, 769), ORANGE) << "still hovered";
}

TEST_F(PlanningScreenTest, ClassTooltipShowsTrailPreviewAndPips) {
  struct Case {
    int id;
    int trailParticles;
    int hullPips, shieldPips;
  };
  const Case cases[] = {{1, 1, 1, 1}, {2, 0, 4, 0}, {3, 1, 2, 3}, {4, 2, 5, 5}};
  match.level = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "class " << c.id);
    // Leaves only what this one frame adds, so the count is that of the preview for this class
    // alone.
    match.particles.clear();
    moveMouse(classButtonX(c.id), BAR_Y);
    frame();
    EXPECT_EQ(pixel(193, 609), TOOLTIP_GREY) << "tooltip box";
    EXPECT_EQ(pixel(318, 670), TOOLTIP_GREY);

    std::vector<Particle*> trail = match.particles.snapshot();
    ASSERT_EQ(static_cast<int>(trail.size()), c.trailParticles);
    for (const Particle* p : trail) {
      EXPECT_EQ(p->speed, 0.5f);
      EXPECT_GE(p->angle, 45.0f);
      EXPECT_LT(p->angle, 135.0f);
      EXPECT_EQ(p->red, 255);
      EXPECT_EQ(p->green, 0);
      EXPECT_EQ(p->blue, 0);
    }
    // Class 4 has two trails, 6 to either side of x = 224 and 5 lower than the single trail of
    // classes 1 and 3.
    if (c.id == 4) {
      EXPECT_NEAR(trail[0]->x, 230.0f, 0.5f);
      EXPECT_NEAR(trail[1]->x, 218.0f, 0.5f);
      EXPECT_NEAR(trail[0]->y, 630.0f, 0.5f);
    } else if (c.trailParticles == 1) {
      EXPECT_NEAR(trail[0]->x, 224.0f, 0.5f);
      EXPECT_NEAR(trail[0]->y, 625.0f, 0.5f);
    }

    // Pips at scale 0.4 stand 8 apart, centred on x = 272: hull red about
    // y = 652 - 18, shield blue about y = 665 - 21. Counted as runs of
    // coloured columns within a few rows of that line.
    auto isRed = [&](std::uint32_t p) {
      return red(p) > 200 && green(p) < 120 && blue(p) < 120;
    };
    auto isBlue = [&](std::uint32_t p) {
      return blue(p) > 180 && red(p) < 140;
    };
    // Counts where a coloured run begins: a column matches if any of its eight rows does, and a
    // run counts once however wide it is. The gap between two pips is what separates them.
    auto countPips = [&](int y, auto matches) {
      int count = 0;
      bool previous = false;
      // Right of the ship picture, which ends at x = 240.
      for (int x = 244; x <= 318; ++x) {
        bool now = false;
        for (int dy = -4; dy <= 3; ++dy) now = now || matches(pixel(x, y + dy));
        if (now && !previous) ++count;
        previous = now;
      }
      return count;
    };
    // The lines are 652 - 18 = 634 and 665 - 21 = 644. Their bands, 630 to 637 and 640 to 647, do
    // not overlap, so hull and shield cannot be counted together.
    EXPECT_EQ(countPips(634, isRed), c.hullPips);
    EXPECT_EQ(countPips(644, isBlue), c.shieldPips);
  }
}

TEST_F(PlanningScreenTest, TooltipStaysClosedAwayFromTheButtons) {
  moveMouse(260, 300);
  frame();
  EXPECT_NE(pixel(193, 609), TOOLTIP_GREY);
  // The tooltip's trail preview would add particles, so none may appear while it is closed.
  EXPECT_TRUE(match.particles.empty());
}

TEST_F(PlanningScreenTest, FinishWithNothingPlacedDoesNothing) {
  // The click takes up the hover in its own frame, so the tooltip is missing there and returns
  // with the next frame.
  clickAt(FINISH_X, BAR_Y);
  EXPECT_NE(pixel(193, 609), TOOLTIP_GREY) << "no tooltip in the click frame";
  frame();
  EXPECT_EQ(match.screenState, PLANNING);
  EXPECT_EQ(pixel(193, 609), TOOLTIP_GREY) << "hovered again: the tooltip";
  EXPECT_EQ(match.epBudget, 10);
}

TEST_F(PlanningScreenTest, FinishHandsOverToTheBattle) {
  match.level = 3;
  paintCell(4, 20);
  // Puts selectedClass to 0, so that the 1 expected below must come from the hand-over. The two
  // odd values that follow serve the same end for the gun and the banner.
  selectTool(DELETE_X);
  match.gunX = 17.0f;
  match.bannerAlpha = 0.25f;
  ASSERT_FALSE(match.particles.empty());

  clickAt(FINISH_X, BAR_Y);
  EXPECT_EQ(match.screenState, BATTLE);
  EXPECT_EQ(selectedClass, 1) << "every planning starts with the Aufklärer";
  EXPECT_EQ(placedCount, 0);
  EXPECT_EQ(match.gunX, 256.0f);
  EXPECT_EQ(match.bannerAlpha, 1.0f);
  EXPECT_TRUE(match.particles.empty());
  // One ship of class 1 was placed: 10 - 2 = 8.
  EXPECT_EQ(match.epBudget, 8) << "unspent EP are not touched here";
}

TEST_F(PlanningScreenTest, AnSTypedBeforeTheBattleDoesNotSwitchTheSound) {
  // As when "Susi" was typed in the name entry before the game began.
  tapKey(platform::vk::KEY_S);
  paintCell(4, 20);
  clickAt(FINISH_X, BAR_Y);
  ASSERT_EQ(match.screenState, BATTLE);
  // Gives the battle two frames in which a key press left over from before would take effect.
  frames(2);
  EXPECT_EQ(match.soundEffectsOn, 1);
  tapKey(platform::vk::KEY_S);
  frame();
  EXPECT_EQ(match.soundEffectsOn, 0) << "a press during the battle switches";
}

TEST_F(PlanningScreenTest, BannerFadesOverTwoHundredAndOneFrames) {
  moveMouse(260, 600);
  auto yellowPixels = [&] {
    return countPixels(200, 148, 312, 172, isBannerYellow);
  };
  int drawn = 0;
  // Runs well past the end of the fade, so the count also shows that the alpha stops falling
  // instead of sinking on.
  for (int i = 0; i < 260; ++i) {
    float before = match.bannerAlpha;
    frame();
    if (match.bannerAlpha < before) ++drawn;
    if (i == 0) {
      EXPECT_GT(yellowPixels(), 20) << "\"Level: 1\" in yellow";
    }
  }
  EXPECT_EQ(drawn, 201);
  // The alpha drops by 0.005 a frame: 201 steps from 1 end at -0.005, one step past zero.
  EXPECT_NEAR(match.bannerAlpha, -0.005f, 1e-4f);
  EXPECT_EQ(yellowPixels(), 0);
}

TEST_F(PlanningScreenTest, BudgetIsWrittenInOrangeRightOfX320) {
  moveMouse(260, 300);
  frame();
  int orange = 0;
  for (int y = 768; y < 800; ++y) {
    for (int x = 300; x < 420; ++x) {
      std::uint32_t p = pixel(x, y);
      // A range around the orange rather than the exact colour, so that softened edges of the
      // letters count too.
      if (red(p) > 230 && green(p) > 100 && green(p) < 160 && blue(p) < 60) {
        // The search begins at x = 300, 20 pixels early, so that text starting too far left is
        // found and fails here.
        EXPECT_GE(x, 320);
        ++orange;
      }
    }
  }
  // Without a minimum the test would pass with no text drawn at all.
  EXPECT_GT(orange, 30);
}
