#include "shell/Game.h"

#include "battle/BattleScreen.h"
#include "core/GameState.h"
#include "core/Random.h"
#include "core/Resources.h"
#include "core/Services.h"
#include "core/Settings.h"
#include "core/ShipType.h"
#include "planning/PlanningScreen.h"
#include "platform/quit/EndSignals.h"
#include "screens/MainMenu.h"
#include "screens/NameEntry.h"
#include "screens/ResultScreen.h"

namespace {
const char* const TITLE = "Vortanox";
}  // namespace

bool startUp(std::string& error, bool sharedDataFolder) {
  platform::Graphics& graphics = gfx();
  // Screen metrics, from the drawing area as the window reports it.
  screenWidth = graphics.width();
  halfWidth = screenWidth / 2;
  screenHeight = graphics.height();
  halfHeight = screenHeight / 2;

  // Seeded from the system's entropy: every run is a different game.
  seedRandomFromEntropy();

  if (!loadResources(error)) return false;
  // The turned pictures behind the planning and result screens take
  // longer to make than a frame lasts: made in the background from now on,
  // ready before either screen first shows.
  graphics.prepare(drawResultBackdrop);

  match.gunReloadTimer = IntervalTimer::create(250, 0);
  chooseSettingsPath(sharedDataFolder);
  loadSettings();
  registerExitHandler(saveSettings);
  ShipType::buildCatalogue();

  graphics.setBlend(platform::BlendMode::ALPHA);
  return true;
}

void dispatchScreen() {
  switch (match.screenState) {
    case MENU:
      mainMenuScreen();
      break;
    case PLANNING:
      planningScreen();
      break;
    case BATTLE:
      battleScreen();
      break;
    case NAME_ENTRY:
      nameEntryScreen();
      break;
    case RESULT:
      resultScreen();
      break;
  }
}

void runFrame() {
  platform::Backend& platform = platform::backend();
  platform::InputState& keys = platform.input();

  platform.graphics().clear();
  platform.pumpEvents();
  setFrameClock(static_cast<std::int64_t>(platform.millis()));
  frameInput.mouseX = keys.mouseX();
  frameInput.mouseY = keys.mouseY();
  frameInput.mouseHits[0] = keys.mouseHits(0);
  frameInput.mouseHits[1] = keys.mouseHits(1);
  frameInput.mouseDowns[0] = keys.mouseDown(0) ? 1 : 0;
  frameInput.mouseDowns[1] = keys.mouseDown(1) ? 1 : 0;

  dispatchScreen();

  platform.graphics().present();
  platform.waitFrame();
  platform.pumpEvents();

  // A logout, kill or Ctrl+C ends the game as "ENDE" does.
  if (platform::endSignalled()) endProgram();
  // The close request is read only when Escape was not pressed, so a close
  // click in the same frame asks again in the next one.
  bool quit = keys.keyHits(platform::vk::ESCAPE) > 0;
  if (!quit) quit = keys.closeRequested();
  // A signal that came while the question was open ends the game whatever
  // the answer.
  if (quit && (platform.confirm(TITLE, "Wirklich beenden?") ||
               platform::endSignalled())) {
    endProgram();
  }
}
