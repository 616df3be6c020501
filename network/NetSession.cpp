#include "network/NetSession.h"

#include <charconv>
#include <chrono>
#include <memory>
#include <utility>

#include "core/GameState.h"
#include "core/Services.h"
#include "network/NetWatch.h"
#include "platform/net/AddressLookup.h"
#include "platform/net/EnetLink.h"

namespace {

// How long the message of an ended match stays on the menu.
constexpr std::uint64_t NOTICE_MS = 6000;

// A link kept after its match for the watchers' last frames.
struct Lingering {
  std::unique_ptr<platform::net::NetLink> link;
  std::uint64_t until = 0;
};

// How long watchers are given for a match's last frames.
constexpr std::uint64_t LINGER_MS = 3000;

struct Session {
  std::vector<Lingering> lingering;
  std::function<void()> playScreens;
  std::unique_ptr<NetMatch> match;
  std::unique_ptr<NetMatch> last;  // closed
  std::uint16_t port = 0;
  std::string joined;  // "ADDRESS:PORT" of the game joined
  std::string notice;
  std::uint64_t noticeUntil = 0;
  // A join waiting for its name's address.
  std::unique_ptr<platform::net::AddressLookup> lookup;
  std::string lookupName;
  std::uint16_t lookupPort = 0;
  bool lookupToWatch = false;  // the look-up is for watching, not playing
  std::unique_ptr<NetWatch> watch;
  NetworkServices services;
  // An opened game's answers to the LAN, and its port on the router.
  std::unique_ptr<LanAnnouncer> announcer;
  std::unique_ptr<platform::net::PortMapping> routerPort;
  std::uint64_t routerAskedAt = 0;
};

Session& session() {
  static Session s;
  return s;
}

std::uint64_t now() { return platform::backend().millis(); }

// Network timing is in real time, also under a backend whose clock a test
// sets.
std::uint64_t realMillis() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

void begin(std::unique_ptr<platform::net::NetLink> link, NetMatch::Role role) {
  Session& s = session();
  // The host attacks first, the joiner defends: each plays under the name
  // of that seat on their own machine ("Spieler 1" and "Spieler 2" at
  // first, so two fresh games do not share a name).
  const std::string& name =
      role == NetMatch::Role::HOST ? match.attackerName : match.defenderName;
  s.match = std::make_unique<NetMatch>(std::move(link), role,
                                       platform::backend().input(), name,
                                       s.playScreens, realMillis);
  s.notice.clear();
  s.last.reset();
  match.screenState = NET_SETUP;
}

}  // namespace

void setNetworkScreens(std::function<void()> playScreens) {
  session().playScreens = std::move(playScreens);
}

namespace {
bool openOn(std::uint16_t port, std::string& error) {
  // A new game wants its port: the last one's watchers are let go.
  session().lingering.clear();
  std::string why;
  auto link = platform::net::EnetLink::host(port, why);
  if (!link) {
    error = "Port " + std::to_string(port) +
            " kann nicht geöffnet werden (benutzt ihn schon ein anderes "
            "Programm?)";
    return false;
  }
  Session& s = session();
  s.port = link->port();
  s.joined.clear();
  begin(std::move(link), NetMatch::Role::HOST);
  if (s.services.answerLan) {
    s.announcer = LanAnnouncer::open(s.services.discoveryPort);
  }
  if (s.services.askRouter) {
    s.routerPort = s.services.askRouter(s.port);
    s.routerAskedAt = realMillis();
  }
  return true;
}
}  // namespace

bool openNetworkGame(std::uint16_t port, std::string& error) {
  if (port == 0) port = platform::net::EnetLink::DEFAULT_PORT;
  return openOn(port, error);
}

bool openNetworkGameOnFreePort(std::string& error) { return openOn(0, error); }

namespace {
// Joins the address a look-up of `name` ended with, or says why not.
bool joinLookedUp(const platform::net::AddressLookup& lookup,
                  const std::string& name, std::uint16_t port,
                  std::string& error) {
  using State = platform::net::AddressLookup::State;
  switch (lookup.state()) {
    case State::PENDING:
      return true;
    case State::NOT_FOUND:
      error = "Adresse nicht gefunden: " + name;
      return false;
    case State::REFUSED:
      error = platform::net::parseIpv4(name)
                  ? "An der Adresse " + name + " kann kein Spiel sein"
                  : name + " hat die Adresse " +
                        platform::net::formatIpv4(lookup.address()) +
                        ": dort kann kein Spiel sein";
      return false;
    case State::FOUND:
      break;
  }
  std::string why;
  Session& s = session();
  auto link = platform::net::EnetLink::join(
      lookup.address(), port, why,
      s.lookupToWatch ? platform::net::WATCH_REQUEST : 0);
  if (!link) {
    error = "Keine Verbindung zu " + name + " möglich";
    return false;
  }
  if (s.lookupToWatch) {
    s.watch =
        std::make_unique<NetWatch>(std::move(link), s.playScreens, realMillis);
    s.joined = name + ":" + std::to_string(port);
    s.notice.clear();
    match.screenState = WATCH;
    return true;
  }
  session().port = 0;
  session().joined = name + ":" + std::to_string(port);
  begin(std::move(link), NetMatch::Role::JOIN);
  return true;
}
}  // namespace

