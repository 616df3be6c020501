#pragma once
// The network match the program is in, if any: opened or joined from the
// network screen or the command line, played by the shell's frame loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "network/LanDiscovery.h"
#include "network/NetMatch.h"
#include "network/NetWatch.h"
#include "platform/net/RouterPort.h"

// What the game does beyond its own port: the shell turns these on; tests
// leave them off or aim them at loopback, so that nothing they run speaks
// to the machine's real network.
struct NetworkServices {
  // Where the join screen asks for games open on the local network (the
  // broadcast addresses); no search when empty.
  std::function<std::vector<platform::net::Ipv4>()> lanTargets;
  std::uint16_t discoveryPort = LAN_DISCOVERY_PORT;
  // Whether an opened game answers those questions while it waits.
  bool answerLan = false;
  // Asks the router to pass an opened game's port in from the internet;
  // nothing asked when empty.
  std::function<std::unique_ptr<platform::net::PortMapping>(std::uint16_t)>
      askRouter;
};
void setNetworkServices(NetworkServices services);
const NetworkServices& networkServices();

// Set once by the shell: runs the current screen's frame.
void setNetworkScreens(std::function<void()> playScreens);

// Opens a game on `port` (0: the usual port) and waits for a player on the
// network screen. False with a message (German) when the port cannot be
// opened.
bool openNetworkGame(std::uint16_t port, std::string& error);
// The same on a free port the system chooses (see networkPort), for tests
// and tools that run many games side by side.
bool openNetworkGameOnFreePort(std::string& error);
// Joins the game at `address` (a dotted address or a name) and `port`
// (0: the usual port); the network screen shows the attempt. A dotted
// address is joined at once; a name is looked up first, without holding up
// a frame (see networkLookupName). False with a message (German) when the
// address is one no game can be at, or the name is known to have none.
bool joinNetworkGame(const std::string& address, std::uint16_t port,
                     std::string& error);
// Watches the match at `address` and `port` as joinNetworkGame joins one
// (a name is looked up first); networkWatch() then holds it.
bool watchNetworkGame(const std::string& address, std::uint16_t port,
                      std::string& error);
NetWatch* networkWatch();

// The name being looked up for a join, as given; empty when none.
std::string networkLookupName();
// Once a frame while a name is looked up: never waits. Found, its game is
// joined (networkMatch() then holds the attempt); false with a message
// when the name has no address or one no game can be at.
bool continueNetworkJoin(std::string& error);
// "ADDRESS" or "ADDRESS:PORT" (the port 1 to 65535); false when malformed.
bool parseAddress(const std::string& text, std::string& address,
                  std::uint16_t& port);

// While an opened game waits for its player, and while its match is
// played (to watch): answers the questions of games looking for one on
// the local network. Once a frame.
void answerLanQuestions();
// The router's mapping of the opened game's port, and how long ago it was
// asked for; null when none was.
const platform::net::PortMapping* networkRouterPort();
std::uint64_t networkRouterAskedMillis();

// Once a frame: the links of ended matches whose watchers still get the
// last frames, polled until they have gone (for LINGER_MS at most).
void serviceLingeringLinks();

// The match in progress or being set up; null when none.
NetMatch* networkMatch();
// The port an opened game waits on; 0 when none.
std::uint16_t networkPort();
// The game being joined or watched, as "ADDRESS:PORT"; empty for an
// opened game or none.
std::string networkAddress();
// Drops the match (after it ended, or to give up waiting), or the look-up
// of a name to join; an ended match's message stays to be shown for a
// while.
void closeNetworkGame();
// The match closed last, kept until the next begins (for its end and its
// figures); null when none.
const NetMatch* lastNetworkMatch();
// The last ended match's message while it is shown; empty otherwise.
std::string networkNotice();
