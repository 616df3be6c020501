#include "screens/MainMenu.h"

#include <cmath>
#include <string>

#include "core/DrawHelpers.h"
#include "core/GameState.h"
#include "core/ProgramEnd.h"
#include "core/Resources.h"
#include "core/SeatChoice.h"
#include "core/Services.h"
#include "effects/Particle.h"
#include "screens/TextButton.h"

namespace {
constexpr double DEGREES = 3.14159265358979323846 / 180.0;
// The title and subtitle fade in turn over this many milliseconds.
constexpr float FADE_PERIOD = 3600.0f;

constexpr float START_Y = 0.3f;
constexpr float NETWORK_Y = 0.375f;
constexpr float ATTACKER_Y = 0.45f;
constexpr float SWAP_Y = 0.5f;
constexpr float DEFENDER_Y = 0.55f;
constexpr float SOUND_Y = 0.65f;
constexpr float END_Y = 0.75f;
constexpr float PLANET_Y = 1.1f;

// Beside each name, in the room right of its button: who plays the seat.
constexpr std::int32_t SEAT_X = 464;
constexpr std::int32_t SEAT_WIDTH = 80;
constexpr std::int32_t SEAT_HEIGHT = 32;
constexpr float SEAT_LINE = 7.0f;  // half the gap of the two label lines

// "Mensch", or "Computer" over its strength; a click moves on to the next
// (Mensch, leicht, mittel, schwer, Mensch, ...), kept for the next start.
void seatControl(std::int32_t& seat, std::int32_t y) {
  setDrawStyle(200, 0.5f, 0.0f);
  const bool person = seat == PERSON;
  if (textButton(person ? "Mensch" : "", SEAT_X, y, SEAT_WIDTH, SEAT_HEIGHT)) {
    seat = seat >= COMPUTER_SCHWER ? PERSON : seat + 1;
    keepSeatChoice(true);
    saveSeatChoice();
  }
  if (seat != PERSON) {
    const auto x = static_cast<float>(SEAT_X);
    drawTextCentred("Computer", x, static_cast<float>(y) - SEAT_LINE);
    drawTextCentred(strengthWord(seat), x, static_cast<float>(y) + SEAT_LINE);
  }
  setDrawStyle(255, 1.0f, 0.0f);
}
}  // namespace

namespace {
// The buttons and seat controls, each acting at once when clicked.
void menuButtons() {
  // Labels are built as each button is drawn, so a swap in this frame shows
  // in the buttons below it at once.
  gfx().setColor(255, 0, 0);
  if (textButton("Kämpfe um den Mars", halfWidth,
                 layoutPosition(screenHeight, START_Y), 320, 32)) {
    match.attackerScore = 0;
    match.defenderScore = 0;
    match.levelToBeat = 0;
    MatchState::startNewGame();
  }

  // In the gap below the start button; a frame and label of the quieter
  // grey of the settings below.
  setDrawStyle(200, 1.0f, 0.0f);
  if (textButton("Netzwerkspiel", halfWidth,
                 layoutPosition(screenHeight, NETWORK_Y), 320, 32)) {
    match.screenState = NET_SETUP;
    // Keys pressed while the menu was showing must not reach the address.
    input().flushKeys();
  }

  gfx().setColor(255, 255, 0);
  if (textButton("Angreifer: " + match.attackerName, halfWidth,
                 layoutPosition(screenHeight, ATTACKER_Y), 320, 32)) {
    match.screenState = NAME_ENTRY;
    match.editedPlayer = 1;
  }

  gfx().setScale(0.5f, 0.5f);
  if (textButton("Tauschen", halfWidth, layoutPosition(screenHeight, SWAP_Y),
                 64, 16)) {
    MatchState::swapPlayers();
  }

  gfx().setScale(1.0f, 1.0f);
  if (textButton("Verteidiger: " + match.defenderName, halfWidth,
                 layoutPosition(screenHeight, DEFENDER_Y), 320, 32)) {
    match.screenState = NAME_ENTRY;
    match.editedPlayer = 2;
  }

  seatControl(match.attackerComputer, layoutPosition(screenHeight, ATTACKER_Y));
  seatControl(match.defenderComputer, layoutPosition(screenHeight, DEFENDER_Y));

  setDrawStyle(200, 1.0f, 0.0f);
  if (textButton("Soundeffekte: " + onOffText(match.soundEffectsOn), halfWidth,
                 layoutPosition(screenHeight, SOUND_Y), 320, 32)) {
    match.soundEffectsOn ^= 1;
    // The click is heard even when it switches the effects off.
    playSound(shotSounds[0]);
  }

  if (textButton("ENDE", halfWidth, layoutPosition(screenHeight, END_Y), 320,
                 32)) {
    endProgram();
  }
}
}  // namespace

void mainMenuScreen() {
  // The sky, the planet and the buttons: run every frame (the buttons
  // answer the mouse), but drawn only when they look different from the
  // frame before; in between their picture is copied.
  gfx().beginRecording();
  setDrawStyle(255, 1.0f, 0.0f);
  gfx().drawImage(backgroundImage, 0, static_cast<float>(halfWidth),
                  static_cast<float>(halfHeight));
  gfx().drawImage(
      planetImage, 0, static_cast<float>(halfWidth),
      static_cast<float>(screenHeight * static_cast<double>(PLANET_Y)));
  menuButtons();
  const std::uint64_t still = layerKey(0) ^ gfx().endRecording();
  if (!gfx().drawLayer(MENU_BACKDROP_LAYER, still)) {
    gfx().drawRecording();
    gfx().keepLayer(MENU_BACKDROP_LAYER, still);
  }

  // The greeting fades above the buttons, clear of them.
  gfx().setColor(92, 255, 92);
  // The remainder taken in whole milliseconds: the same value as the float
  // remainder of the clock, and still smooth after days of running.
  float t = static_cast<float>(frameInput.frameMillis %
                               static_cast<std::int64_t>(FADE_PERIOD));
  double angle = t / 20.0f * DEGREES;
  gfx().setAlpha(static_cast<float>(std::fabs(std::cos(angle))));
  drawTextCentred("Willkommen zu Vortanox!", static_cast<float>(halfWidth),
                  32.0f);
  gfx().setAlpha(static_cast<float>(std::fabs(std::sin(angle))));
  drawTextCentred("ein Spiel für 2 Personen", static_cast<float>(halfWidth),
                  64.0f);
  gfx().setAlpha(1.0f);
  setDrawStyle(200, 1.0f, 0.0f);

  Particle::updateAll();
}
