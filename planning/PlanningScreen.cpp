/*
 * Runs one pass of the screen on which a player buys ships and paints them into a grid before the
 * battle. Each pass turns the mouse position into a cell, draws the kept picture of sky and grid,
 * then handles the tool buttons, the painting and the finish button in that order. The chosen
 * tool, the grid, the number of ships and the budget live in shared game state, and painting
 * changes the last three together so that they stay in step. Finishing hands over to the battle by
 * changing the screen state and deploying the fleet.
 */
#include "planning/PlanningScreen.h"

#include <cstring>
#include <string>

#include "battle/Ship.h"
#include "core/DrawHelpers.h"
#include "core/GameState.h"
#include "core/Random.h"
#include "core/Resources.h"
#include "core/Services.h"
#include "core/ShipType.h"
#include "effects/Particle.h"
#include "platform/input/InputState.h"

namespace {
constexpr std::int32_t CELL_SIZE = 32;
constexpr std::int32_t BAR_HEIGHT = 32;
constexpr std::int32_t BURST_PARTICLES = 41;

float screenH() { return static_cast<float>(screenHeight); }

// Grey box above the bar, centred on (halfWidth, H - 160).
void drawTooltipBox() {
  setDrawStyle(192, 1.0f, 0.0f);
  gfx().fillRect(192.0f, static_cast<float>(screenHeight - 192), 128.0f, 64.0f);
}

void trailPreviewParticle(std::int32_t x, std::int32_t y) {
  auto angle = static_cast<float>(randomReal(45.0, 135.0));
  Particle::create(x, y, angle, 0.5f, 255, 0, 0);
}

void drawClassTooltip(const ShipType& type) {
  drawTooltipBox();
  setDrawStyle(255, 1.0f, 0.0f);
  // Class ids count from 1 and the image's frames from 0; the bar's buttons and the grid use the
  // same offset.
  gfx().drawImage(shipImage, type.id - 1, static_cast<float>(halfWidth - 32),
                  static_cast<float>(screenHeight - 160));
  // The same exhaust the class trails in battle.
  if (type.id == 1 || type.id == 3) {
    trailPreviewParticle(halfWidth - 32, screenHeight - 175);
  } else if (type.id == 4) {
    trailPreviewParticle(halfWidth - 26, screenHeight - 170);
    trailPreviewParticle(halfWidth - 38, screenHeight - 170);
  }
  setDrawStyle(0, 0.5f, 0.0f);
  drawTextCentred(type.name, static_cast<float>(halfWidth), screenH() - 180.8f);
  setDrawStyle(255, 0.4f, 0.0f);
  drawPipRow(type.hullPoints, halfWidth + 16,
             static_cast<std::int32_t>(screenH() - 147.2f), 0);
  drawPipRow(type.shieldPoints, halfWidth + 16,
             static_cast<std::int32_t>(screenH() - 134.4f), 1);
  setDrawStyle(0, 0.5f, 0.0f);
  drawTextCentred(std::to_string(type.cost) + " EP",
                  static_cast<float>(halfWidth + 16), screenH() - 137.6f);
}

void drawBanner() {
  if (!(match.bannerAlpha > 0.0f)) return;
  gfx().setColor(255, 255, 0);
  gfx().setAlpha(match.bannerAlpha);
  gfx().setScale(1.0f, 1.0f);
  drawTextCentred("Level: " + std::to_string(match.level),
                  static_cast<float>(halfWidth), screenH() * 0.2f);
  drawTextCentred(match.attackerName + " ist dran",
                  static_cast<float>(halfWidth), screenH() * 0.3f);
  // The fade goes by passes, not by time: a banner starting at 1 is gone after about 200 of them.
  // Drawing it is what advances it.
  match.bannerAlpha -= 0.005f;
  // Later drawing that sets no alpha of its own would otherwise inherit the banner's fading one.
  gfx().setAlpha(1.0f);
}

// Paints or erases the hovered cell while the left button is held.
void paintCell(std::int32_t column, std::int32_t row) {
  // A cell holds 0 when empty, otherwise a class id from 1 to 4, whose catalogue entry is at id -
  // 1.
  std::int32_t& cell = planGrid[column][row];
  if (selectedClass == 0) {
    if (cell != 0) {
      // Erasing refunds the full cost, looked up from the cell before it is cleared. Staying on
      // the cell with the button held refunds nothing more, as it is then 0.
      match.epBudget += catalogue[cell - 1]->cost;
      --placedCount;
      cell = 0;
    }
    return;
  }
  // An occupied cell is not painted over; it must be erased first. This also keeps a held button
  // from charging for the same cell on every pass.
  if (selectedClass < 1 || selectedClass > 4 || cell != 0) return;
  std::int32_t cost = catalogue[selectedClass - 1]->cost;
  // Refused silently: the budget never goes below zero.
  if (match.epBudget < cost) return;
  match.epBudget -= cost;
  ++placedCount;
  cell = selectedClass;
  // The burst starts at the middle of the cell: column 3 gives 3 * 32 + 16 = 112.
  std::int32_t centreX = column * CELL_SIZE + CELL_SIZE / 2;
  std::int32_t centreY = row * CELL_SIZE + CELL_SIZE / 2;
  for (std::int32_t i = 0; i < BURST_PARTICLES; ++i) {
    auto angle = static_cast<float>(randomInt(0, 360));
    std::int32_t red = randomInt(128, 200);
    std::int32_t green = randomInt(128, 200);
    std::int32_t blue = randomInt(128, 200);
    Particle::create(centreX, centreY, angle, 3.5f, red, green, blue);
  }
}

// Resets the tool and the count for the next planning, but leaves the grid as painted.
void endPlanning() {
  selectedClass = 1;
  placedCount = 0;
  match.screenState = BATTLE;
  match.gunX = static_cast<float>(halfWidth);
  match.bannerAlpha = 1.0f;
  // No sparkle or trail of the planning survives into the battle.
  match.particles.clear();
  Ship::deployFleet();
  // The battle toggles the sound on S pressed since its previous frame; an
  // S typed earlier (a name with an S in it) must not switch it.
  input().keyHits(platform::vk::KEY_S);
}
}  // namespace

