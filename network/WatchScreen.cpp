/*
 * Runs the screen where the player picks something to watch: a match going on at a typed address
 * or on the local network, or a replay kept on this machine. openWatchScreen() resets the one
 * shared state and switches to the screen; watchScreen() then draws it and handles its clicks in
 * the same pass. A click that starts something drops the local search and ends the pass at once,
 * while a failed one leaves a message and the screen stays. The functions that tell where rows are
 * and which games are listed read the same state as the drawing.
 */
#include "network/WatchScreen.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include "core/DrawHelpers.h"
#include "core/GameState.h"
#include "core/Resources.h"
#include "core/Services.h"
#include "network/AddressText.h"
#include "network/NetSession.h"
#include "replay/ReplayFolder.h"
#include "replay/ReplaySession.h"
#include "screens/TextButton.h"

namespace {

// The constants ending in _Y are fractions of the screen height, turned into positions by at() and
// atInt().
constexpr float TITLE_Y = 0.1f;
// Matches being played on the local network, to watch as they go on.
constexpr float LAN_TITLE_Y = 0.16f;
constexpr float FIRST_LAN_Y = 0.21f;
// The second row lies at 0.21 + 0.055 = 0.265; a third would land at 0.32, right on the title of
// the replay list.
constexpr std::size_t LAN_SHOWN = 2;
// An address of length 32 is shown whole; one of 33 is cut to 31 and an ellipsis.
constexpr std::size_t TYPED_SHOWN = 32;  // characters of a typed address
// The replays kept on this machine.
constexpr float LIST_TITLE_Y = 0.32f;
constexpr float FIRST_LINE_Y = 0.375f;
constexpr float LINE_STEP = 0.055f;
// The fifth line lies at 0.375 + 4 * 0.055 = 0.595. A sixth, at 0.65, would come very close to the
// page buttons at 0.67.
constexpr std::size_t LINES_SHOWN = 5;
constexpr float PAGE_Y = 0.67f;
constexpr float MESSAGE_Y = 0.715f;
constexpr float BACK_Y = 0.76f;
// Above 1, so the planet is placed from a point below the lower edge.
constexpr float PLANET_Y = 1.1f;
constexpr std::int32_t LINE_WIDTH = 480;
constexpr std::int32_t LINE_HEIGHT = 36;
constexpr float LINE_SCALE = 0.75f;

// An empty typed means there is no such address; typedHost and typedPort count only when it is
// filled.
struct WatchState {
  // The address typed on the network screen, when it reads as one: a
  // game there (anywhere, not only on the local network) to watch.
  std::string typed, typedHost;
  std::uint16_t typedPort = 0;
  std::vector<replay::RecentReplay> replays;
  std::size_t first = 0;  // the first line shown
  std::string message;
  std::unique_ptr<LanSearch> search;
  // Set even when opening the search yields nothing, so a failure is not repeated on every pass.
  bool searchTried = false;
};

// Made on first use and kept for the run, so it must be reset when the screen is opened.
WatchState& state() {
  static WatchState s;
  return s;
}

// Lines for the local network's matches: one goes to the typed address.
std::size_t lanShown(const WatchState& s) {
  return s.typed.empty() ? LAN_SHOWN : LAN_SHOWN - 1;
}

float at(float fraction) {
  return static_cast<float>(static_cast<double>(screenHeight) * fraction);
}
std::int32_t atInt(float fraction) {
  return layoutPosition(screenHeight, fraction);
}

// The matches being played on the local network, newest answer first
// as the search keeps them.
std::vector<LanGame> playingGames(const LanSearch& search) {
  std::vector<LanGame> games = search.games();
  std::erase_if(games, [](const LanGame& g) { return !g.playing; });
  return games;
}

// On failure the search goes on, and watchScreen() draws the reason further down in the same pass.
bool watchGame(WatchState& s, const std::string& host, std::uint16_t port) {
  std::string error;
  if (watchNetworkGame(host, port, error)) {
    s.search.reset();
    return true;
  }
  s.message = error;
  return false;
}

// The game at the typed address and the local network's matches, each a
// button that watches it; a line saying so while none has answered.
// Nothing where there is no address and no search can be made. True when
// a click left the screen.
bool lanMatches(WatchState& s) {
  const NetworkServices& services = networkServices();
  if (!s.searchTried && services.lanTargets) {
    s.search = LanSearch::open(services.lanTargets(), services.discoveryPort);
    s.searchTried = true;
  }
  if (!s.search && s.typed.empty()) return false;
  if (s.search) s.search->update(frameInput.frameMillis);
  gfx().setColor(92, 255, 92);
  drawTextCentred(
      s.typed.empty() ? "Laufende Spiele im lokalen Netz:" : "Laufende Spiele:",
      static_cast<float>(halfWidth), at(LAN_TITLE_Y));
  if (!s.typed.empty()) {
    setDrawStyle(255, LINE_SCALE, 0.0f);
    // A long name is cut to fit its line.
    const std::string shown = s.typed.size() <= TYPED_SHOWN
                                  ? s.typed
                                  : s.typed.substr(0, TYPED_SHOWN - 1) + "…";
    const bool clicked =
        textButton("Spiel bei " + shown + " zuschauen", halfWidth,
                   typedAddressY(), LINE_WIDTH, LINE_HEIGHT);
    // Set back before any return, so no way out leaves the small scale behind.
    gfx().setScale(1.0f, 1.0f);
    if (clicked && watchGame(s, s.typedHost, s.typedPort)) return true;
  }
  // A copy of the list, so the entries below outlive the search that watchGame() drops.
  const std::vector<LanGame> games =
      s.search ? playingGames(*s.search) : std::vector<LanGame>{};
  if (games.empty() && s.typed.empty()) {
    setDrawStyle(200, LINE_SCALE, 0.0f);
    drawTextCentred("Noch keins gefunden ...", static_cast<float>(halfWidth),
                    at(FIRST_LAN_Y));
    gfx().setScale(1.0f, 1.0f);
    return false;
  }
  for (std::size_t i = 0; i < games.size() && i < lanShown(s); ++i) {
    const LanGame& game = games[i];
    const std::string address = platform::net::formatIpv4(game.address);
    setDrawStyle(255, LINE_SCALE, 0.0f);
    const bool clicked =
        textButton(game.name + " – " + addressText(address, game.port),
                   halfWidth, watchableGameY(i), LINE_WIDTH, LINE_HEIGHT);
    gfx().setScale(1.0f, 1.0f);
    if (clicked && watchGame(s, address, game.port)) return true;
  }
  return false;
}

}  // namespace

