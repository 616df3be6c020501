/*
 * Draws the screen shown after a lost level and acts on its two buttons. Each call paints the
 * backdrop, then the loser and the scores, then the buttons; particles are updated last, after a
 * hovered button has shed its sparks. A click changes the shared match state at once while the
 * rest of this call still runs, and dispatchScreen picks the next screen from that state on its
 * next call.
 */
#include "screens/ResultScreen.h"

#include <string>

#include "core/DrawHelpers.h"
#include "core/GameState.h"
#include "core/Resources.h"
#include "core/Services.h"
#include "effects/Particle.h"
#include "screens/TextButton.h"

namespace {
constexpr float PLANET_Y = -0.2f;
constexpr float LOST_Y = 0.3f;
constexpr float SCORE_TITLE_Y = 0.4f;
constexpr float NAMES_Y = 0.45f;
constexpr float SCORES_Y = 0.5f;
constexpr float SWAP_Y = 0.6f;
constexpr float MENU_Y = 0.8f;
constexpr float LEFT_COLUMN_X = 0.33f;
constexpr float RIGHT_COLUMN_X = 0.66f;

// Text is placed on the untruncated layout position.
float layoutFloat(std::int32_t size, float fraction) {
  // With size 800 and 0.45f the product is just under 360; as a float it rounds to 360, where
  // layoutPosition cuts it to 359.
  return static_cast<float>(static_cast<double>(size) * fraction);
}
}  // namespace

// Start-up hands this function to graphics.prepare before a match is played, so it may depend only
// on the loaded pictures and the screen metrics.
void drawResultBackdrop() {
  // Scale -1 on both axes shows the background turned by 180 degrees.
  setDrawStyle(255, -1.0f, 0.0f);
  gfx().drawImage(backgroundImage, 0, static_cast<float>(halfWidth),
                  static_cast<float>(halfHeight));
  setDrawStyle(255, 1.0f, -45.0f);
  gfx().drawImage(planetImage, 0, static_cast<float>(halfWidth),
                  layoutFloat(screenHeight, PLANET_Y));
}

void resultScreen() {
  drawResultBackdrop();
  // Ends the planet's -45 degree turn, which would otherwise still be set when the text is drawn.
  setDrawStyle(255, 1.0f, 0.0f);

  gfx().setColor(255, 0, 0);
  drawTextCentred(match.defenderName + " Verlor in Level " +
                      std::to_string(match.level) + "!",
                  static_cast<float>(halfWidth),
                  layoutFloat(screenHeight, LOST_Y));

  gfx().setColor(255, 255, 0);
  drawTextCentred("Stand:", static_cast<float>(halfWidth),
                  layoutFloat(screenHeight, SCORE_TITLE_Y));
  float leftX = layoutFloat(screenWidth, LEFT_COLUMN_X);
  float rightX = layoutFloat(screenWidth, RIGHT_COLUMN_X);
  float namesY = layoutFloat(screenHeight, NAMES_Y);
  float scoresY = layoutFloat(screenHeight, SCORES_Y);
  drawTextCentred(match.attackerName, leftX, namesY);
  drawTextCentred(match.defenderName, rightX, namesY);
  drawTextCentred(std::to_string(match.attackerScore), leftX, scoresY);
  drawTextCentred(std::to_string(match.defenderScore), rightX, scoresY);

  if (textButton("Plätze tauschen und weiter spielen!", halfWidth,
                 layoutPosition(screenHeight, SWAP_Y), 420, 32)) {
    MatchState::swapPlayers();
    MatchState::startNewGame();
  }

  setDrawStyle(200, 1.0f, 0.0f);
  if (textButton("Zum Menu", halfWidth, layoutPosition(screenHeight, MENU_Y),
                 320, 32)) {
    match.screenState = MENU;
    match.particles.clear();
  }

  Particle::updateAll();
}