// Takes the button's centre, not its corner. The highlight is filled before the image is drawn, so
// it shows behind it. A click returns 1 instead of 2, so callers that show a tooltip on 2 show
// none in the pass of the click.
std::int32_t imageButton(platform::ImageId image, std::int32_t frame,
                         std::int32_t x, std::int32_t y) {
  std::int32_t w = gfx().frameWidth(image);
  std::int32_t h = gfx().frameHeight(image);
  std::int32_t left = x - w / 2;
  std::int32_t top = y - h / 2;
  std::int32_t result = 0;
  if (mouseInRect(left, top, w, h)) {
    gfx().setColor(255, 128, 0);
    gfx().fillRect(static_cast<float>(left), static_cast<float>(top),
                   static_cast<float>(w), static_cast<float>(h));
    result = frameInput.mouseHits[0] == 1 ? 1 : 2;
  }
  setDrawStyle(255, 1.0f, 0.0f);
  gfx().drawImage(image, frame, static_cast<float>(x), static_cast<float>(y));
  return result;
}

// Counts the changes of the painted grid, for the layer that keeps it.
std::uint32_t gridVersion() {
  // Comparing the whole grid with the last one seen notices a change from any writer, with none of
  // them having to report it. Several cells changed between two calls raise the version by one.
  static std::int32_t seen[GRID_COLUMNS][GRID_ROWS] = {};
  static std::uint32_t version = 0;
  if (std::memcmp(seen, planGrid, sizeof seen) != 0) {
    std::memcpy(seen, planGrid, sizeof seen);
    ++version;
  }
  return version;
}

void drawPlanGrid(std::int32_t cellWidth, std::int32_t cellHeight) {
  // The line colour comes from the caller, who must set a grey before the call; it is read once
  // here because drawing a ship changes the current colour.
  std::int32_t grey = gfx().state().red;
  auto width = static_cast<float>(screenWidth);
  auto height = static_cast<float>(screenHeight);
  for (std::int32_t i = 0; i < GRID_COLUMNS; ++i) {
    for (std::int32_t j = 0; j < GRID_ROWS; ++j) {
      setDrawStyle(grey, 1.0f, 0.0f);
      auto lineY = static_cast<float>(j * cellHeight);
      auto lineX = static_cast<float>(i * cellWidth);
      gfx().drawLine(0.0f, lineY, width, lineY);
      gfx().drawLine(lineX, 0.0f, lineX, height);
      if (planGrid[i][j] > 0) {
        setDrawStyle(255, 1.0f, 0.0f);
        gfx().drawImage(shipImage, planGrid[i][j] - 1,
                        static_cast<float>(CELL_SIZE * i + CELL_SIZE / 2),
                        static_cast<float>(CELL_SIZE * j + CELL_SIZE / 2));
      }
    }
  }
}