std::int32_t typedAddressY() { return atInt(FIRST_LAN_Y); }

std::int32_t watchableGameY(std::size_t i) {
  // Below the typed address's line, when there is one.
  const std::size_t line = i + (state().typed.empty() ? 0 : 1);
  return atInt(FIRST_LAN_Y + LINE_STEP * static_cast<float>(line));
}

std::vector<LanGame> shownWatchableGames() {
  const WatchState& s = state();
  // The state outlives the screen, so the current screen is checked too, not just the search.
  if (match.screenState != WATCH || !s.search) return {};
  std::vector<LanGame> games = playingGames(*s.search);
  // Cut to the number of rows lanMatches() draws, so no game without a button is reported.
  if (games.size() > lanShown(s)) games.resize(lanShown(s));
  return games;
}

// Gives, for example, "05.03. 14:07  A gegen B, Level 3", in this machine's local time. A level of
// 0 or less is left out.
std::string replayLine(const std::string& attacker, const std::string& defender,
                       long long date, int level) {
  const std::time_t t = static_cast<std::time_t>(date);
  std::tm local{};
  localtime_r(&t, &local);
  char when[32];
  std::strftime(when, sizeof when, "%d.%m. %H:%M", &local);
  std::string line = std::string(when) + "  " + attacker + " gegen " + defender;
  if (level > 0) line += ", Level " + std::to_string(level);
  return line;
}

void openWatchScreen(const std::string& typedAddress) {
  WatchState& s = state();
  // Emptied first: when the address does not parse, it stays empty and hides the typed row,
  // whatever is left in host and port.
  s.typed.clear();
  if (parseAddress(typedAddress, s.typedHost, s.typedPort)) {
    s.typed = typedAddress;
  }
  // Read once per opening; replays added while the screen is up do not show until it is opened
  // again.
  s.replays = replay::recentReplays();
  s.first = 0;
  s.message.clear();
  s.search.reset();
  s.searchTried = false;
  match.screenState = WATCH;
  input().flushKeys();
}

