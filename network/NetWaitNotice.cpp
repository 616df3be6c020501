/*
 * Puts a panel with a cancel button in the middle of the picture while a running match has stalled
 * long enough, and reports a click on that button. One flag, kept between calls, tells the first
 * call of a stall from the later ones, so clicks made before the panel was up are thrown away once
 * per stall.
 */
#include "network/NetWaitNotice.h"

#include <cstdint>

#include "core/DrawHelpers.h"
#include "core/GameState.h"
#include "core/Services.h"

namespace {
constexpr float PANEL_WIDTH = 400.0f;
constexpr float PANEL_HEIGHT = 120.0f;
constexpr float BUTTON_WIDTH = 200.0f;
constexpr float BUTTON_HEIGHT = 32.0f;

bool shown = false;

// The right and lower edges are outside: width 200 around 320 takes x from 220 to 419.
bool inside(int x, int y, float centreX, float centreY, float width,
            float height) {
  return x >= centreX - width / 2 && x < centreX + width / 2 &&
         y >= centreY - height / 2 && y < centreY + height / 2;
}
}  // namespace

bool waitNotice(const NetMatch& net, platform::InputState& local) {
  if (net.phase() != NetMatch::Phase::PLAYING ||
      net.stalledMillis() < NetMatch::STALL_SHOWN_MS) {
    // Without this reset the next stall would not drop its early clicks.
    shown = false;
    return false;
  }
  if (!shown) {
    // Clicks made while the game still moved are not for the button.
    local.mouseHits(0);
    shown = true;
  }
  const float x = static_cast<float>(halfWidth);
  const float y = static_cast<float>(halfHeight);
  // Opaque: drawn again every frame over the same picture.
  setDrawStyle(0, 1.0f, 0.0f);
  gfx().setAlpha(1.0f);
  gfx().fillRect(x - PANEL_WIDTH / 2, y - PANEL_HEIGHT / 2, PANEL_WIDTH,
                 PANEL_HEIGHT);
  gfx().setColor(255, 255, 0);
  drawRectOutline(x, y, PANEL_WIDTH, PANEL_HEIGHT);
  drawTextCentred("Warte auf das andere Spiel ...", x, y - 28.0f);
  const float buttonY = y + 24.0f;
  const bool hovered = inside(local.mouseX(), local.mouseY(), x, buttonY,
                              BUTTON_WIDTH, BUTTON_HEIGHT);
  gfx().setColor(200, 200, 200);
  drawRectOutline(x, buttonY, BUTTON_WIDTH, BUTTON_HEIGHT);
  if (hovered) drawRectOutline(x, buttonY, BUTTON_WIDTH - 6, BUTTON_HEIGHT - 6);
  drawTextCentred("Abbrechen", x, buttonY);
  // The clicks are read before the hover test, so a click beside the button is used up in this
  // pass too.
  return local.mouseHits(0) == 1 && hovered;
}
