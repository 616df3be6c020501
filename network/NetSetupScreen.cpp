#include "network/NetSetupScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/DrawHelpers.h"
#include "core/GameState.h"
#include "core/Resources.h"
#include "core/Services.h"
#include "effects/Particle.h"
#include "network/AddressText.h"
#include "network/LanDiscovery.h"
#include "network/NetSession.h"
#include "network/RouterNotice.h"
#include "network/WatchScreen.h"
#include "platform/net/LocalAddresses.h"
#include "replay/ReplaySession.h"
#include "screens/TextButton.h"

namespace {
constexpr float TITLE_Y = 0.1f;
constexpr float OPEN_Y = 0.22f;
constexpr float LABEL_Y = 0.36f;
constexpr float FIELD_Y = 0.41f;
constexpr float JOIN_Y = 0.48f;
constexpr float WATCH_Y = 0.535f;
constexpr float MESSAGE_Y = 0.58f;
// In the menu's gap between "Soundeffekte" and "ENDE", clear of both: the
// second click of a hasty double click on "Zurück" or "Abbrechen" lands on
// the menu and must neither switch the sound nor quit without asking.
// (Below "ENDE" the label would stand on the planet's bright pole.)
constexpr float BACK_Y = 0.7f;
// While waiting: the state, the port and the addresses below it.
constexpr float STATE_Y = 0.22f;
constexpr float PORT_Y = 0.28f;
constexpr float ADDRESSES_TITLE_Y = 0.36f;
constexpr float FIRST_ADDRESS_Y = 0.41f;
constexpr float ADDRESS_STEP = 0.04f;
constexpr std::size_t ADDRESSES_SHOWN = 5;
constexpr float HINT_GAP = 0.01f;
constexpr float HINT_SCALE = 0.75f;
// Games found on the local network: below "Zurück", each a button.
constexpr float LAN_TITLE_Y = 0.77f;
constexpr float FIRST_LAN_GAME_Y = 0.815f;
constexpr float LAN_GAME_STEP = 0.045f;
constexpr std::size_t LAN_GAMES_SHOWN = 3;
constexpr std::int32_t LAN_GAME_WIDTH = 440;
constexpr std::int32_t LAN_GAME_HEIGHT = 30;
// While waiting with a router's answer to show: fewer addresses, and the
// notice below them.
constexpr std::size_t ADDRESSES_SHOWN_WITH_ROUTER = 3;
constexpr float ROUTER_Y = 0.56f;
constexpr float ROUTER_ADVICE_GAP_PX = 4.0f;
// The menu's notice: below "ENDE", over the planet.
constexpr float NOTICE_Y = 0.87f;
constexpr float PLANET_Y = 1.1f;

// Room for text: the screen less 16 pixels on each side.
constexpr float TEXT_MARGIN = 16.0f;
constexpr std::int32_t FIELD_WIDTH = 400;
constexpr std::int32_t FIELD_HEIGHT = 32;
constexpr std::size_t ADDRESS_LIMIT = 64;
constexpr std::int64_t CARET_PERIOD = 500;

// Kept for the run, outside the game state: the typed address is the
// player's own, not part of a match both machines play.
struct SetupScreen {
  std::string address;  // as typed
  std::string message;  // why the last try failed
  std::vector<std::string> localAddresses;
  bool addressesRead = false;
  // Asking the local network for open games while the choice is shown.
  std::unique_ptr<LanSearch> search;
  bool searchTried = false;
};

SetupScreen& setup() {
  static SetupScreen s;
  return s;
}

float layoutFloat(std::int32_t size, float fraction) {
  return static_cast<float>(static_cast<double>(size) * fraction);
}

float centreX() { return static_cast<float>(halfWidth); }

float textRoom() {
  return static_cast<float>(screenWidth) - 2.0f * TEXT_MARGIN;
}

// Letters, digits and what joins them in a name, an IPv4 address or the
// port behind it.
bool addressCharacter(int unit) {
  return (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z') ||
         (unit >= '0' && unit <= '9') || unit == '.' || unit == '-' ||
         unit == ':';
}

void drawBackdrop() {
  setDrawStyle(255, 1.0f, 0.0f);
  gfx().drawImage(backgroundImage, 0, static_cast<float>(halfWidth),
                  static_cast<float>(halfHeight));
  gfx().drawImage(planetImage, 0, static_cast<float>(halfWidth),
                  layoutFloat(screenHeight, PLANET_Y));
}

void drawTitle() {
  gfx().setColor(92, 255, 92);
  drawTextCentred("Netzwerkspiel", static_cast<float>(halfWidth),
                  layoutFloat(screenHeight, TITLE_Y));
}

// Centred on (x, y) in the current colour, in lines that fit the screen; a
// word too long even for a line of its own shrinks the whole text.
void drawWrapped(const std::string& text, float x, float y) {
  const float scale = gfx().state().scaleY;
  std::vector<std::string> lines = wrapText(text, textRoom());
  float widest = 0.0f;
  for (const std::string& line : lines) {
    widest = std::max(widest, gfx().textWidth(line) * scale);
  }
  if (widest > textRoom()) {
    const float smaller = scale * textRoom() / widest;
    gfx().setScale(smaller, smaller);
  }
  const float lineHeight = gfx().textHeight("Ag") * gfx().state().scaleY;
  float lineY = y - lineHeight * static_cast<float>(lines.size() - 1) / 2.0f;
  for (const std::string& line : lines) {
    drawTextCentred(line, x, lineY);
    lineY += lineHeight;
  }
  gfx().setScale(scale, scale);
}

// The games waiting for a player (a match being played is one to watch,
// on the watching screen).
std::vector<LanGame> waitingGames(const LanSearch& search) {
  std::vector<LanGame> games = search.games();
  std::erase_if(games, [](const LanGame& g) { return g.playing; });
  return games;
}

// Wrapped text with a dark shadow, readable on the stars and the planet.
void drawShadowed(const std::string& text, float y, std::int32_t red,
                  std::int32_t green, std::int32_t blue) {
  gfx().setColor(0, 0, 0);
  gfx().setAlpha(0.8f);
  // Drawn four times, shifted two pixels each way: a dark rim around the
  // letters.
  const float x = static_cast<float>(halfWidth);
  for (float d : {-2.0f, 2.0f}) {
    drawWrapped(text, x + d, y);
    drawWrapped(text, x, y + d);
  }
  gfx().setAlpha(1.0f);
  gfx().setColor(red, green, blue);
  drawWrapped(text, x, y);
}

// A match, or a join whose address is being looked up: the screen shows
// the attempt from the next frame on.
bool joining() { return networkMatch() || !networkLookupName().empty(); }

void tryToJoin(SetupScreen& s) {
  std::string host;
  std::uint16_t port = 0;
  if (!parseAddress(s.address, host, port)) {
    s.message = s.address.empty()
                    ? "Gib zuerst die Adresse des anderen Spiels ein"
                    : "Das ist keine Adresse: " + s.address;
    return;
  }
  std::string error;
  s.message = joinNetworkGame(host, port, error) ? std::string() : error;
}

// One action a frame, as in the name entry: Return, a Backspace, or one
// typed character (others are dropped).
void editAddress(SetupScreen& s) {
  platform::InputState& keys = input();
  if (keys.keyHits(platform::vk::RETURN) > 0) {
    tryToJoin(s);
    return;
  }
  if (keys.keyHits(platform::vk::BACK) > 0) {
    if (!s.address.empty()) s.address.pop_back();
    s.message.clear();
    return;
  }
  const int unit = keys.nextChar();
  if (unit == 0) return;
  if (addressCharacter(unit) && s.address.size() < ADDRESS_LIMIT) {
    s.address += static_cast<char>(unit);
    s.message.clear();
  }
}

// The typed address in its frame; of a long one the end that fits.
void drawAddressField(const SetupScreen& s) {
  const auto y = layoutPosition(screenHeight, FIELD_Y);
  gfx().setColor(255, 255, 0);
  drawRectOutline(static_cast<float>(halfWidth), static_cast<float>(y),
                  static_cast<float>(FIELD_WIDTH),
                  static_cast<float>(FIELD_HEIGHT));
  const bool caret = (frameInput.frameMillis / CARET_PERIOD) % 2 == 0;
  const float room = static_cast<float>(FIELD_WIDTH) - 24.0f;
  std::string shown = s.address;
  while (!shown.empty() && gfx().textWidth(shown + "_") > room) {
    shown.erase(0, 1);
  }
  const float left = static_cast<float>(halfWidth - FIELD_WIDTH / 2) + 10.0f;
  const float top = static_cast<float>(y) - gfx().textHeight("Ag") / 2.0f;
  gfx().drawText(shown + (caret ? "_" : ""), left, std::floor(top));
}

// A dark ground under a line of the list: it stands on the planet's
// bright pole.
void darkGround(float y) {
  gfx().setColor(0, 0, 0);
  gfx().setAlpha(0.7f);
  gfx().fillRect(static_cast<float>(halfWidth - LAN_GAME_WIDTH / 2),
                 y - static_cast<float>(LAN_GAME_HEIGHT) / 2.0f,
                 static_cast<float>(LAN_GAME_WIDTH),
                 static_cast<float>(LAN_GAME_HEIGHT));
  gfx().setAlpha(1.0f);
}

// The games the local network answered with, each a button that joins
// it; a line saying so when none has answered yet.
void lanGames(SetupScreen& s) {
  const NetworkServices& services = networkServices();
  if (!s.searchTried && services.lanTargets) {
    s.search = LanSearch::open(services.lanTargets(), services.discoveryPort);
    s.searchTried = true;
  }
  if (!s.search) return;
  s.search->update(frameInput.frameMillis);
  setDrawStyle(255, 1.0f, 0.0f);
  drawShadowed("Offene Spiele im lokalen Netz:",
               layoutFloat(screenHeight, LAN_TITLE_Y), 92, 255, 92);
  const std::vector<LanGame> games = waitingGames(*s.search);
  if (games.empty()) {
    darkGround(lanGameY(0));
    setDrawStyle(255, HINT_SCALE, 0.0f);
    drawShadowed("Noch keins gefunden ...", lanGameY(0), 200, 200, 200);
    gfx().setScale(1.0f, 1.0f);
    return;
  }
  for (std::size_t i = 0; i < games.size() && i < LAN_GAMES_SHOWN; ++i) {
    const LanGame& game = games[i];
    const std::string address =
        addressText(platform::net::formatIpv4(game.address), game.port);
    const float y = lanGameY(i);
    darkGround(y);
    gfx().setColor(255, 255, 255);
    if (textButton(game.name + " – " + address, halfWidth,
                   static_cast<std::int32_t>(y), LAN_GAME_WIDTH,
                   LAN_GAME_HEIGHT)) {
      std::string error;
      s.message = joinNetworkGame(platform::net::formatIpv4(game.address),
                                  game.port, error)
                      ? std::string()
                      : error;
      return;
    }
  }
}

void chooseScreen(SetupScreen& s) {
  s.addressesRead = false;
  drawTitle();

  gfx().setColor(255, 0, 0);
  if (textButton("Spiel eröffnen", halfWidth,
                 layoutPosition(screenHeight, OPEN_Y), 320, 32)) {
    std::string error;
    s.message = openNetworkGame(0, error) ? std::string() : error;
    if (joining()) return;
  }

  gfx().setColor(255, 255, 0);
  drawTextCentred("Adresse des anderen Spiels:", static_cast<float>(halfWidth),
                  layoutFloat(screenHeight, LABEL_Y));
  editAddress(s);
  if (joining()) return;
  drawAddressField(s);

  gfx().setColor(255, 255, 0);
  if (textButton("Beitreten", halfWidth, layoutPosition(screenHeight, JOIN_Y),
                 320, 32)) {
    tryToJoin(s);
    if (joining()) return;
  }

  // The game at the typed address, the local network's matches and the
  // recent replays, to watch.
  setDrawStyle(200, 1.0f, 0.0f);
  if (textButton("Zuschauen", halfWidth, layoutPosition(screenHeight, WATCH_Y),
                 320, 32)) {
    s.message.clear();
    openWatchScreen(s.address);
    return;
  }

  if (!s.message.empty()) {
    gfx().setColor(255, 64, 64);
    drawWrapped(s.message, centreX(), layoutFloat(screenHeight, MESSAGE_Y));
  }

  setDrawStyle(200, 1.0f, 0.0f);
  if (textButton("Zurück", halfWidth, layoutPosition(screenHeight, BACK_Y), 320,
                 32)) {
    s.message.clear();
    match.screenState = MENU;
    return;
  }
  lanGames(s);
}

// What the router said about the way in from the internet.
void routerLines(const platform::net::PortMapping& mapping,
                 std::uint16_t port) {
  const netplay::RouterNotice notice = netplay::routerNotice(
      mapping.state(), mapping.way(), mapping.externalAddress(),
      mapping.externalPort(), port, networkRouterAskedMillis());
  const float y = layoutFloat(screenHeight, ROUTER_Y);
  if (notice.good) {
    gfx().setColor(92, 255, 92);
  } else {
    gfx().setColor(255, 160, 64);
  }
  drawWrapped(notice.headline, centreX(), y);
  if (!notice.advice.empty()) {
    // Its first line a line below the headline's last, growing downwards.
    const float headlineBottom =
        y +
        gfx().textHeight("Ag") *
            static_cast<float>(wrapText(notice.headline, textRoom()).size()) /
            2.0f;
    setDrawStyle(200, HINT_SCALE, 0.0f);
    const float lineHeight = gfx().textHeight("Ag") * HINT_SCALE;
    const auto lines =
        static_cast<float>(wrapText(notice.advice, textRoom()).size());
    drawWrapped(
        notice.advice, centreX(),
        headlineBottom + ROUTER_ADVICE_GAP_PX + lineHeight * lines / 2.0f);
    gfx().setScale(1.0f, 1.0f);
  }
}

void waitingScreen(SetupScreen& s) {
  drawTitle();
  gfx().setColor(255, 255, 0);
  const std::uint16_t port = networkPort();
  if (port != 0) {
    drawTextCentred("Warte auf den Mitspieler ...",
                    static_cast<float>(halfWidth),
                    layoutFloat(screenHeight, STATE_Y));
    gfx().setColor(200, 200, 200);
    drawTextCentred("Port " + std::to_string(port) + " (UDP)",
                    static_cast<float>(halfWidth),
                    layoutFloat(screenHeight, PORT_Y));
    if (!s.addressesRead) {
      s.localAddresses = platform::net::localAddresses();
      s.addressesRead = true;
    }
    gfx().setColor(255, 255, 0);
    drawTextCentred(s.localAddresses.size() > 1 ? "Adressen dieses Rechners:"
                                                : "Adresse dieses Rechners:",
                    static_cast<float>(halfWidth),
                    layoutFloat(screenHeight, ADDRESSES_TITLE_Y));
    gfx().setColor(255, 255, 255);
    const platform::net::PortMapping* router = networkRouterPort();
    std::vector<std::string> shown = s.localAddresses;
    if (router && shown.size() > ADDRESSES_SHOWN_WITH_ROUTER) {
      shown.resize(ADDRESSES_SHOWN_WITH_ROUTER);
    }
    const std::vector<std::string> lines = waitingAddressLines(port, shown);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      drawWrapped(
          lines[i], centreX(),
          layoutFloat(screenHeight,
                      FIRST_ADDRESS_Y + ADDRESS_STEP * static_cast<float>(i)));
    }
    if (!s.localAddresses.empty()) {
      setDrawStyle(200, HINT_SCALE, 0.0f);
      drawWrapped(
          s.localAddresses.size() > 1
              ? "Der Mitspieler gibt eine davon unter „Netzwerkspiel“ ein"
              : "Der Mitspieler gibt sie unter „Netzwerkspiel“ ein",
          centreX(),
          layoutFloat(screenHeight,
                      FIRST_ADDRESS_Y + HINT_GAP +
                          ADDRESS_STEP * static_cast<float>(lines.size())));
      gfx().setScale(1.0f, 1.0f);
    }
    if (router) routerLines(*router, port);
  } else if (const std::string name = networkLookupName(); !name.empty()) {
    drawWrapped("Suche Adresse von " + name + " ...", centreX(),
                layoutFloat(screenHeight, STATE_Y));
  } else {
    drawWrapped("Verbinde mit " + networkAddress() + " ...", centreX(),
                layoutFloat(screenHeight, STATE_Y));
  }

  setDrawStyle(200, 1.0f, 0.0f);
  if (textButton("Abbrechen", halfWidth, layoutPosition(screenHeight, BACK_Y),
                 320, 32)) {
    closeNetworkGame();
    match.screenState = MENU;
  }
}
}  // namespace

