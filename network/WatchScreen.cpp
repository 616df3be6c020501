#include "network/WatchScreen.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "core/DrawHelpers.h"
#include "core/GameState.h"
#include "core/Resources.h"
#include "core/Services.h"
#include "replay/ReplayFolder.h"
#include "replay/ReplaySession.h"
#include "screens/TextButton.h"

namespace {

constexpr float TITLE_Y = 0.1f;
constexpr float LIST_TITLE_Y = 0.18f;
constexpr float FIRST_LINE_Y = 0.235f;
constexpr float LINE_STEP = 0.055f;
constexpr std::size_t LINES_SHOWN = 8;
constexpr float PAGE_Y = 0.67f;
constexpr float MESSAGE_Y = 0.715f;
constexpr float BACK_Y = 0.76f;
constexpr float PLANET_Y = 1.1f;
constexpr std::int32_t LINE_WIDTH = 480;
constexpr std::int32_t LINE_HEIGHT = 36;
constexpr float LINE_SCALE = 0.75f;

struct WatchState {
  std::vector<replay::RecentReplay> replays;
  std::size_t first = 0;  // the first line shown
  std::string message;
};

WatchState& state() {
  static WatchState s;
  return s;
}

float at(float fraction) {
  return static_cast<float>(static_cast<double>(screenHeight) * fraction);
}
std::int32_t atInt(float fraction) {
  return layoutPosition(screenHeight, fraction);
}

}  // namespace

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

void openWatchScreen() {
  WatchState& s = state();
  s.replays = replay::recentReplays();
  s.first = 0;
  s.message.clear();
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

  gfx().setColor(255, 255, 0);
  drawTextCentred("Letzte Aufzeichnungen:", static_cast<float>(halfWidth),
                  at(LIST_TITLE_Y));
  if (s.replays.empty()) {
    setDrawStyle(200, LINE_SCALE, 0.0f);
    drawTextCentred("Noch keine", static_cast<float>(halfWidth),
                    at(FIRST_LINE_Y));
    gfx().setScale(1.0f, 1.0f);
  }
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
      if (replay::openReplay(r.path, error, WATCH)) return;
      s.message = error;
    }
  }

  // Older and newer ones, a page at a time.
  setDrawStyle(200, 1.0f, 0.0f);
  if (s.first > 0 &&
      textButton("Neuere", halfWidth - 90, atInt(PAGE_Y), 150, 32)) {
    s.first -= std::min(s.first, LINES_SHOWN);
  }
  if (s.first + LINES_SHOWN < s.replays.size() &&
      textButton("Ältere", halfWidth + 90, atInt(PAGE_Y), 150, 32)) {
    s.first += LINES_SHOWN;
  }
  if (!s.message.empty()) {
    setDrawStyle(255, LINE_SCALE, 0.0f);
    gfx().setColor(255, 64, 64);
    drawTextCentred(s.message, static_cast<float>(halfWidth), at(MESSAGE_Y));
    gfx().setScale(1.0f, 1.0f);
  }
  setDrawStyle(200, 1.0f, 0.0f);
  if (textButton("Zurück", halfWidth, atInt(BACK_Y), 320, 32)) {
    match.screenState = NET_SETUP;
  }
}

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