void planningScreen() {
  const std::int32_t barTop = screenHeight - BAR_HEIGHT;
  const std::int32_t barCentreY = screenHeight - 16;
  // Whole division finds the cell (mouse x 100 gives column 3), and the clamp keeps the index
  // inside the grid when the mouse is beyond its edge.
  auto column = static_cast<std::int32_t>(
      clamp(static_cast<float>(frameInput.mouseX / CELL_SIZE), 0.0f,
            static_cast<float>(GRID_COLUMNS - 1)));
  auto row = static_cast<std::int32_t>(
      clamp(static_cast<float>(frameInput.mouseY / CELL_SIZE), 0.0f,
            static_cast<float>(GRID_ROWS - 1)));
  // Leaves out the bar, whose clamped row would otherwise name a real cell: without this test a
  // click on a button could also paint.
  bool inGrid = mouseInRect(0, 0, screenWidth, barTop);

  // The sky, the grid and the ships painted into it are drawn again only
  // when a cell changed; in between they are copied.
  // The menu and the battle show the same picture upright.
  setDrawStyle(255, -1.0f, 0.0f);
  const std::uint64_t still = layerKey(gridVersion());
  // A false result means no kept picture matches this key, so it is painted afresh and stored.
  if (!gfx().drawLayer(PLANNING_GRID_LAYER, still)) {
    gfx().drawImage(backgroundImage, 0, static_cast<float>(halfWidth),
                    static_cast<float>(halfHeight));

    setDrawStyle(40, 1.0f, 0.0f);
    drawPlanGrid(CELL_SIZE, CELL_SIZE);
    // Stored before the hover outline, banner and bar are drawn, since those change without the
    // grid changing and must not become part of the kept picture.
    gfx().keepLayer(PLANNING_GRID_LAYER, still);
  }

  if (inGrid) {
    setDrawStyle(192, 1.0f, 0.0f);
    drawRectOutline(static_cast<float>(CELL_SIZE * column + CELL_SIZE / 2),
                    static_cast<float>(CELL_SIZE * row + CELL_SIZE / 2),
                    static_cast<float>(CELL_SIZE),
                    static_cast<float>(CELL_SIZE));
  }

  drawBanner();

  setDrawStyle(255, 1.0f, 0.0f);
  gfx().fillRect(0.0f, static_cast<float>(barTop),
                 static_cast<float>(screenWidth), BAR_HEIGHT);

  // The tool mark lies exactly behind the selected tool's button.
  gfx().setColor(102, 166, 230);
  // Buttons are placed by their centre and the mark by its left edge, 16 less: class 1 gives (1 +
  // 2) * 32 = 96 for the button at 112, class 4 gives 192 for the one at 208.
  std::int32_t markLeft = selectedClass == 0 ? 32 : (selectedClass + 2) * 32;
  gfx().fillRect(static_cast<float>(markLeft), static_cast<float>(barTop),
                 32.0f, 32.0f);

  std::int32_t pressed = imageButton(barButtonsImage, 0, 48, barCentreY);
  if (pressed == 1) selectedClass = 0;
  if (pressed == 2) {
    drawTooltipBox();
    setDrawStyle(0, 0.6f, 0.0f);
    drawTextCentred("Löschen", static_cast<float>(halfWidth),
                    static_cast<float>(screenHeight - 160));
  }

  for (std::int32_t i = 0; i < 4; ++i) {
    const ShipType& type = *catalogue[i];
    // A class not yet unlocked is skipped before its button is tested, so it can't be picked. The
    // others keep their places, since the position depends on i alone.
    if (match.level < type.minLevel) continue;
    pressed = imageButton(shipImage, i, 112 + 32 * i, barCentreY);
    if (pressed == 1) selectedClass = type.id;
    if (pressed == 2) drawClassTooltip(type);
  }

  // Tests the button being held, not a fresh click, so dragging paints one cell after another.
  if (frameInput.mouseDowns[0] != 0 && inGrid) paintCell(column, row);

  pressed = imageButton(barButtonsImage, 1, 496, barCentreY);
  // At least one ship must be placed. The rest of this pass still draws the planning bar, although
  // the screen state already says battle.
  if (pressed == 1 && placedCount > 0) endPlanning();
  if (pressed == 2) {
    drawTooltipBox();
    if (placedCount > 0) {
      setDrawStyle(0, 0.6f, 0.0f);
      drawTextCentred("Level fertig!", static_cast<float>(halfWidth),
                      static_cast<float>(screenHeight - 160));
    } else {
      setDrawStyle(0, 0.5f, 0.0f);
      drawTextCentred("min. 1 Schiff nötig!", static_cast<float>(halfWidth),
                      static_cast<float>(screenHeight - 160));
    }
  }

  setDrawStyle(255, 1.0f, 0.0f);
  gfx().setColor(255, 128, 0);
  gfx().drawText("EP: " + std::to_string(match.epBudget), 320.0f,
                 static_cast<float>(barTop));

  Particle::updateAll();
}