const std::string& typedNetworkAddress() { return setup().address; }

std::vector<LanGame> shownLanGames() {
  const SetupScreen& s = setup();
  if (!s.search) return {};
  std::vector<LanGame> games = waitingGames(*s.search);
  if (games.size() > LAN_GAMES_SHOWN) games.resize(LAN_GAMES_SHOWN);
  return games;
}

float lanGameY(std::size_t index) {
  return layoutFloat(
      screenHeight,
      FIRST_LAN_GAME_Y + LAN_GAME_STEP * static_cast<float>(index));
}

const std::string& networkSetupMessage() { return setup().message; }

std::vector<std::string> waitingAddressLines(
    std::uint16_t port, const std::vector<std::string>& addresses) {
  if (addresses.empty()) return {"Keine Netzwerkadresse gefunden"};
  std::vector<std::string> lines;
  for (const std::string& address : addresses) {
    if (lines.size() == ADDRESSES_SHOWN) break;
    lines.push_back(addressText(address, port));
  }
  return lines;
}

void networkSetupScreen() {
  SetupScreen& s = setup();
  // A name being looked up: asked once a frame, never waited for.
  if (!networkLookupName().empty()) {
    std::string error;
    if (!continueNetworkJoin(error)) s.message = error;
  }
  NetMatch* net = networkMatch();
  if (net) {
    net->greet();
    if (net->phase() == NetMatch::Phase::OVER) {
      // Back to the menu from the next frame on; this one still shows the
      // screen (not a black frame), without reading any input.
      closeNetworkGame();
      drawBackdrop();
      drawTitle();
      return;
    }
  }
  drawBackdrop();
  if (net && net->phase() != NetMatch::Phase::GREETING) {
    // Greeted: the match plays from the next frame on. Nothing here may
    // touch the state both machines now share (not even the sparks).
    drawTitle();
    return;
  }
  answerLanQuestions();
  if (joining()) {
    s.search.reset();
    s.searchTried = false;
    waitingScreen(s);
  } else {
    chooseScreen(s);
    if (match.screenState != NET_SETUP) {
      s.search.reset();
      s.searchTried = false;
    }
  }
  Particle::updateAll();
}

void drawNetworkNotice() {
  std::string notice = networkNotice();
  // The end of a replay says so in the same place.
  if (notice.empty()) notice = replay::replayNotice();
  if (notice.empty()) return;
  setDrawStyle(255, 1.0f, 0.0f);
  drawShadowed(notice, layoutFloat(screenHeight, NOTICE_Y), 255, 255, 255);
}
