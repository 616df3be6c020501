// One side of a network match in a process of its own, for tests on a
// network of namespaces: a game opened (answering the local network and
// asking the router, as the real program does) or joined by address or
// from the join screen's list of games on the local network. The side is
// played by the seeded match player while it leads.
//
//   net_side --data D --host PORT [--router] [--lease S] [--lan]
//            [--wait-ms MS]
//   net_side --data D --join ADDRESS:PORT
//   net_side --data D --find-lan [--click]
//   net_side --data D --find-watch
//            [--seed N] [--games N] [--limit-s S]
//
// --router asks the router for the port with a lease of S seconds (600);
// its notice is printed whenever it changes ("router MS: HEADLINE |
// ADVICE", MS since the game opened). --wait-ms ends the host after that
// long without a player (exit 0). --find-lan shows the join screen and
// prints "found MS NAME ADDRESS:PORT" as games appear and "gone MS ..."
// as they go; --click then clicks the first and plays. The end of a match
// is printed as "end NAME FRAMES"; exit status 0 when it was played to a
// player's goodbye. --find-watch shows the watching screen and prints
// "playing MS NAME ADDRESS:PORT" for the first match being played there
// (exit 0), or exits 1 when none came in time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/GameState.h"
#include "network/LanDiscovery.h"
#include "network/NetMatch.h"
#include "network/NetSession.h"
#include "network/NetSetupScreen.h"
#include "network/RouterNotice.h"
#include "network/WatchScreen.h"
#include "platform/net/LocalAddresses.h"
#include "platform/net/RouterPort.h"
#include "tools/headless/HeadlessGame.h"
#include "tools/headless/MatchPlayer.h"

namespace {

struct Options {
  std::string data = "D";
  enum class Mode { NONE, HOST, JOIN, FIND, FIND_WATCH } mode = Mode::NONE;
  std::uint16_t port = 0;
  std::string address;
  bool router = false;
  std::uint32_t lease = 600;
  bool lan = false;
  bool click = false;
  long waitMs = -1;
  std::uint64_t seed = 1;
  int games = 1;
  long limitSeconds = 300;
};

using Clock = std::chrono::steady_clock;

long since(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                            start)
          .count());
}

std::string gameText(const LanGame& game) {
  return game.name + " " + platform::net::formatIpv4(game.address) + ":" +
         std::to_string(game.port);
}

// Prints the router's notice when it changed.
void reportRouter(Clock::time_point opened, std::string& last) {
  const platform::net::PortMapping* mapping = networkRouterPort();
  if (!mapping || networkPort() == 0) return;
  const netplay::RouterNotice notice = netplay::routerNotice(
      mapping->state(), mapping->way(), mapping->externalAddress(),
      mapping->externalPort(), networkPort(), networkRouterAskedMillis());
  const std::string text = notice.headline + " | " + notice.advice;
  if (text == last) return;
  last = text;
  std::printf("router %ld: %s\n", since(opened), text.c_str());
  std::fflush(stdout);
}

const char* endName(NetMatch::End end) {
  switch (end) {
    case NetMatch::End::LEFT:
      return "left";
    case NetMatch::End::PEER_LEFT:
      return "peer-left";
    case NetMatch::End::NONE:
      return "none";
    default:
      return "other";
  }
}

