#include "shell/Game.h"

#include <cstdlib>

#include "battle/BattleScreen.h"
#include "planning/PlanningScreen.h"
#include "planning/ShipType.h"
#include "platform/EndSignals.h"
#include "screens/MainMenu.h"
#include "screens/NameEntry.h"
#include "screens/ResultScreen.h"
#include "shell/FrameInput.h"
#include "shell/MatchState.h"
#include "shell/Random.h"
#include "shell/Resources.h"
#include "shell/Services.h"
#include "shell/Settings.h"

FrameInput frameInput;
std::int32_t screenWidth = 0;
std::int32_t screenHeight = 0;
std::int32_t halfWidth = 0;
std::int32_t halfHeight = 0;

namespace {
const char* const TITLE = "Vortanox";

std::function<void()>& exitHandler() {
  static std::function<void()> handler;
  return handler;
}

std::function<void()>& terminator() {
  static std::function<void()> fn = [] { std::exit(0); };
  return fn;
}
}  // namespace

void setProgramTerminator(std::function<void()> fn) {
  terminator() = std::move(fn);
}

void registerExitHandler(std::function<void()> handler) {
  exitHandler() = std::move(handler);
}

void endProgram() {
  if (exitHandler()) exitHandler()();
  terminator()();
}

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

  match.gunReloadTimer = IntervalTimer::create(250, 0);
  for (auto& column : planGrid) {
    for (auto& cell : column) cell = 0;
  }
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

void resetGameState() {
  match = MatchState{};
  frameInput = FrameInput{};
  shotsFired = 0;
  for (auto& column : planGrid) {
    for (auto& cell : column) cell = 0;
  }
  selectedClass = 1;
  placedCount = 0;
  editBuffer.clear();
  loadPending = 1;
  clearOnBackspace = 1;
  caretTimer.reset();
  caretVisible = 0;
  for (auto& type : catalogue) type.reset();
}
