#include "shell/Game.h"

#include <random>

#include "battle/BattleScreen.h"
#include "computer/ComputerSeats.h"
#include "core/GameState.h"
#include "core/Random.h"
#include "core/Resources.h"
#include "core/Services.h"
#include "core/Settings.h"
#include "core/ShipType.h"
#include "network/NetSession.h"
#include "network/NetSetupScreen.h"
#include "network/NetWaitNotice.h"
#include "network/WatchScreen.h"
#include "planning/PlanningScreen.h"
#include "platform/quit/EndSignals.h"
#include "replay/ReplaySession.h"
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
  seedComputer(std::random_device{}());

  if (!loadResources(error)) return false;
  // The turned pictures behind the planning and result screens take
  // longer to make than a frame lasts: made in the background from now on,
  // ready before either screen first shows.
  graphics.prepare(drawResultBackdrop);

  match.gunReloadTimer = IntervalTimer::create(GUN_RELOAD_MS, 0);
  chooseSettingsPath(sharedDataFolder);
  loadSettings();
  // The program's end keeps the match being played in its replay.
  registerExitHandler([] {
    replay::finishRecording();
    // A replay gives back the player's own names first: those are saved.
    replay::closeReplay();
    saveSettings();
  });
  ShipType::buildCatalogue();
  setNetworkScreens(dispatchScreen);
  replay::setReplayScreens(dispatchScreen);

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
    case NET_SETUP:
      networkSetupScreen();
      break;
    case WATCH:
      watchScreen();
      break;
  }
}

namespace {

// Escape or the close box: the quit question; OK ends the program (and a
// network match with it, on both machines).
void askToQuit(platform::Backend& platform, platform::InputState& keys) {
  // A signal that came while the question was open ends the game whatever
  // the answer.
  bool quit = keys.keyHits(platform::vk::ESCAPE) > 0;
  if (!quit) quit = keys.closeRequested();
  if (!quit) return;
  // A network match goes on answering the other machine meanwhile.
  NetMatch* net = networkMatch();
  if (net) platform.setQuestionWork([net] { net->service(); });
  const bool ok = platform.confirm(TITLE, "Wirklich beenden?");
  platform.setQuestionWork({});
  if (ok || platform::endSignalled()) {
    closeNetworkGame();
    endProgram();
  }
  // A match that ended while the question was open (the other player
  // left, the join found no one) is closed as any ended match: its port
  // freed, its message shown on the menu.
  if (net && net->phase() == NetMatch::Phase::OVER) closeNetworkGame();
}

// A frame of a network match: the match decides what plays (one frame
// leading; none, one or two following) and this machine keeps its quit
// question, its sound switch and its window.
void runNetworkFrame(NetMatch& net) {
  platform::Backend& platform = platform::backend();
  platform::InputState& keys = platform.input();
  platform.pumpEvents();
  // A frame not played leaves the last picture standing; once it has
  // stood for a while, a notice says why and offers to give up.
  const int played = net.frame();
  // The host's match is one to watch: games on the local network that
  // ask are told so.
  answerLanQuestions();
  // The players see how many watch.
  if (played > 0 && net.watcherCount() > 0) {
    replay::drawCornerMarker("Zuschauer: " +
                             std::to_string(net.watcherCount()));
  }
  if (waitNotice(net, keys)) {
    closeNetworkGame();
    return;
  }
  platform.graphics().present();
  platform.waitFrame();
  platform.pumpEvents();
  if (net.phase() == NetMatch::Phase::OVER) {
    closeNetworkGame();
    return;
  }
  if (platform::endSignalled()) {
    closeNetworkGame();
    endProgram();
  }
  askToQuit(platform, keys);
}

// A frame of a network match watched from here: the match's stream decides
// what plays; Escape stops watching, the close box asks to quit.
void runWatchFrame(NetWatch& watch) {
  platform::Backend& platform = platform::backend();
  platform::InputState& keys = platform.input();
  platform.pumpEvents();
  serviceLingeringLinks();
  if (keys.keyHits(platform::vk::ESCAPE) > 0) {
    closeNetworkGame();
    return;
  }
  if (watch.phase() == NetWatch::Phase::WATCHING) {
    if (watch.frame() > 0) replay::drawCornerMarker("Zuschauen");
  } else {
    watch.frame();
    drawWatchWaiting(networkAddress());
  }
  platform.graphics().present();
  platform.waitFrame();
  platform.pumpEvents();
  if (watch.phase() == NetWatch::Phase::OVER) closeNetworkGame();
  if (platform::endSignalled()) {
    closeNetworkGame();
    endProgram();
  }
  // An Escape pressed while the frame waited stops watching too; it must
  // not ask to quit the game.
  if (networkWatch() && keys.keyHits(platform::vk::ESCAPE) > 0) {
    closeNetworkGame();
    return;
  }
  askToQuit(platform, keys);
}

// A frame of a replay being watched: the replay decides what plays (none
// while paused, up to eight at the highest speed); Escape leaves it.
void runReplayFrame() {
  platform::Backend& platform = platform::backend();
  platform::InputState& keys = platform.input();
  platform.pumpEvents();
  if (keys.keyHits(platform::vk::ESCAPE) > 0) {
    replay::closeReplay();
    return;
  }
  replay::replayFrame(keys);
  replay::drawReplayMarker();
  platform.graphics().present();
  platform.waitFrame();
  platform.pumpEvents();
  if (platform::endSignalled()) endProgram();
  if (replay::watchingReplay() && keys.keyHits(platform::vk::ESCAPE) > 0) {
    replay::closeReplay();
  }
  askToQuit(platform, keys);
}

}  // namespace

void runFrame() {
  platform::Backend& platform = platform::backend();
  platform::InputState& keys = platform.input();
  if (NetMatch* net = networkMatch();
      net && net->phase() == NetMatch::Phase::PLAYING) {
    runNetworkFrame(*net);
    return;
  }
  if (replay::watchingReplay()) {
    runReplayFrame();
    return;
  }
  if (NetWatch* watch = networkWatch()) {
    runWatchFrame(*watch);
    return;
  }
  serviceLingeringLinks();

  platform.graphics().clear();
  platform.pumpEvents();
  setFrameClock(static_cast<std::int64_t>(platform.millis()));
  // A seat the computer plays: its hands join the person's.
  computerFrame(keys);
  // A match played here is recorded as it goes.
  replay::recordFrameStart();
  snapshotMouse(input());

  // How the last network match ended, for a while: over the menu's own
  // picture only, never in a frame another screen drew (the name entry's
  // last frame stays black) or left undrawn.
  const bool menuDraws = match.screenState == MENU;
  dispatchScreen();
  replay::recordFrameEnd();
  if (menuDraws) drawNetworkNotice();

  platform.graphics().present();
  platform.waitFrame();
  platform.pumpEvents();

  // A logout, kill or Ctrl+C ends the game as "ENDE" does.
  if (platform::endSignalled()) {
    closeNetworkGame();
    endProgram();
  }
  // The close request is read only when Escape was not pressed, so a close
  // click in the same frame asks again in the next one.
  askToQuit(platform, keys);
}
