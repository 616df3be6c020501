// Vortanox: a two-player hot-seat game for one window.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/GameState.h"
#include "core/ProgramEnd.h"
#include "core/Resources.h"
#include "core/SeatChoice.h"
#include "core/Settings.h"
#include "network/NetSession.h"
#include "platform/files/Files.h"
#include "platform/net/LocalAddresses.h"
#include "platform/net/RouterPort.h"
#include "platform/quit/EndSignals.h"
#include "platform/window/SdlBackend.h"
#include "platform/window/WindowState.h"
#include "replay/ReplayFolder.h"
#include "replay/ReplaySession.h"
#include "shell/CommandLine.h"
#include "shell/Game.h"

#ifndef VORTANOX_INSTALLED_DATA
#define VORTANOX_INSTALLED_DATA ""
#endif
#ifndef VORTANOX_INSTALLED_DATA_ABSOLUTE
#define VORTANOX_INSTALLED_DATA_ABSOLUTE ""
#endif

namespace {
// Renewed at half time while a game is open: a program that crashed leaves
// the port open on the router for ten minutes at most.
constexpr std::uint32_t ROUTER_LEASE_SECONDS = 600;
}  // namespace

int main(int argc, char** argv) {
  CommandLine options;
  std::string error;
  if (!CommandLine::parse({argv + 1, argv + argc}, options, error)) {
    std::fprintf(stderr, "vortanox: %s\n%s", error.c_str(),
                 CommandLine::usage());
    return 2;
  }
  if (options.help) {
    std::fputs(CommandLine::usage(), stdout);
    return 0;
  }
  // Data paths are relative to the folder holding D: the program's own
  // folder in a build, the installed data folder otherwise (found relative
  // to the program first, so a moved installation still works).
  const platform::DataPlace place = platform::enterDataFolder(
      {VORTANOX_INSTALLED_DATA, VORTANOX_INSTALLED_DATA_ABSOLUTE});
  // The pictures decode on a second core while the window opens.
  prefetchResources();
  // Fullscreen and the window's size are kept in the per-user folder.
  auto backend = platform::SdlBackend::create("Vortanox", 512, 800, error,
                                              platform::windowStatePath());
  if (!backend) {
    std::fprintf(stderr,
                 "vortanox: %s. Vortanox needs a graphical display to run.\n",
                 error.c_str());
    return 1;
  }
  platform::installBackend(backend.get());
  platform::installEndSignals();
  // An installed data folder is shared by everyone (and often read-only):
  // settings then live in the per-user folder.
  if (!startUp(error, place == platform::DataPlace::INSTALLED)) {
    backend->showError("Vortanox", error);
    return 1;
  }
  // Who plays each seat: the command line's choice for this run, else the
  // player's last.
  const std::string userFolder = platform::userDataFolder();
  setSeatChoicePath(userFolder.empty() ? std::string()
                                       : userFolder + "computer");
  // Every match leaves a replay there.
  if (!userFolder.empty()) replay::setReplayFolder(userFolder + "replays");
  if (options.computerAttacker || options.computerDefender) {
    const std::int32_t strength =
        options.strength != PERSON ? options.strength : COMPUTER_MITTEL;
    match.attackerComputer = options.computerAttacker ? strength : PERSON;
    match.defenderComputer = options.computerDefender ? strength : PERSON;
    keepSeatChoice(false);
  } else {
    loadSeatChoice();
  }
  // Games on the local network are found by asking it; an opened game
  // answers, and asks the home router to let the internet in.
  NetworkServices services;
  services.lanTargets = platform::net::broadcastAddresses;
  services.answerLan = true;
  services.askRouter = [](std::uint16_t port) {
    return platform::net::askRouter(port, ROUTER_LEASE_SECONDS);
  };
  setNetworkServices(std::move(services));
  registerExitHandler([] {
    // The match being played keeps its last frames. A replay or a network
    // match gives back the player's own names and seats first: those are
    // what is saved. The router's mapping goes with the game, not only
    // with its lease.
    replay::finishRecording();
    replay::closeReplay();
    closeNetworkGame();
    saveSettings();
    saveSeatChoice();
    platform::net::finishRouterRemovals(std::chrono::seconds(2));
  });
  // A network game from the command line skips the menu; one that cannot
  // open says why and leaves the player in the menu. A name given with
  // --join is looked up while the window already shows the search.
  bool opened = true;
  if (options.network == CommandLine::Network::HOST) {
    opened = openNetworkGame(options.port, error);
  } else if (options.network == CommandLine::Network::JOIN) {
    opened = joinNetworkGame(options.address, options.port, error);
  } else if (options.network == CommandLine::Network::WATCH) {
    opened = watchNetworkGame(options.address, options.port, error);
  }
  if (!opened) backend->showError("Vortanox", error);
  if (!options.replayFile.empty() &&
      !replay::openReplay(options.replayFile, error)) {
    std::fprintf(stderr, "vortanox: %s\n", error.c_str());
    backend->showError("Vortanox", error);
  }
  for (;;) runFrame();
}