int run(const Options& o) {
  std::string error;
  auto game = headless::HeadlessGame::start(o.data, o.seed, error);
  if (!game) {
    std::fprintf(stderr, "net_side: %s\n", error.c_str());
    return 1;
  }
  game->graphics().setDrawingEnabled(o.mode == Options::Mode::FIND ||
                                     o.mode == Options::Mode::FIND_WATCH);
  NetworkServices services;
  services.lanTargets = platform::net::broadcastAddresses;
  services.answerLan = o.lan;
  if (o.router) {
    const std::uint32_t lease = o.lease;
    services.askRouter = [lease](std::uint16_t port) {
      return platform::net::askRouter(port, lease);
    };
  }
  setNetworkServices(services);
  const Clock::time_point start = Clock::now();
  const auto pace = [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  };
  const auto overTime = [&] { return since(start) > o.limitSeconds * 1000; };

  if (o.mode == Options::Mode::FIND_WATCH) {
    openWatchScreen();
    while (!overTime()) {
      game->frame();
      const std::vector<LanGame> games = shownWatchableGames();
      if (!games.empty()) {
        std::printf("playing %ld %s\n", since(start),
                    gameText(games[0]).c_str());
        return 0;
      }
      pace();
    }
    std::fprintf(stderr, "net_side: no match to watch was listed\n");
    return 1;
  }
  if (o.mode == Options::Mode::HOST) {
    if (!openNetworkGame(o.port, error)) {
      std::fprintf(stderr, "net_side: %s\n", error.c_str());
      return 1;
    }
  } else if (o.mode == Options::Mode::JOIN) {
    std::string host;
    std::uint16_t port = 0;
    if (!parseAddress(o.address, host, port) ||
        !joinNetworkGame(host, port, error)) {
      std::fprintf(stderr, "net_side: cannot join %s %s\n", o.address.c_str(),
                   error.c_str());
      return 1;
    }
  } else {
    match.screenState = NET_SETUP;
    std::vector<std::string> known;
    while (!networkMatch()) {
      if (overTime()) {
        std::fprintf(stderr, "net_side: nothing joined in time\n");
        return 1;
      }
      game->frame();
      std::vector<std::string> now;
      for (const LanGame& g : shownLanGames()) now.push_back(gameText(g));
      for (const std::string& g : now) {
        if (std::find(known.begin(), known.end(), g) == known.end()) {
          std::printf("found %ld %s\n", since(start), g.c_str());
        }
      }
      for (const std::string& g : known) {
        if (std::find(now.begin(), now.end(), g) == now.end()) {
          std::printf("gone %ld %s\n", since(start), g.c_str());
        }
      }
      std::fflush(stdout);
      known = now;
      if (o.click && !now.empty()) {
        game->clickAt(256, static_cast<int>(lanGameY(0)));
        continue;
      }
      pace();
    }
  }

  NetMatch* net = networkMatch();
  headless::MatchPlayer player(
      *game, o.seed * 2 + (o.mode == Options::Mode::HOST ? 0 : 1));
  player.setGamesLeft(o.games);
  player.setQuitChance(0.0004);
  std::string lastNotice;
  std::uint32_t frames = 0;
  while (networkMatch() != nullptr) {
    if (overTime()) {
      std::fprintf(stderr, "net_side: still playing at the time limit\n");
      return 1;
    }
    reportRouter(start, lastNotice);
    if (o.waitMs >= 0 && net->phase() == NetMatch::Phase::GREETING &&
        since(start) > o.waitMs) {
      closeNetworkGame();
      break;
    }
    const bool led = net->phase() == NetMatch::Phase::PLAYING &&
                     net->leading() && !net->waitingForFollower();
    if (led) {
      player.step();
    } else {
      game->frame();
    }
    frames = net->frameNumber();
    pace();
  }
  const NetMatch* last = lastNetworkMatch();
  const NetMatch::End end = last ? last->end() : NetMatch::End::NONE;
  std::printf("end %s %u %s\n", endName(end), frames,
              last ? last->endMessage().c_str() : "");
  std::fflush(stdout);
  // The router's mapping is removed before the program ends.
  platform::net::finishRouterRemovals(std::chrono::seconds(3));
  if (o.waitMs >= 0 && frames == 0) return 0;
  return (end == NetMatch::End::LEFT || end == NetMatch::End::PEER_LEFT) &&
                 frames > 0
             ? 0
             : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "net_side: %s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--data") {
      o.data = value();
    } else if (arg == "--host") {
      o.mode = Options::Mode::HOST;
      o.port = static_cast<std::uint16_t>(std::stoul(value()));
    } else if (arg == "--join") {
      o.mode = Options::Mode::JOIN;
      o.address = value();
    } else if (arg == "--find-lan") {
      o.mode = Options::Mode::FIND;
    } else if (arg == "--find-watch") {
      o.mode = Options::Mode::FIND_WATCH;
    } else if (arg == "--click") {
      o.click = true;
    } else if (arg == "--router") {
      o.router = true;
    } else if (arg == "--lease") {
      o.lease = static_cast<std::uint32_t>(std::stoul(value()));
    } else if (arg == "--lan") {
      o.lan = true;
    } else if (arg == "--wait-ms") {
      o.waitMs = std::stol(value());
    } else if (arg == "--seed") {
      o.seed = std::stoull(value());
    } else if (arg == "--games") {
      o.games = std::stoi(value());
    } else if (arg == "--limit-s") {
      o.limitSeconds = std::stol(value());
    } else {
      std::fprintf(stderr, "net_side: unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  if (o.mode == Options::Mode::NONE) {
    std::fprintf(stderr,
                 "net_side: --host, --join, --find-lan or --find-watch\n");
    return 2;
  }
  return run(o);
}