void watchScreen() {
  WatchState& s = state();
  setDrawStyle(255, 1.0f, 0.0f);
  gfx().drawImage(backgroundImage, 0, static_cast<float>(halfWidth),
                  static_cast<float>(halfHeight));
  gfx().drawImage(planetImage, 0, static_cast<float>(halfWidth), at(PLANET_Y));
  gfx().setColor(92, 255, 92);
  drawTextCentred("Zuschauen", static_cast<float>(halfWidth), at(TITLE_Y));
  // The game has been started, so the rest of this screen must neither draw nor take clicks.
  if (lanMatches(s)) return;

  setDrawStyle(255, 1.0f, 0.0f);
  gfx().setColor(255, 255, 0);
  drawTextCentred("Letzte Aufzeichnungen:", static_cast<float>(halfWidth),
                  at(LIST_TITLE_Y));
  if (s.replays.empty()) {
    setDrawStyle(200, LINE_SCALE, 0.0f);
    drawTextCentred("Noch keine", static_cast<float>(halfWidth),
                    at(FIRST_LINE_Y));
    gfx().setScale(1.0f, 1.0f);
  }
  // The second condition ends a short last page: with 7 replays and first at 5, two lines are
  // drawn.
  for (std::size_t i = 0; i < LINES_SHOWN && s.first + i < s.replays.size();
       ++i) {
    const replay::RecentReplay& r = s.replays[s.first + i];
    const replay::ReplayHeader& h = r.summary.header;
    const std::string line =
        replayLine(h.attackerName, h.defenderName, h.date, r.summary.level);
    setDrawStyle(255, LINE_SCALE, 0.0f);
    const bool clicked =
        textButton(line, halfWidth,
                   atInt(FIRST_LINE_Y + LINE_STEP * static_cast<float>(i)),
                   LINE_WIDTH, LINE_HEIGHT);
    gfx().setScale(1.0f, 1.0f);
    if (clicked) {
      std::string error;
      if (replay::openReplay(r.path, error, WATCH)) {
        s.search.reset();
        // Lets lanMatches() open a new search if this screen runs again without openWatchScreen().
        s.searchTried = false;
        return;
      }
      s.message = error;
    }
  }

  // Older and newer ones, a page at a time.
  setDrawStyle(200, 1.0f, 0.0f);
  // The order of the conditions matters: textButton() is called only when there are newer replays,
  // so otherwise no button appears.
  if (s.first > 0 &&
      textButton("Neuere", halfWidth - 90, atInt(PAGE_Y), 150, 32)) {
    // The minimum keeps the unsigned index from wrapping below zero.
    s.first -= std::min(s.first, LINES_SHOWN);
  }
  // With 12 replays first goes 0, 5, 10; there 10 + 5 is no longer below 12 and the button is
  // gone.
  if (s.first + LINES_SHOWN < s.replays.size() &&
      textButton("Ältere", halfWidth + 90, atInt(PAGE_Y), 150, 32)) {
    s.first += LINES_SHOWN;
  }
  // Drawn after the buttons that can set it, so an error shows in the pass of its click. It stays
  // until another replaces it or the screen is opened anew.
  if (!s.message.empty()) {
    setDrawStyle(255, LINE_SCALE, 0.0f);
    gfx().setColor(255, 64, 64);
    drawTextCentred(s.message, static_cast<float>(halfWidth), at(MESSAGE_Y));
    gfx().setScale(1.0f, 1.0f);
  }
  setDrawStyle(200, 1.0f, 0.0f);
  if (textButton("Zurück", halfWidth, atInt(BACK_Y), 320, 32)) {
    match.screenState = NET_SETUP;
    // searchTried may stay set, since openWatchScreen() clears it on the next visit.
    s.search.reset();
  }
}

// Only draws: it takes no clicks and leaves the shared state alone, so cancelling the wait has to
// be handled by the caller.
void drawWatchWaiting(const std::string& address) {
  setDrawStyle(255, 1.0f, 0.0f);
  gfx().drawImage(backgroundImage, 0, static_cast<float>(halfWidth),
                  static_cast<float>(halfHeight));
  gfx().setColor(92, 255, 92);
  drawTextCentred("Zuschauen", static_cast<float>(halfWidth), at(TITLE_Y));
  gfx().setColor(255, 255, 0);
  drawTextCentred("Warte auf das Spiel " + address + " ...",
                  static_cast<float>(halfWidth), at(LIST_TITLE_Y));
}