static bool lookUpAndGo(const std::string& address, std::uint16_t port,
                        std::string& error);

bool watchNetworkGame(const std::string& address, std::uint16_t port,
                      std::string& error) {
  session().lookupToWatch = true;
  return lookUpAndGo(address, port, error);
}

bool joinNetworkGame(const std::string& address, std::uint16_t port,
                     std::string& error) {
  session().lookupToWatch = false;
  return lookUpAndGo(address, port, error);
}

static bool lookUpAndGo(const std::string& address, std::uint16_t port,
                        std::string& error) {
  if (port == 0) port = platform::net::EnetLink::DEFAULT_PORT;
  Session& s = session();
  s.lookup = platform::net::AddressLookup::start(address);
  s.lookupName = address;
  s.lookupPort = port;
  if (s.lookup->state() == platform::net::AddressLookup::State::PENDING) {
    // The network screen shows the search, and asks again each frame.
    s.notice.clear();
    match.screenState = NET_SETUP;
    return true;
  }
  return continueNetworkJoin(error);
}

std::string networkLookupName() {
  return session().lookup ? session().lookupName : std::string();
}

bool continueNetworkJoin(std::string& error) {
  Session& s = session();
  if (!s.lookup ||
      s.lookup->state() == platform::net::AddressLookup::State::PENDING) {
    return true;
  }
  const std::unique_ptr<platform::net::AddressLookup> done =
      std::move(s.lookup);
  return joinLookedUp(*done, s.lookupName, s.lookupPort, error);
}

bool parseAddress(const std::string& text, std::string& address,
                  std::uint16_t& port) {
  port = platform::net::EnetLink::DEFAULT_PORT;
  const std::size_t colon = text.rfind(':');
  address = text.substr(0, colon);
  if (colon != std::string::npos) {
    const char* first = text.data() + colon + 1;
    const char* last = text.data() + text.size();
    unsigned value = 0;
    auto [end, fault] = std::from_chars(first, last, value);
    if (fault != std::errc{} || end != last || value == 0 || value > 65535) {
      return false;
    }
    port = static_cast<std::uint16_t>(value);
  }
  // A name or a dotted address: letters, digits, dots and dashes only, so
  // nothing else reaches the resolver.
  if (address.empty() || address.size() > 253) return false;
  for (char c : address) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

void setNetworkServices(NetworkServices services) {
  session().services = std::move(services);
}

const NetworkServices& networkServices() { return session().services; }

void answerLanQuestions() {
  Session& s = session();
  if (!s.announcer) return;
  if (!s.match || s.match->phase() == NetMatch::Phase::OVER) {
    s.announcer.reset();
    return;
  }
  // While the match is played, it is there to watch.
  const bool playing = s.match->phase() == NetMatch::Phase::PLAYING;
  s.announcer->answer(playing ? s.match->localName() : match.attackerName,
                      s.port, playing);
}

const platform::net::PortMapping* networkRouterPort() {
  return session().routerPort.get();
}

std::uint64_t networkRouterAskedMillis() {
  return realMillis() - session().routerAskedAt;
}

NetMatch* networkMatch() { return session().match.get(); }

const NetMatch* lastNetworkMatch() { return session().last.get(); }

std::uint16_t networkPort() { return session().match ? session().port : 0; }

std::string networkAddress() {
  const Session& s = session();
  return s.match || s.watch ? s.joined : std::string();
}

NetWatch* networkWatch() { return session().watch.get(); }

void closeNetworkGame() {
  Session& s = session();
  if (s.watch) {
    if (s.watch->phase() != NetWatch::Phase::OVER) s.watch->quit();
    s.notice = s.watch->endMessage();
    s.noticeUntil = now() + NOTICE_MS;
    s.watch.reset();
    s.joined.clear();
    if (match.screenState == WATCH) match.screenState = MENU;
  }
  if (s.lookup) {
    // Its answer, whenever it comes, is dropped.
    s.lookup.reset();
    if (match.screenState == NET_SETUP) match.screenState = MENU;
  }
  if (!s.match) return;
  if (s.match->phase() != NetMatch::Phase::OVER) s.match->quit();
  s.notice = s.match->endMessage();
  s.noticeUntil = now() + NOTICE_MS;
  // Its port is free at once, for the next game, unless watchers still
  // get the match's last frames.
  if (auto link = s.match->takeLingeringLink()) {
    s.lingering.push_back({std::move(link), realMillis() + LINGER_MS});
  }
  s.match->dropLink();
  s.last = std::move(s.match);
  s.announcer.reset();
  // Removed on the router by its own thread, never waited for here.
  s.routerPort.reset();
  s.port = 0;
  s.joined.clear();
  if (match.screenState == NET_SETUP) match.screenState = MENU;
}

std::string networkNotice() {
  Session& s = session();
  if (s.notice.empty() || now() >= s.noticeUntil) return {};
  return s.notice;
}

void serviceLingeringLinks() {
  Session& s = session();
  const std::uint64_t now = realMillis();
  std::erase_if(s.lingering, [now](Lingering& l) {
    platform::net::NetEvent event;
    while (l.link->poll(event)) {
    }
    l.link->flush();
    return l.link->watcherCount() == 0 || now >= l.until;
  });
}
